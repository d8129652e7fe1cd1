#include "ZptThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "ZptDiagnostics.h"
#include "ZptTimedWait.h"

struct ZptThread::State {
    std::mutex m;
    std::condition_variable ended;
    bool started = false;
    bool finished = false;
    uint32_t exitCode = 0;
    std::thread thread;
};

namespace {

std::atomic<ZptThreadId> g_nextId{1};
thread_local ZptThreadId t_id = 0;
std::atomic<bool> g_reuse{false};

// The parked system threads and the entry functions waiting for one. Never destroyed: its
// threads are parked in it until the process ends.
class Pool {
public:
    static Pool& get() {
        static Pool* const pool = new Pool;
        return *pool;
    }

    // Hands job to a parked thread, or to a new one when none is parked.
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(m_);
        jobs_.push_back(std::move(job));
        if (parked_ > static_cast<int>(jobs_.size()) - 1) {
            lock.unlock();
            wake_.notify_one();
            return;
        }
        // Only once the job is queued: the new thread takes it, or a thread parking meanwhile.
        try {
            std::thread([this] { work(); }).detach();
        } catch (const std::system_error&) {
            jobs_.pop_back();
            throw;
        }
    }

    int parked() {
        std::lock_guard<std::mutex> lock(m_);
        return parked_;
    }

    bool waitParked(int count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_);
        return parkedChanged_.wait_for(lock, limit, [&] { return parked_ >= count; });
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            ++parked_;
            parkedChanged_.notify_all();
            wake_.wait(lock, [&] { return !jobs_.empty(); });
            --parked_;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex m_;
    std::condition_variable wake_;
    std::condition_variable parkedChanged_;
    std::deque<std::function<void()>> jobs_;
    int parked_ = 0;
};

}  // namespace

void ZptThread::setReuse(bool reuse) { g_reuse.store(reuse); }

int ZptThread::parkedCount() { return Pool::get().parked(); }

bool ZptThread::waitParked(int count, uint32_t ms) {
    return Pool::get().waitParked(count, std::chrono::milliseconds(ms));
}

ZptThreadId ZptThread::currentId() {
    if (t_id == 0) t_id = g_nextId.fetch_add(1);
    return t_id;
}

ZptThread::ZptThread(ZptThreadProc proc, void* arg, int priority, int flags, int stack)
    : proc_(proc), arg_(arg), priority_(priority), flags_(flags), stack_(stack), id_(g_nextId.fetch_add(1)),
      state_(std::make_shared<State>()) {}

ZptThread::~ZptThread() {
    std::lock_guard<std::mutex> lock(state_->m);
    if (state_->started && !state_->finished)
        // Joining here could hang the caller for ever; the thread keeps its state alive itself.
        ZptReportError("thread %llu deleted while it still runs; left to finish on its own",
                       static_cast<unsigned long long>(id_));
    if (!state_->thread.joinable()) return;
    if (state_->finished)
        state_->thread.join();
    else
        state_->thread.detach();
}

ZptResult ZptThread::start() {
    std::lock_guard<std::mutex> lock(state_->m);
    if (state_->started) {
        ZptReportError("thread %llu started twice", static_cast<unsigned long long>(id_));
        return ZPT_BAD_CALL;
    }
    if (!proc_) return ZPT_BAD_ARG;
    auto body = [state = state_, proc = proc_, arg = arg_, id = id_] {
        t_id = id;
        uint32_t code;
        try {
            code = proc(arg);
        } catch (...) {
            ZptReportError("thread %llu ended by an exception", static_cast<unsigned long long>(id));
            code = 0xffffffffu;
        }
        {
            std::lock_guard<std::mutex> done(state->m);
            state->finished = true;
            state->exitCode = code;
        }
        state->ended.notify_all();
    };
    try {
        // A reused thread is never joined: it goes back to the pool once finished is set.
        if (g_reuse.load())
            Pool::get().run(std::move(body));
        else
            state_->thread = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        ZptReportError("thread %llu could not be made: %s", static_cast<unsigned long long>(id_), e.what());
        return ZPT_FAIL;
    }
    state_->started = true;
    return ZPT_OK;
}

ZptResult ZptThread::wait(uint32_t ms) {
    if (currentId() == id_) {
        ZptReportError("thread %llu waits for itself", static_cast<unsigned long long>(id_));
        return ZPT_BAD_CALL;
    }
    std::unique_lock<std::mutex> lock(state_->m);
    if (!state_->started) {
        ZptReportError("wait for thread %llu, which was never started", static_cast<unsigned long long>(id_));
        return ZPT_BAD_CALL;
    }
    if (!ZptTimedWait(state_->ended, lock, ms, [&] { return state_->finished; })) return ZPT_TIMEOUT;
    // The thread no longer touches its state once finished is set, so joining under the lock is safe.
    if (state_->thread.joinable()) state_->thread.join();
    return ZPT_OK;
}

bool ZptThread::isStarted() const {
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->started;
}

bool ZptThread::hasEnded() const {
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->finished;
}

uint32_t ZptThread::getExitCode() const {
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->exitCode;
}
