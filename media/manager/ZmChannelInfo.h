#pragma once
// The allocation state of one channel type: how many channels it may hold, which types keep
// it from starting, and the ports holding, waiting for and not wanting a channel.
#include <cstdint>
#include <list>

#include "ZmPortRecord.h"

struct ZmChannelInfo {
    using Records = std::list<ZmPortRecord>;

    // 0: the type cannot be rendered at all.
    int16_t limit = 0;
    // Always the length of activePorts.
    int16_t count = 0;
    // excludedBy[o]: this type cannot start while type o is started.
    char excludedBy[2] = {0, 0};
    char started = 0;
    Records activePorts;
    // Best first.
    Records waitingPorts;
    Records inactivePorts;

    // The record of port in list, or list.end().
    static Records::iterator find(Records& list, const ZmAudioOutputPort* port);
    // Before the first record it outranks, else at the end.
    static void insertRanked(Records& list, const ZmPortRecord& record);
};
