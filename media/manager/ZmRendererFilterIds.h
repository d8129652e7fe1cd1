#pragma once
// The class identifiers of the two renderer filters of the DirectShow filter library: the
// manager registers the library when the audio filter's class is missing, and the DirectShow
// player creates both filters by them.
#include "ZcGuid.h"

inline constexpr CLSID CLSID_ZmAMAudio{0x5A4D0A01, 0x0B13, 0x4D41,
                                       {0x80, 0x00, 0x5A, 0x6D, 0x41, 0x4D, 0x41, 0x75}};
inline constexpr CLSID CLSID_ZmAMVideo{0x5A4D0A02, 0x0B13, 0x4D41,
                                       {0x80, 0x00, 0x5A, 0x6D, 0x41, 0x4D, 0x56, 0x69}};
