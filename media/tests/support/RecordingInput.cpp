/*
 * Collects filled and returned frames in two lists under one mutex, and owns them from then on.
 * The accessors copy a list, but the pointers in it are good only while this object lives. A frame
 * may arrive only once, since the destructor deletes every entry of both lists.
 */
#include "RecordingInput.h"

#include "ZmFrame.h"

RecordingInput::~RecordingInput() {
    for (ZmFrame* frame : givenBack_) {
        delete frame;
    }
    for (ZmFrame* frame : filled_) {
        delete frame;
    }
}

ZmResult RecordingInput::listFormats(ZmFormat**& formats, short* count) {
    formats = nullptr;
    *count = 0;
    return ZM_OK;
}

ZmResult RecordingInput::putEmptyFrame(ZmFrame* frame) {
    std::lock_guard<std::mutex> guard(m_);
    givenBack_.push_back(frame);
    return ZM_OK;
}

ZmResult RecordingInput::putFrame(ZmFrame* frame) {
    std::lock_guard<std::mutex> guard(m_);
    filled_.push_back(frame);
    return ZM_OK;
}

std::vector<ZmFrame*> RecordingInput::givenBack() {
    std::lock_guard<std::mutex> guard(m_);
    return givenBack_;
}

std::vector<ZmFrame*> RecordingInput::filled() {
    std::lock_guard<std::mutex> guard(m_);
    return filled_;
}
