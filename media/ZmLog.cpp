/*
 * Defines both log calls as empty, so their arguments are ignored.
 */
#include "ZmLog.h"

void ZmLog::postDebug(const char*, ...) {}

void ZmLog::postTrace(const char*, ...) {}
