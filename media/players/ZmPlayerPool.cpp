/*
 * Runs many clients' loops on a few threads, moving each client's entry between a ready queue, a
 * map ordered by due time, and idle waiting. A pool thread takes the front entry, runs one pass
 * with the mutex released, then files the entry by the pass's answer. While running, an entry is
 * in neither container, so no second thread can pick it up. The mutex guards the entries, both
 * containers and the quit flag.
 */
#include "ZmPlayerPool.h"

#include <algorithm>
#include <thread>

#include "ZptThreadManager.h"

namespace {

// The client whose pass the calling thread runs, if any.
thread_local const ZmPooledClient* tServing = nullptr;

}  // namespace

ZmPlayerPool::ZmPlayerPool(ZptThreadManager* threads, int count)
    : threadManager_(threads ? threads : ZptThreadManager::getThreadManager()) {
    for (int i = 0; i < count; ++i) {
        ZptThread* thread = threadManager_->create(&ZmPlayerPool::threadEntry, this, 4, 1, 1);
        // Fewer threads than asked for is accepted; with none at all, add answers false.
        if (!thread) break;
        if (!ZptSucceeded(threadManager_->start(thread))) {
            threadManager_->deleteThread(thread);
            break;
        }
        threads_.push_back(thread);
    }
}

ZmPlayerPool::~ZmPlayerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so a thread about to wait cannot miss it.
        quit_ = true;
    }
    changed_.notify_all();
    for (ZptThread* thread : threads_) {
        threadManager_->wait(thread, ZPT_WAIT_FOREVER);
        threadManager_->deleteThread(thread);
    }
}

int ZmPlayerPool::defaultSize() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // 1 core gives 4, 6 give 12, 32 give 16; an unknown count reads as 0 and gives 4.
    return std::clamp(cores * 2, 4, 16);
}

uint32_t ZmPlayerPool::threadEntry(void* pool) {
    static_cast<ZmPlayerPool*>(pool)->run();
    return 0;
}

bool ZmPlayerPool::inPassOf(const ZmPooledClient* client) { return client && tServing == client; }

bool ZmPlayerPool::add(ZmPooledClient* client) {
    if (threads_.empty() || !client) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto entry = std::make_unique<Entry>();
        entry->client = client;
        ready_.push_back(entry.get());
        entries_[client] = std::move(entry);
    }
    changed_.notify_one();
    return true;
}

void ZmPlayerPool::wake(ZmPooledClient* client) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = entries_.find(client);
        if (found == entries_.end()) return;
        Entry* entry = found->second.get();
        switch (entry->state) {
            case State::kRunning:
                // Requeueing here could put the client on two threads at once; run queues it again
                // after the pass.
                entry->woken = true;
                return;
            case State::kReady:
                return;
            case State::kTimed:
                timed_.erase(entry->timed);
                break;
            case State::kWaiting:
                break;
        }
        entry->state = State::kReady;
        ready_.push_back(entry);
    }
    changed_.notify_one();
}

// The caller holds the mutex. Both containers keep raw pointers, so this comes before the entry is
// erased.
void ZmPlayerPool::unschedule(Entry* entry) {
    if (entry->state == State::kReady) {
        ready_.erase(std::find(ready_.begin(), ready_.end(), entry));
    } else if (entry->state == State::kTimed) {
        timed_.erase(entry->timed);
    }
}

void ZmPlayerPool::remove(ZmPooledClient* client) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto found = entries_.find(client);
    if (found == entries_.end()) return;
    // Waiting here for the pass to end would wait for the calling thread itself.
    if (inPassOf(client)) {
        found->second->removed = true;
        return;
    }
    passEnded_.wait(lock, [&] {
        // Looked up afresh, since a pass that answered false has erased the entry during the wait.
        found = entries_.find(client);
        return found == entries_.end() || found->second->state != State::kRunning;
    });
    if (found == entries_.end()) return;
    unschedule(found->second.get());
    entries_.erase(found);
}

void ZmPlayerPool::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        const auto now = Clock::now();
        while (!timed_.empty() && timed_.begin()->first <= now) {
            Entry* due = timed_.begin()->second;
            timed_.erase(timed_.begin());
            due->state = State::kReady;
            ready_.push_back(due);
        }
        if (ready_.empty()) {
            if (timed_.empty()) {
                changed_.wait(lock);
            } else {
                // A copy: the entry may be gone before the wait ends.
                const Clock::time_point until = timed_.begin()->first;
                changed_.wait_until(lock, until);
            }
            // Back to the top, where the quit flag and the due times are read again, whatever
            // ended the wait.
            continue;
        }
        Entry* entry = ready_.front();
        ready_.pop_front();
        entry->state = State::kRunning;
        // Cleared before the mutex is released, so a wake during the pass is kept.
        entry->woken = false;
        // Another thread takes the next one meanwhile.
        if (!ready_.empty()) changed_.notify_one();
        lock.unlock();
        tServing = entry->client;
        uint32_t waitMs = ZmPooledClient::kIdle;
        const bool more = entry->client->pass(waitMs);
        tServing = nullptr;
        lock.lock();
        // From here the client pointer serves only as a key: after a false answer the client may
        // be gone.
        if (!more || entry->removed) {
            entries_.erase(entry->client);
        } else if (entry->woken || waitMs == 0) {
            // A wake outranks the pass's answer: woken with waitMs 500, the client still goes
            // straight to the back of the ready queue.
            entry->state = State::kReady;
            ready_.push_back(entry);
        } else if (waitMs == ZmPooledClient::kIdle) {
            entry->state = State::kWaiting;
        } else {
            entry->state = State::kTimed;
            entry->timed = timed_.emplace(Clock::now() + std::chrono::milliseconds(waitMs), entry);
            // Threads asleep until a later time look again.
            if (entry->timed == timed_.begin()) changed_.notify_one();
        }
        // Removers of different clients share this condition, so all of them must check.
        passEnded_.notify_all();
    }
}
