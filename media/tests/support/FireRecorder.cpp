#include "FireRecorder.h"

#include <chrono>

namespace {

// Far longer than any wait these tests expect; only a hang reaches it.
constexpr auto kHangLimit = std::chrono::seconds(20);

}  // namespace

void FireRecorder::callback(uint32_t id, void* recorder) {
    static_cast<FireRecorder*>(recorder)->record(id);
}

void FireRecorder::record(uint32_t id) {
    std::lock_guard<std::mutex> guard(m_);
    fired_.push_back(id);
    cv_.notify_all();
}

bool FireRecorder::waitFor(size_t count) {
    std::unique_lock<std::mutex> guard(m_);
    return cv_.wait_for(guard, kHangLimit, [&] { return fired_.size() >= count; });
}

std::vector<uint32_t> FireRecorder::fired() {
    std::lock_guard<std::mutex> guard(m_);
    return fired_;
}
