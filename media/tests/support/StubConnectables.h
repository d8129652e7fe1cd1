#pragma once
// Both ends of a connection for graph tests: each lists the formats it was given, keeps the
// format and the peer it is handed, and counts flushes. An input reports the node it was
// made for.
#include <atomic>
#include <vector>

#include "ZmInputConnectable.h"
#include "ZmOutputConnectable.h"

class StubOutput : public ZmOutputConnectable {
public:
    // formats are referenced while listed.
    explicit StubOutput(std::vector<ZmFormat*> formats = {});
    ~StubOutput() override;

    ZmResult setFormat(ZmFormat* format) override;
    ZmFormat* getFormat() override { return format_; }
    ZmResult listFormats(ZmFormat**& formats, short* count) override;
    ZmNode* getNode() override { return nullptr; }
    void flush() override { ++flushes; }

    ZmResult connectTo(ZmInputConnectable* input) override;
    ZmInputConnectable* connectedTo() override { return input_; }
    ZmResult setSuggestedFrameRate(float) override { return ZM_OK; }
    void setActive(char) override {}
    char isActive() override { return 0; }
    ZmFrame* getFrameForTime(ZmTime, ZmTime, ZmTime) override { return nullptr; }
    ZmFrame* getFrameForTime(ZmTime, ZmTime) override { return nullptr; }

    std::atomic<int> flushes{0};

private:
    std::vector<ZmFormat*> formats_;
    ZmFormat* format_ = nullptr;
    ZmInputConnectable* input_ = nullptr;
};

class StubInput : public ZmInputConnectable {
public:
    explicit StubInput(ZmNode* node = nullptr, std::vector<ZmFormat*> formats = {});
    ~StubInput() override;

    ZmResult setFormat(ZmFormat* format) override;
    ZmFormat* getFormat() override { return format_; }
    ZmResult listFormats(ZmFormat**& formats, short* count) override;
    ZmNode* getNode() override { return node_; }
    void flush() override {}

    ZmResult connectTo(ZmOutputConnectable* output) override;
    ZmOutputConnectable* connectedTo() override { return output_; }
    ZmFrame* getEmptyFrame(const ZmTime&) override { return nullptr; }
    ZmResult putEmptyFrame(ZmFrame*) override { return ZM_OK; }
    void notifyEndOfMedia() override {}
    ZmResult putFrame(ZmFrame*) override { return ZM_OK; }

private:
    ZmNode* node_;
    std::vector<ZmFormat*> formats_;
    ZmFormat* format_ = nullptr;
    ZmOutputConnectable* output_ = nullptr;
};
