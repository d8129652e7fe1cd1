#pragma once
// Told by a push source stream when data can be transferred. Declared for push sources;
// nothing in the media core implements or calls it yet.
class ZmTransferHandler {
public:
    virtual ~ZmTransferHandler();
};
