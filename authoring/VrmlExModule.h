#pragma once
// The authoring server's module: its lock count (every live object, factory and client
// lock) and the calls every object of it shares.
#include "ZcModule.h"

ZcModule& vrmlExModule();

// Dispatches the calling thread's queued messages; false when a quit message came (it is
// posted again for the thread's own loop).
bool vrmlExPumpMessages();
