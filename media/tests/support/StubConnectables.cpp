/*
 * Gives both stub ends the same format handling through shared helpers. Each listed format and the
 * one last set hold a reference, taken in the constructor or setFormat and dropped in the
 * destructor. Peers and the node are plain pointers, neither referenced nor deleted.
 */
#include "StubConnectables.h"

#include "ZmFormat.h"

namespace {

void listInto(const std::vector<ZmFormat*>& own, ZmFormat**& formats, short* count) {
    // The extra slot stays unset and uncounted: two formats give an array of 3 and a count of 2.
    formats = new ZmFormat*[own.size() + 1];
    for (size_t i = 0; i < own.size(); ++i) {
        formats[i] = own[i];
    }
    *count = static_cast<short>(own.size());
}

void keep(ZmFormat*& slot, ZmFormat* format) {
    // The new format is referenced before the old one is released, so setting the same one again
    // cannot free it; null just clears the slot.
    if (format) {
        format->ref();
    }
    if (slot) {
        slot->unref();
    }
    slot = format;
}

// A format both listed and kept holds two references, so it is rightly released twice.
void release(std::vector<ZmFormat*>& formats, ZmFormat* kept) {
    for (ZmFormat* format : formats) {
        format->unref();
    }
    if (kept) {
        kept->unref();
    }
}

}  // namespace

StubOutput::StubOutput(std::vector<ZmFormat*> formats) : formats_(std::move(formats)) {
    for (ZmFormat* format : formats_) {
        format->ref();
    }
}

StubOutput::~StubOutput() {
    release(formats_, format_);
}

ZmResult StubOutput::setFormat(ZmFormat* format) {
    keep(format_, format);
    return ZM_OK;
}

ZmResult StubOutput::listFormats(ZmFormat**& formats, short* count) {
    listInto(formats_, formats, count);
    return ZM_OK;
}

ZmResult StubOutput::connectTo(ZmInputConnectable* input) {
    input_ = input;
    return ZM_OK;
}

StubInput::StubInput(ZmNode* node, std::vector<ZmFormat*> formats)
    : node_(node), formats_(std::move(formats)) {
    for (ZmFormat* format : formats_) {
        format->ref();
    }
}

StubInput::~StubInput() {
    release(formats_, format_);
}

ZmResult StubInput::setFormat(ZmFormat* format) {
    keep(format_, format);
    return ZM_OK;
}

ZmResult StubInput::listFormats(ZmFormat**& formats, short* count) {
    listInto(formats_, formats, count);
    return ZM_OK;
}

ZmResult StubInput::connectTo(ZmOutputConnectable* output) {
    output_ = output;
    return ZM_OK;
}
