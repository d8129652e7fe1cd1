/*
 * Reads the time from one of two sources, chosen by gManual: the steady clock counted from gStart,
 * or a number moved by advance. The hook is called last in each change, so whatever it wakes reads
 * the new time.
 */
#include "ZsClock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> gManual{false};
std::atomic<uint64_t> gManualNow{0};
std::atomic<ZsClock::Hook> gHook{nullptr};
const std::chrono::steady_clock::time_point gStart = std::chrono::steady_clock::now();

}  // namespace

uint64_t ZsClock::now() {
    if (gManual.load()) return gManualNow.load();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gStart).count());
}

void ZsClock::useManual(uint64_t startMs) {
    // Stored before the flag, so a reader that sees the manual clock on does not get an older
    // value.
    gManualNow.store(startMs);
    gManual.store(true);
    if (Hook hook = gHook.load()) hook();
}

void ZsClock::advance(uint64_t ms) {
    gManualNow.fetch_add(ms);
    if (Hook hook = gHook.load()) hook();
}

void ZsClock::useReal() {
    gManual.store(false);
    if (Hook hook = gHook.load()) hook();
}

bool ZsClock::isManual() { return gManual.load(); }

void ZsClock::setAdvanceHook(Hook hook) { gHook.store(hook); }
