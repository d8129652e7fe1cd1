#pragma once
// A data source that pushes its data to the player through streams. No player of the media
// core accepts one; the type exists so that sources of either kind share one interface.
#include "ZmDataSource.h"

class ZmPushDataSource : public ZmDataSource {
public:
    ZmPushDataSource() { sourceType_ = kPush; }
    ZmPushDataSource(ZmManager* manager, const char* url) : ZmDataSource(manager, url) {
        sourceType_ = kPush;
    }
    ~ZmPushDataSource() override;
};
