#pragma once
// A data source the players pull from: they connect and start it, wait until
// dataAvailable answers non-zero (looking again after a pause), then open the file that
// getLocalFileName names.
#include "ZmDataSource.h"

class ZmPullDataSource : public ZmDataSource {
public:
    ZmPullDataSource() { sourceType_ = kPull; }
    // Keeps the manager only; a pull source answers getURL itself.
    ZmPullDataSource(ZmManager* manager, const char* /*url*/) {
        manager_ = manager;
        sourceType_ = kPull;
    }
    ~ZmPullDataSource() override;

    // Non-zero once the data can be opened.
    virtual char dataAvailable() = 0;
    virtual long getPosition() = 0;
    virtual ZmResult setPosition(long position) = 0;
    // count: in, the room in buffer; out, the bytes read.
    virtual ZmResult read(char* buffer, long* count) = 0;
    // The path the players open.
    virtual const char* getLocalFileName() = 0;
};
