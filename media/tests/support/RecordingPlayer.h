#pragma once
// A player without a thread for glue tests: every call the glue makes is recorded as text
// ("setMediaTime 10.100", "startAtTime 4990.000", "stopAtTime max"...), a start makes it
// STARTED and a stop STOPPED. It hands out ports of its own and counts them.
#include <memory>
#include <string>
#include <vector>

#include "ZmPlayer.h"

class RecordingPort;

class RecordingPlayer : public ZmPlayer {
public:
    RecordingPlayer(ZmManager* manager, ZmTime duration);
    ~RecordingPlayer() override;

    ZmResult startAtTime(ZmTime refTime) override;
    ZmResult stopAtTime(ZmTime refTime) override;
    void stop() override;
    ZmResult setRate(float* rate) override;
    ZmResult setMediaTime(ZmTime mediaTime) override;
    ZmResult setTimeBase(ZmTimeBase* timeBase) override;
    ZmNodeState getState() override;
    void setLoop(char loop) override;
    ZmTime getDuration() override { return duration_; }
    ZmResult getNewAudioPort(ZmAudioOutputPort** port) override;
    // A player of pictures answers with renderer (not owned), as a movie's does.
    void showPictures(ZmVideoRenderer* renderer) { video_ = renderer; }
    ZmResult getVideoRenderer(ZmVideoRenderer** renderer) override;

    // The calls recorded since the last take.
    std::vector<std::string> takeCalls();
    size_t portsMade() const { return ports_.size(); }
    RecordingPort* port(size_t index) { return ports_[index].get(); }

protected:
    void run() override {}

private:
    std::vector<std::string> calls_;
    std::vector<std::unique_ptr<RecordingPort>> ports_;
    ZmVideoRenderer* video_ = nullptr;
};
