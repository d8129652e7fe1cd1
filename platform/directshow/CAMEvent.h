#pragma once
// An event object: manual reset unless made auto-reset. Clocks set it when an advise falls
// due; renderers wait on it together with their own interruptions.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CAMEvent {
public:
    explicit CAMEvent(bool manualReset = true) : manualReset_(manualReset) {}
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;

    void Set();
    void Reset();
    bool Check();
    // True when set within ms (0xffffffff: no limit); an auto-reset event is reset by it.
    bool Wait(uint32_t ms = 0xffffffffu);

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool set_ = false;
    bool manualReset_;
};
