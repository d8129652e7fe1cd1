#pragma once
// The player for PCM WAVE files when the graph player cannot be used: it reads the file
// through a parser and pushes the samples into its one output, "Audio", as fast as the
// audio renderer behind it hands out empty frames and no faster than the media clock plays
// them. It accepts the types "audio/wav" and "audio/x-wav"; others die with 676.
#include "ZmPlayer.h"

class ZmAudioOutputConnectable;
class ZmAudioParser;

class ZmAudioPlayer : public ZmPlayer {
public:
    ZmAudioPlayer(ZmManager* manager, ZmDataSource* source);
    ~ZmAudioPlayer() override;

protected:
    void handleSuspend() override;
    void run() override;
    // Moves the file to the new media time once the framework took it.
    ZmResult setTimeAll(ZmTime mediaTime) override;
    void shutdown() override;

    // 1 with a parser for the source's type; 676 for a type no parser reads, 515 without
    // memory.
    virtual ZmResult createParser();
    ZmResult initPlayer();
    ZmResult seekToTime(const ZmTime& mediaTime);

    static uint32_t callPlayerRunLoop(void* player);

private:
    static constexpr uint32_t kWaitForever = 0xffffffffu;

    // One pass's work in STARTED; the wait before the next pass, or false when the player
    // died.
    bool produce(uint32_t* waitMs);
    // Milliseconds to wait after sampleFrames were handed on.
    uint32_t pauseAfter(long sampleFrames);

    ZmAudioParser* parser_ = nullptr;
    ZmDataSource* source_;
    ZmAudioOutputConnectable* output_ = nullptr;
    char started_ = 0;
    long bytesPerSecond_ = 0;
    long bytesPerSampleFrame_ = 0;
    // Sample frames read since the data last started over; a looping file with no samples
    // must not spin.
    long framesSinceWrap_ = 0;
    char wrapped_ = 0;
};
