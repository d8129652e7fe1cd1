#include "TestNode.h"

TestNode::TestNode(ZmManager* manager) : ZmNode(manager) {}

void TestNode::fillConnectables() {
    static char audio[] = "Audio";
    static char video[] = "Video";
    outputNames_[0] = audio;
    outputNames_[1] = video;
    outputs_[0] = audioOut();
    outputs_[1] = videoOut();
    inputNames_[0] = video;
    inputs_[0] = videoIn();
    ZmNode::outputNames_ = outputNames_;
    ZmNode::outputs_ = outputs_;
    ZmNode::outputCount_ = 2;
    ZmNode::inputNames_ = inputNames_;
    ZmNode::inputs_ = inputs_;
    ZmNode::inputCount_ = 1;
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
    return failPoster_ ? nullptr : ZmNode::createEventPoster();
}
