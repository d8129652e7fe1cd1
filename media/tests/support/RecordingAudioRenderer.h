#pragma once
// An audio renderer for player tests: it hands out empty frames (as many as the test
// allows), takes the filled ones back from the player's queued output and records their
// sample bytes in order, as a sound device would play them. It answers its start at once,
// ends its media when told of the end (unless it loops), and reaches its stop time when the
// test says so. The player deletes it; the recording outlives it.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "ZmAudioRendererNode.h"
#include "ZmInputConnectable.h"

class ZmAudioFormat;
class ZmAudioFrame;

struct AudioRecording {
    std::mutex m;
    std::condition_variable changed;
    std::vector<uint8_t> bytes;
    int endsOfMedia = 0;
    int framesHandedOut = 0;
    // Empty frames still to hand out; -1: no limit.
    long budget = -1;
    // The format the connection agreed on.
    int sampleFormat = -1;
    int channels = -1;
    float rate = 0;

    std::vector<uint8_t> played();
    size_t playedSize();
    int handedOut();
    int ends();
    void allowFrames(long count);
};

class RecordingAudioRenderer : public ZmAudioRendererNode, public ZmInputConnectable {
public:
    // Frames of capacity sample frames.
    RecordingAudioRenderer(std::shared_ptr<AudioRecording> recording, long capacity);
    ~RecordingAudioRenderer() override;

    ZmResult startAtTime(ZmTime refTime) override;
    ZmResult getNewAudioPort(ZmAudioOutputPort** port) override;
    void reachStopTime();

    // Any PCM layout, queued.
    ZmResult setFormat(ZmFormat* format) override;
    ZmFormat* getFormat() override;
    ZmResult listFormats(ZmFormat**& formats, short* count) override;
    ZmNode* getNode() override { return this; }
    void flush() override {}

    ZmResult connectTo(ZmOutputConnectable* output) override;
    ZmOutputConnectable* connectedTo() override { return output_; }
    // Waits up to timeout for the test to allow another frame.
    ZmFrame* getEmptyFrame(const ZmTime& timeout) override;
    ZmResult putEmptyFrame(ZmFrame* frame) override;
    void notifyEndOfMedia() override;
    ZmResult putFrame(ZmFrame* frame) override;

private:
    // Records every frame the player queued and keeps it for reuse.
    void takeFilled();
    void record(ZmAudioFrame* frame);

    std::shared_ptr<AudioRecording> recording_;
    long capacity_;
    long frameBytes_ = 0;
    ZmAudioFormat* wanted_;
    ZmAudioFormat* agreed_ = nullptr;
    ZmOutputConnectable* output_ = nullptr;
    std::vector<ZmAudioFrame*> free_;
};
