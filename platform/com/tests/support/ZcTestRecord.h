#pragma once
// What the test server library reports about its life (DllMain calls), kept in a library of
// its own so that the count outlives the server's unloading.
#include "ZsWin32Types.h"

class ZcTestRecord {
public:
    static void noteEntry(DWORD reason);
    static int entries(DWORD reason);
};
