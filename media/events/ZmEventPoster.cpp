#include "ZmEventPoster.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "ZmEvent.h"
#include "ZmEventListener.h"
#include "ZmLog.h"
#include "ZmQueue.h"

namespace {

struct PosterMessage {
    ZmEventListener* listener;
    ZmEvent* event;
};

void release(void* message) {
    auto* m = static_cast<PosterMessage*>(message);
    m->event->unref();
    delete m;
}

}  // namespace

// The delivering threads of every poster. Never destroyed: its threads wait in it until the
// process ends.
class ZmEventPosterThreads {
public:
    static ZmEventPosterThreads& get() {
        static ZmEventPosterThreads* const threads = new ZmEventPosterThreads;
        return *threads;
    }

    // At least one thread exists; false when none could be made.
    bool start() {
        std::lock_guard<std::mutex> guard(m_);
        return threads_ > 0 || addThread();
    }

    // Puts poster in line; a thread is added when none is free for it.
    void ready(ZmEventPoster* poster) {
        std::lock_guard<std::mutex> guard(m_);
        line_.push_back(poster);
        if (static_cast<int>(line_.size()) > idle_ && threads_ < kMostThreads) addThread();
        wake_.notify_one();
    }

private:
    // Enough for listeners that wait for one another; far fewer than one per node.
    static constexpr int kMostThreads = 64;

    bool addThread() {
        try {
            std::thread([this] { work(); }).detach();
        } catch (const std::system_error&) {
            ZmLog::postDebug("ZmEventPoster:  no thread for deliveries could be made\n");
            return false;
        }
        ++threads_;
        return true;
    }

    void work() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [&] { return !line_.empty(); });
            --idle_;
            ZmEventPoster* poster = line_.front();
            line_.pop_front();
            lock.unlock();
            bool more = poster->deliverNext();
            lock.lock();
            // Behind the others: one busy poster does not starve them.
            if (more) line_.push_back(poster);
        }
    }

    std::mutex m_;
    std::condition_variable wake_;
    std::deque<ZmEventPoster*> line_;
    int threads_ = 0;
    int idle_ = 0;
};

ZmEventPoster::ZmEventPoster(ZmManager*) : queue_(new ZmQueue()) {
    running_ = ZmEventPosterThreads::get().start();
}

ZmEventPoster::~ZmEventPoster() {
    ZmLog::postDebug("ZmEventPoster:  destructing\n");
    lock_.lock();
    quitRequested_ = true;
    running_ = false;
    // A poster in line is taken out by the thread that comes to it; one being served
    // finishes its delivery first.
    while (scheduled_) {
        lock_.wait(ZPT_WAIT_FOREVER);
    }
    lock_.unlock();
    // Undelivered messages each hold a reference of their event.
    queue_->withdraw([](void*) { return true; }, release);
    queue_->unref();
    ZmLog::postDebug("ZmEventPoster:  done destructing\n");
}

bool ZmEventPoster::isRunning() {
    lock_.lock();
    bool running = running_;
    lock_.unlock();
    return running;
}

bool ZmEventPoster::isDelivering() {
    lock_.lock();
    bool delivering = scheduled_;
    lock_.unlock();
    return delivering;
}

void ZmEventPoster::post(ZmEventListener* listener, ZmEvent* event) {
    auto* message = new (std::nothrow) PosterMessage{listener, event};
    if (!message) {
        return;
    }
    event->ref();
    lock_.lock();
    queue_->send(message);
    bool join = running_ && !quitRequested_ && !scheduled_;
    if (join) {
        scheduled_ = true;
    }
    lock_.unlock();
    // Outside the lock: a delivering thread may take the poster at once.
    if (join) {
        ZmEventPosterThreads::get().ready(this);
    }
}

void ZmEventPoster::withdraw(ZmEventListener* listener) {
    std::vector<void*> withdrawn;
    lock_.lock();
    queue_->withdraw(
        [listener](void* message) { return static_cast<PosterMessage*>(message)->listener == listener; },
        [&withdrawn](void* message) { withdrawn.push_back(message); });
    lock_.unlock();
    // Released outside the locks: the last release runs the event's destructor.
    for (void* message : withdrawn) {
        release(message);
    }
}

void ZmEventPoster::waitUntilNotHandling(ZmEventListener* listener) {
    lock_.lock();
    if (handlingThread_ != std::this_thread::get_id()) {
        while (handling_ == listener) {
            lock_.wait(ZPT_WAIT_FOREVER);
        }
    }
    lock_.unlock();
}

bool ZmEventPoster::deliverNext() {
    lock_.lock();
    // Taken under the lock so that a withdrawal either removes the message first or finds
    // its listener marked as handling.
    auto* message = quitRequested_ ? nullptr : static_cast<PosterMessage*>(queue_->receive(0, ZmTime()));
    if (!message) {
        scheduled_ = false;
        lock_.notifyAll();
        lock_.unlock();
        return false;
    }
    handling_ = message->listener;
    handlingThread_ = std::this_thread::get_id();
    lock_.unlock();
    message->listener->handleEvent(message->event);
    // Released before the poster leaves the line, outside the lock (the last release runs
    // the event's destructor): a poster destroyed has released every event it took.
    release(message);
    lock_.lock();
    handling_ = nullptr;
    handlingThread_ = std::thread::id();
    bool more = !quitRequested_ && queue_->poll();
    if (!more) {
        scheduled_ = false;
    }
    lock_.notifyAll();
    // The poster may be gone once it left the line: nothing of it is touched after this.
    lock_.unlock();
    return more;
}
