#pragma once
// A listener that records each event it gets (type and calling thread), can hold the poster
// thread inside handleEvent until the test lets it go, and can run a test action there.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ZmEvent.h"
#include "ZmEventListener.h"

class RecordingListener : public ZmEventListener {
public:
    struct Call {
        ZmEventType_s type;
        std::thread::id thread;
    };

    ~RecordingListener() override;

    void handleEvent(ZmEvent* event) override;

    // The next handleEvent waits inside until release().
    void holdNextCall();
    // Waits until a held call has started; false after the limit.
    bool waitUntilHeld();
    void release();
    // Runs inside every later handleEvent, after the call is recorded.
    void setAction(std::function<void(ZmEvent*)> action);

    // Waits until at least count calls were recorded; false after the limit.
    bool waitForCalls(size_t count);
    std::vector<Call> calls();

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Call> calls_;
    std::function<void(ZmEvent*)> action_;
    bool holdNext_ = false;
    bool held_ = false;
};
