#pragma once
// A bare media node with its protected operations opened for tests, named outputs and
// inputs of its own, and a switch that makes its event poster impossible to create.
#include "ZmNode.h"

class TestNode : public ZmNode {
public:
    explicit TestNode(ZmManager* manager = nullptr);

    using ZmNode::postEvent;
    using ZmNode::setCurrentState;
    using ZmNode::setDuration;

    ZmTime duration() const { return duration_; }
    void failPosterCreation() { failPoster_ = true; }

    // Outputs "Audio" and "Video", input "Video"; the connectables are stand-in pointers
    // that are compared, never called.
    void fillConnectables();
    static ZmOutputConnectable* audioOut();
    static ZmOutputConnectable* videoOut();
    static ZmInputConnectable* videoIn();

protected:
    ZmEventPoster* createEventPoster() override;

private:
    bool failPoster_ = false;
    char* ownOutputNames_[2];
    char* ownInputNames_[1];
    ZmOutputConnectable* ownOutputs_[2];
    ZmInputConnectable* ownInputs_[1];
};
