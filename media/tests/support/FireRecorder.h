#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Records callback ids in firing order.
class FireRecorder {
public:
    static void callback(uint32_t id, void* recorder);

    void record(uint32_t id);
    // Waits until at least count callbacks ran; false after a generous limit.
    bool waitFor(size_t count);
    std::vector<uint32_t> fired();

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<uint32_t> fired_;
};
