/*
 * Searches a channel type's port lists by port and inserts records by rank.
 */
#include "ZmChannelInfo.h"

ZmChannelInfo::Records::iterator ZmChannelInfo::find(Records& list,
                                                     const ZmAudioOutputPort* port) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->port == port) {
            return it;
        }
    }
    return list.end();
}

void ZmChannelInfo::insertRanked(Records& list, const ZmPortRecord& record) {
    auto it = list.begin();
    // Where neither record outranks the other, the one already listed stays ahead.
    while (it != list.end() && !record.outranks(*it)) {
        ++it;
    }
    list.insert(it, record);
}
