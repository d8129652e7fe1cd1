#pragma once
// The layer's millisecond clock: monotonic time since the process started, or a manual
// clock that tests move by hand. GetTickCount, timeGetTime, message times and timers read it.
#include <cstdint>

class ZsClock {
public:
    // Milliseconds on the current clock.
    static uint64_t now();
    // Switches to a manual clock that reads startMs until advanced.
    static void useManual(uint64_t startMs);
    // Moves the manual clock forward and wakes every thread waiting for a timer.
    static void advance(uint64_t ms);
    // Back to the monotonic clock.
    static void useReal();
    static bool isManual();
    // Called after every manual advance (the message queues wake their waiters through it).
    using Hook = void (*)();
    static void setAdvanceHook(Hook hook);
};
