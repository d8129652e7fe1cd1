#pragma once

#include <cstdint>

// Status words of engine operations. Failure is bit 31 of the 32-bit word; never test a
// status word through a wider signed type (on 64-bit Linux a `long` reads it as positive).
// The top byte is 0x20 / 0xe0 for general success / failure and 0x21 / 0xe1 for the
// transaction manager's own words; the low 16 bits carry the code.

inline constexpr uint32_t ZP_SUCCESS = 0x20000000u;
inline constexpr uint32_t ZP_WORLD_NOT_BUILT = 0x20000001u;  // time-out waiting for a world
inline constexpr uint32_t ZP_FAILURE = 0xe0000000u;

inline constexpr uint32_t ZP_TM_DONE = 0x21000000u;
inline constexpr uint32_t ZP_TM_RAN = 0x21000001u;        // synchronous submission has run
inline constexpr uint32_t ZP_TM_QUEUED = 0x21000002u;     // queued, not yet run; holder: one pending
inline constexpr uint32_t ZP_TM_ABORTED = 0x21000003u;    // removed from the queue unrun
inline constexpr uint32_t ZP_TM_SCHEDULED = 0x21000009u;
inline constexpr uint32_t ZP_TM_ALREADY_RAN = 0xe1000001u;
inline constexpr uint32_t ZP_TM_WAS_ABORTED = 0xe1000003u;  // aborted before it ran
inline constexpr uint32_t ZP_TM_FAILED = 0xe1000004u;
inline constexpr uint32_t ZP_TM_ALREADY_STARTED = 0xe1000006u;
inline constexpr uint32_t ZP_TM_NOT_RUNNING = 0xe1000007u;
inline constexpr uint32_t ZP_TM_NOT_ABORTABLE = 0xe1000008u;  // neither queued nor running
inline constexpr uint32_t ZP_TM_FLUSH_REFUSED = 0xe100000au;

inline constexpr bool zpFailed(uint32_t status) { return (status & 0x80000000u) != 0; }
inline constexpr bool zpSucceeded(uint32_t status) { return (status & 0x80000000u) == 0; }
inline constexpr uint32_t zpStatusCode(uint32_t status) { return status & 0xffffu; }
