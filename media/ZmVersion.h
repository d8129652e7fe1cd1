#pragma once
// The media core's version, checked by the engine at start-up. Only an exact match is
// accepted: a later media core is not assumed to be compatible.
#include <cstdint>

inline constexpr int32_t ZM_VERSION_MAJOR = 1;
inline constexpr int32_t ZM_VERSION_MINOR = 11;

// 1 when major.minor is exactly the media core's version, else 0.
uint32_t ZmCheckVersion(int32_t major, int32_t minor);
void ZmGetVersion(int32_t& major, int32_t& minor);
