#pragma once
// A pull source over a local file whose download the test completes: until release(),
// dataAvailable answers 0, so a player waits in INITIALIZING while the test listens.
#include <atomic>
#include <string>

#include "ZmPullDataSource.h"

class HeldFileSource : public ZmPullDataSource {
public:
    // A null path: a source with no local file.
    HeldFileSource(const char* path, const char* contentType);

    void release() { available_ = 1; }

    ZmResult close() override { return ZM_OK; }
    ZmResult connect() override { return ZM_OK; }
    ZmResult start() override { return ZM_OK; }
    ZmResult stop() override { return ZM_OK; }
    const char* getURL() override { return url_.c_str(); }
    const char* getContentName() override { return type_.c_str(); }
    char dataAvailable() override { return available_; }
    long getPosition() override { return 0; }
    ZmResult setPosition(long) override { return ZM_OK; }
    ZmResult read(char*, long*) override { return ZM_FAIL; }
    const char* getLocalFileName() override { return hasPath_ ? path_.c_str() : nullptr; }

private:
    bool hasPath_;
    std::string path_;
    std::string url_;
    std::string type_;
    std::atomic<char> available_{0};
};
