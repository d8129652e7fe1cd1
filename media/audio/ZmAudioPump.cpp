/*
 * Runs clients' passes one after another on a single thread, sleeping between due times. Adding,
 * waking and hurrying change the entries under mutex_ and then signal changed_. The thread
 * releases the mutex for each pass and turns the pass's answer into the next due time. The same
 * condition variable also releases removers waiting for a pass to end.
 */
#include "ZmAudioPump.h"

#include <algorithm>

#include "ZptThreadManager.h"

namespace {

constexpr auto kHurriedWait = std::chrono::milliseconds(1);

}  // namespace

ZmAudioPump::ZmAudioPump(ZptThreadManager* threads)
    : threads_(threads ? threads : ZptThreadManager::getThreadManager()) {
    ZptThread* thread = threads_->create(&ZmAudioPump::threadEntry, this, 4, 1, 2);
    // If starting fails, thread_ stays null, so add refuses every client and the destructor has no
    // thread to wait for.
    if (thread && ZptSucceeded(threads_->start(thread))) {
        thread_ = thread;
    } else {
        threads_->deleteThread(thread);
    }
}

ZmAudioPump::~ZmAudioPump() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so the thread cannot miss it between testing quit_ and starting to
        // wait.
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_) {
        threads_->wait(thread_, ZPT_WAIT_FOREVER);
        threads_->deleteThread(thread_);
    }
}

uint32_t ZmAudioPump::threadEntry(void* pump) {
    static_cast<ZmAudioPump*>(pump)->run();
    return 0;
}

bool ZmAudioPump::onPumpThread() const { return thread_ && threads_->isCurrentThread(thread_); }

bool ZmAudioPump::add(ZmAudioPumped* client) {
    if (!thread_ || !client) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(Entry{client, Clock::now()});
    }
    changed_.notify_all();
    return true;
}

void ZmAudioPump::remove(ZmAudioPumped* client) {
    std::unique_lock<std::mutex> lock(mutex_);
    // On the pump's own thread this wait could never end, as serving_ is cleared only after the
    // running pass returns.
    if (!onPumpThread()) changed_.wait(lock, [&] { return serving_ != client; });
    // Only the pump's thread erases entries, so that its walk of the list stays valid.
    for (Entry& entry : entries_)
        if (entry.client == client) entry.client = nullptr;
}

void ZmAudioPump::wake(ZmAudioPumped* client) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Entry& entry : entries_) {
            if (entry.client != client) continue;
            entry.due = Clock::now();
            entry.woken = true;
        }
    }
    changed_.notify_all();
}

void ZmAudioPump::hurry(bool on) {
    bool serves = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hurried_ += on ? 1 : -1;
        serves = !entries_.empty();
        if (on) {
            const auto now = Clock::now();
            // Idle clients keep max and still sleep until woken.
            for (Entry& entry : entries_)
                if (entry.due != Clock::time_point::max()) entry.due = std::min(entry.due, now);
        }
    }
    // With no client the thread sleeps until one is added, which wakes it: a snapshot of a
    // silent world hurries it at every step for nothing.
    if (serves) changed_.notify_all();
}

void ZmAudioPump::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        entries_.remove_if([](const Entry& entry) { return entry.client == nullptr; });
        // One sweep serves every client due by now; entries added meanwhile join the list's
        // end and may be served in the same sweep.
        for (auto it = entries_.begin(); it != entries_.end() && !quit_; ++it) {
            if (!it->client || it->due > Clock::now()) continue;
            // Copied because remove may null the entry's client once the mutex is released.
            ZmAudioPumped* client = it->client;
            serving_ = client;
            it->woken = false;
            lock.unlock();
            const uint32_t ms = client->pump();
            lock.lock();
            serving_ = nullptr;
            // A wake during the pass has already set due to that moment; the pass's answer must
            // not push it back.
            if (!it->woken) {
                // While hurried, an answer of 25 ms becomes 1, and 0 stays 0.
                if (ms == ZmAudioPumped::kIdle)
                    it->due = Clock::time_point::max();
                else
                    it->due = Clock::now() + std::chrono::milliseconds(hurried_ > 0 ? std::min<uint32_t>(ms, 1) : ms);
            }
            changed_.notify_all();
        }
        if (quit_) break;
        auto next = Clock::time_point::max();
        for (const Entry& entry : entries_)
            if (entry.client) next = std::min(next, entry.due);
        // A due time already past matches neither wait, so the loop sweeps again at once.
        if (next == Clock::time_point::max())
            changed_.wait(lock);
        else if (next > Clock::now())
            changed_.wait_until(lock, hurried_ > 0 ? std::min(next, Clock::now() + kHurriedWait) : next);
    }
}
