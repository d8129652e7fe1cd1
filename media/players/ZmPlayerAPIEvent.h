#pragma once
// One request to a player, carried out on the player's thread. The caller makes it, sends
// it and, when it wants an answer, waits on the reply queue for a ZmResult cell, which it
// frees. Requests that get no answer are released by the player thread.
#include "ZmRefCount.h"
#include "ZmResult.h"
#include "ZmTime.h"

class ZmQueue;
class ZmTimeBase;

class ZmPlayerAPIEvent : public ZmRefCount {
public:
    enum Code : long {
        SET_LOOP = 0,
        SUSPEND = 1,
        RESUME = 2,
        SET_MASTER = 3,
        START_AT_TIME = 4,
        STOP_AT_TIME = 5,
        STOP = 6,
        SET_RATE = 7,
        SET_MEDIA_TIME = 8,
        SET_TIME_BASE = 9,
        GET_STATE = 10,
        PREFETCH = 11,
    };

    // replyQueue, when given, gets a reference of its own that goes with the request.
    ZmPlayerAPIEvent(long code, ZmQueue* replyQueue);

    // Sends result as a new cell into the reply queue; nothing without a reply queue. False
    // when the cell cannot be made (the caller then never gets its answer: the reply queue
    // is left empty and the request is still released).
    bool answer(ZmResult result);

    long code;
    ZmQueue* replyQueue;
    ZmTime time;
    ZmTimeBase* timeBase = nullptr;
    char flag = 0;
    float rate = 0.0f;

protected:
    ~ZmPlayerAPIEvent() override;
};
