#pragma once
// The authoring server's module: its lock count (every live object, factory and client
// lock) and the calls every object of it shares.
#include "ZcModule.h"
#include "ZsWin32Types.h"

ZcModule& vrmlExModule();

// What a thread waiting for a call delivers: posted and sent messages (downloads come so)
// with timers. Paints and input wait for the host's own loop, as across a blocking call.
constexpr DWORD kVrmlExWaitKinds = QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER | QS_SENDMESSAGE;

// Dispatches the calling thread's queued messages of kVrmlExWaitKinds; false when a quit
// message came (it is posted again for the thread's own loop).
bool vrmlExPumpMessages();
