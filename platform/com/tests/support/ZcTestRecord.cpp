/*
 * Counts DllMain calls by reason in four atomic counters; a reason of 4 or more is not counted and
 * reads as 0.
 */
#include "ZcTestRecord.h"

#include <atomic>

namespace {
std::atomic<int> gEntries[4];
}

void ZcTestRecord::noteEntry(DWORD reason) {
    if (reason < 4) ++gEntries[reason];
}

int ZcTestRecord::entries(DWORD reason) { return reason < 4 ? gEntries[reason].load() : 0; }
