#pragma once
// Status words of the toolkit. Failure is bit 31 of the 32-bit word.
#include <cstdint>

using ZptResult = uint32_t;

// A wait that was satisfied (gate passed, signal taken, monitor woken, thread ended).
inline constexpr ZptResult ZPT_OK = 0x20010000u;
// General failure.
inline constexpr ZptResult ZPT_FAIL = 0xe0010000u;
// Refused call: wrong thread, wrong state, or a call that could only deadlock.
inline constexpr ZptResult ZPT_BAD_CALL = 0xe0010001u;
// Refused argument (null object, bad value).
inline constexpr ZptResult ZPT_BAD_ARG = 0xe0010002u;
// The time limit ran out.
inline constexpr ZptResult ZPT_TIMEOUT = 0xe0010003u;

// Time limit in milliseconds meaning "no limit". -1 converted to uint32_t is the same value.
inline constexpr uint32_t ZPT_WAIT_FOREVER = 0xffffffffu;

inline constexpr bool ZptFailed(ZptResult r) { return (r & 0x80000000u) != 0; }
inline constexpr bool ZptSucceeded(ZptResult r) { return (r & 0x80000000u) == 0; }
