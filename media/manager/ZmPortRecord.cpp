/*
 * Compares two records by a cascade: wanting to play decides first, then priority, then (above
 * 0.5) the later request, then gain.
 */
#include "ZmPortRecord.h"

bool ZmPortRecord::outranks(const ZmPortRecord& other) const {
    if ((wantsToPlay != 0) != (other.wantsToPlay != 0)) {
        return wantsToPlay != 0;
    }
    if (priority > other.priority) {
        return true;
    }
    if (priority < other.priority) {
        return false;
    }
    if (priority > 0.5f && requestTime > other.requestTime) {
        return true;
    }
    return gain > other.gain;
}
