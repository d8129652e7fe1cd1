#pragma once
// The consumer end of a connection for connectable tests: it records the frames handed to
// it, filled or given back empty, and deletes them when it goes, as the consumer that made
// them would.
#include <mutex>
#include <vector>

#include "ZmInputConnectable.h"

class RecordingInput : public ZmInputConnectable {
public:
    ~RecordingInput() override;

    ZmResult setFormat(ZmFormat*) override { return ZM_OK; }
    ZmFormat* getFormat() override { return nullptr; }
    ZmResult listFormats(ZmFormat**& formats, short* count) override;
    ZmNode* getNode() override { return nullptr; }
    void flush() override {}

    ZmResult connectTo(ZmOutputConnectable*) override { return ZM_OK; }
    ZmOutputConnectable* connectedTo() override { return nullptr; }
    ZmFrame* getEmptyFrame(const ZmTime&) override { return nullptr; }
    ZmResult putEmptyFrame(ZmFrame* frame) override;
    void notifyEndOfMedia() override {}
    ZmResult putFrame(ZmFrame* frame) override;

    std::vector<ZmFrame*> givenBack();
    std::vector<ZmFrame*> filled();

private:
    std::mutex m_;
    std::vector<ZmFrame*> givenBack_;
    std::vector<ZmFrame*> filled_;
};
