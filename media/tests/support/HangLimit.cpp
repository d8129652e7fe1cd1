/*
 * Bounds waits in tests so that a hang becomes a false result: one function polls a condition, the
 * other runs an action on its own thread.
 */
#include "HangLimit.h"

#include <condition_variable>
#include <memory>
#include <mutex>

bool waitUntil(const std::function<bool()>& condition) {
    auto end = std::chrono::steady_clock::now() + kHangLimit;
    // The condition is tested before the clock, so one that already holds succeeds without
    // waiting.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

bool finishesWithinLimit(std::function<void()> action) {
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared with the thread, which may still use it after this function has returned.
    auto done = std::make_shared<Done>();
    std::thread runner([done, action = std::move(action)] {
        action();
        std::lock_guard<std::mutex> guard(done->m);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock<std::mutex> guard(done->m);
    bool finished = done->cv.wait_for(guard, kHangLimit, [&] { return done->done; });
    guard.unlock();
    if (finished) {
        runner.join();
    } else {
        // Joining would wait for the hung action, and destroying a joinable std::thread ends the
        // process. The action may keep running, so anything it refers to must outlive this call.
        runner.detach();
    }
    return finished;
}
