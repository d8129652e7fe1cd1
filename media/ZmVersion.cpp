/*
 * Compares a requested version with the built-in constants and reports them; asking for 1.12 when
 * this is 1.11 logs both and returns 0.
 */
#include "ZmVersion.h"

#include "ZmLog.h"

uint32_t ZmCheckVersion(int32_t major, int32_t minor) {
    if (major == ZM_VERSION_MAJOR && minor == ZM_VERSION_MINOR) {
        return 1;
    }
    ZmLog::postDebug("Halvorn Player's media core library does not fit: have version %d.%d, need %d.%d\n", ZM_VERSION_MAJOR,
                     ZM_VERSION_MINOR, major, minor);
    return 0;
}

void ZmGetVersion(int32_t& major, int32_t& minor) {
    major = ZM_VERSION_MAJOR;
    minor = ZM_VERSION_MINOR;
}
