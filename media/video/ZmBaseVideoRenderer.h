#pragma once
// The working video renderer: a small pool of frames recycled between an empty queue (for
// the producer) and a filled queue (for the consumer), and a thread that reports the
// prefetch, the stop time and the end of the media to the player.
//
// Frames belong to exactly one side at a time: the empty queue, the producer, the filled
// queue, the held frame or the consumer. The renderer lock guards the state, the clock,
// the held frame, the flags and the allocator; the queues have their own locks.
#include "ZmFormat.h"
#include "ZmVideoRenderer.h"
#include "ZptThread.h"
#include "ZptWaitNotify.h"

class ZmQueue;
class ZmVideoFormat;

class ZmBaseVideoRenderer : public ZmVideoRenderer {
public:
    explicit ZmBaseVideoRenderer(ZmManager* manager);
    ZmBaseVideoRenderer(const ZmBaseVideoRenderer&) = delete;
    ZmBaseVideoRenderer& operator=(const ZmBaseVideoRenderer&) = delete;
    ~ZmBaseVideoRenderer() override;

    // Clock operations under the renderer lock.
    ZmResult startAtTime(ZmTime refTime) override;
    // Posts ZmStopByRequestEvent in every state.
    void stop() override;
    ZmResult stopAtTime(ZmTime refTime) override;
    ZmTime getStopTime() override;
    ZmResult setRate(float* rate) override;
    float getRate() override;
    ZmResult setMediaTime(ZmTime mediaTime) override;
    ZmTime getMediaTime() override;
    ZmTime getSyncTime() override;
    ZmResult setTimeBase(ZmTimeBase* timeBase) override;
    ZmTimeBase* getTimeBase() override;
    ZmNodeState getState() override;
    void setLoop(char loop) override;
    char getLoop() override;
    void prefetch() override;

    // The held frame first; otherwise the queued frame whose time range holds mediaTime.
    // Frames already passed go back to the pool; a frame not yet due stays queued (null is
    // answered) unless it is the only one.
    ZmFrame* attachFrameFromTime(const ZmTime& mediaTime, const ZmTime& timeout) override;
    ZmResult releaseFrame(ZmFrame* frame) override;
    ZmResult setFrameAllocator(ZmFrameAllocator* allocator) override;

    // Producer side.
    ZmResult connectTo(ZmOutputConnectable* output) override;
    ZmOutputConnectable* connectedTo() override;
    // A free frame: from the pool, else a new one, else (pool exhausted) one given back
    // within timeout. Null when none came.
    ZmFrame* getEmptyFrame(const ZmTime& timeout) override;
    ZmResult putEmptyFrame(ZmFrame* frame) override;
    void notifyEndOfMedia() override;
    ZmResult putFrame(ZmFrame* frame) override;

    // 676 for a format that is not video; else the allocator's answer (a default allocator
    // is made when none was given).
    ZmResult setFormat(ZmFormat* format) override;
    ZmFormat* getFormat() override;
    ZmResult listFormats(ZmFormat**& formats, short* count) override;
    ZmNode* getNode() override { return this; }
    // Every frame the renderer holds goes back to the pool.
    void flush() override;

    static constexpr long kAcceptedFormatCount = 3;

protected:
    virtual void handleStop();
    virtual void handleEOM();
    void startThread();
    static uint32_t threadEntry(void* renderer);
    void run();

    void lock() { waitNotify_.lock(); }
    void unlock() { waitNotify_.unlock(); }

private:
    ZmFormat::StreamStyle agreedStyle();
    template <typename Read>
    auto locked(Read read) {
        lock();
        auto value = read();
        unlock();
        return value;
    }

    char threadRunning_ = 0;
    ZmFrameAllocator* allocator_ = nullptr;
    ZmVideoFormat** acceptedFormats_ = nullptr;
    ZmOutputConnectable* upstream_ = nullptr;
    ZmFormat* agreedFormat_ = nullptr;
    ZptThread* thread_ = nullptr;
    ZptWaitNotify waitNotify_;
    ZmQueue* emptyFrames_;
    ZmQueue* filledFrames_;
    ZmFrame* heldFrame_ = nullptr;
    char endOfMedia_ = 0;
    char prefetched_ = 0;

    char* ownInputNames_[1];
    ZmInputConnectable* ownInputs_[1];
};
