/*
 * Supplies the renderer-free node that tests use: fillConnectables() points the base class's name
 * and connectable lists at this object's own arrays, and createEventPoster() can be made to fail.
 */
#include "TestNode.h"

TestNode::TestNode(ZmManager* manager) : ZmNode(manager) {}

void TestNode::fillConnectables() {
    // The names are writable because the lists hold char*, and static so that they outlive this
    // call.
    static char audio[] = "Audio";
    static char video[] = "Video";
    ownOutputNames_[0] = audio;
    ownOutputNames_[1] = video;
    ownOutputs_[0] = audioOut();
    ownOutputs_[1] = videoOut();
    ownInputNames_[0] = video;
    ownInputs_[0] = videoIn();
    outputNames_ = ownOutputNames_;
    outputs_ = ownOutputs_;
    outputCount_ = 2;
    inputNames_ = ownInputNames_;
    inputs_ = ownInputs_;
    inputCount_ = 1;
}

ZmOutputConnectable* TestNode::audioOut() {
    return reinterpret_cast<ZmOutputConnectable*>(0x1100);
}

ZmOutputConnectable* TestNode::videoOut() {
    return reinterpret_cast<ZmOutputConnectable*>(0x1200);
}

ZmInputConnectable* TestNode::videoIn() {
    return reinterpret_cast<ZmInputConnectable*>(0x1300);
}

ZmEventPoster* TestNode::createEventPoster() {
    // Null stands in for a poster that could not be made.
    return failPoster_ ? nullptr : ZmNode::createEventPoster();
}
