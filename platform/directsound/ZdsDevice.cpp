#include "ZdsDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr size_t kMaxChunk = ZdsSink::kRate / 10;
constexpr auto kRealTimeStep = std::chrono::milliseconds(10);

}  // namespace

ZdsDevice::ZdsDevice(std::unique_ptr<ZdsSink> sink) : sink_(std::move(sink)) { anchor(); }

ZdsDevice::~ZdsDevice() { close(); }

void ZdsDevice::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable() || closed_) return;
    // Nothing played before: the time that passed on a real-time clock was silence that no
    // one heard. A clock moved by hand has had every move mixed already.
    if (clockLocked()->followsRealTime()) anchor();
    thread_ = std::thread([this] { run(); });
}

void ZdsDevice::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        stopping_ = true;
        closed_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    sink_.reset();
}

void ZdsDevice::setClock(ZdsDeviceClock* clock) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clock_ = clock;
        anchor();
    }
    wake_.notify_all();
}

void ZdsDevice::clockMoved() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sink_ && !sink_->pacesItself()) mixDue();
}

uint64_t ZdsDevice::mixedFrames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixed_;
}

void ZdsDevice::addVoice(ZdsVoice* voice) { voices_.push_back(voice); }

void ZdsDevice::removeVoice(ZdsVoice* voice) { voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end()); }

bool ZdsDevice::plays(const ZdsSoundBytes& data) const {
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const ZdsVoice* voice) { return voice->playing && voice->data.get() == &data; });
}

void ZdsDevice::commitDeferred() {
    listener_.commit();
    for (ZdsVoice* voice : voices_) voice->spatial.commit();
}

void ZdsDevice::anchor() {
    anchorSeconds_ = clockLocked()->seconds();
    anchorFrames_ = mixed_;
}

void ZdsDevice::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (sink_->pacesItself()) {
            // The card takes one period at a time and blocks until it has room.
            size_t period = std::max<size_t>(1, std::min(sink_->periodFrames(), kMaxChunk));
            std::vector<int16_t> out;
            mixInto(out, period);
            mixed_ += period;
            lock.unlock();
            sink_->write(out.data(), period);
            lock.lock();
            anchor();
            continue;
        }
        mixDue();
        if (clockLocked()->followsRealTime())
            wake_.wait_for(lock, kRealTimeStep);
        else
            wake_.wait(lock);
    }
}

void ZdsDevice::mixDue() {
    if (!sink_) return;
    double now = clockLocked()->seconds();
    if (now < anchorSeconds_) {
        // A clock set back: nothing is due until it passes the time already mixed.
        anchorSeconds_ = now;
        anchorFrames_ = mixed_;
        return;
    }
    const uint64_t due = frameAt(now);
    while (mixed_ < due) {
        size_t frames = static_cast<size_t>(std::min<uint64_t>(due - mixed_, kMaxChunk));
        mixInto(out_, frames);
        sink_->write(out_.data(), frames);
        mixed_ += frames;
    }
}

uint64_t ZdsDevice::frameAt(double seconds) {
    // Clock readings far from their origin are a few ulps off: the nearest frame, not the
    // one before, is the time's.
    const double frames = std::nearbyint((seconds - anchorSeconds_) * ZdsSink::kRate);
    if (!(frames > -static_cast<double>(anchorFrames_))) return 0;
    return anchorFrames_ + static_cast<uint64_t>(std::min(frames, 1e15));
}

void ZdsDevice::mixInto(std::vector<int16_t>& out, size_t frames) {
    sum_.assign(frames * ZdsSink::kChannels, 0);
    for (ZdsVoice* voice : voices_) {
        if (!voice->playing) continue;
        // A voice waiting for its time starts at its frame, and one told to stop stops at its
        // own: whatever the piece being mixed, to the sample.
        size_t from = 0;
        size_t to = frames;
        if (voice->startAt != -HUGE_VAL) {
            const uint64_t start = frameAt(voice->startAt);
            if (start >= mixed_ + frames) continue;
            if (start > mixed_) from = static_cast<size_t>(start - mixed_);
            voice->startAt = -HUGE_VAL;
        }
        bool stops = false;
        if (voice->stopAt != HUGE_VAL) {
            const uint64_t stop = frameAt(voice->stopAt);
            if (stop < mixed_ + frames) {
                to = stop > mixed_ ? std::max(from, static_cast<size_t>(stop - mixed_)) : from;
                stops = true;
            }
        }
        if (to > from) voice->mixInto(sum_.data() + from * ZdsSink::kChannels, to - from, listener_.current);
        if (stops) {
            voice->playing = false;
            voice->stopAt = HUGE_VAL;
        }
    }
    out.resize(frames * ZdsSink::kChannels);
    for (size_t i = 0; i < sum_.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(sum_[i], std::numeric_limits<int16_t>::min(),
                                                          std::numeric_limits<int16_t>::max()));
}
