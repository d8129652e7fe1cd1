/*
 * Counts unmatched enters per thread; the failure code is shared by all threads and checked before
 * counting, so a failed enter needs no leave.
 */
#include "ZcApartment.h"

#include <atomic>

namespace {

thread_local int tEntered = 0;
std::atomic<HRESULT> gFailure{S_OK};

}  // namespace

HRESULT ZcApartment::enter() {
    HRESULT failure = gFailure.load();
    if (FAILED(failure)) return failure;
    return tEntered++ == 0 ? S_OK : S_FALSE;
}

bool ZcApartment::leave() {
    if (tEntered == 0) return false;
    return --tEntered == 0;
}

bool ZcApartment::isEntered() { return tEntered > 0; }

void ZcApartment::failInitialize(HRESULT failure) { gFailure.store(failure); }
