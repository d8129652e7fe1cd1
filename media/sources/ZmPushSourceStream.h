#pragma once
// One stream of a push source. Declared for push sources; nothing in the media core
// implements or calls it yet.
class ZmPushSourceStream {
public:
    virtual ~ZmPushSourceStream();
};
