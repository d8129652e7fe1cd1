/*
 * Judges devices through bit masks: depthFlag turns a bit count into the DDBD_ flag that passes
 * compares with a description, and smallestDepth goes the other way.
 */
#include "KelDeviceFilter.h"

#include <cstring>
#include <initializer_list>

DWORD KelDeviceFilter::depthFlag(DWORD bits) {
    switch (bits) {
        case 1: return DDBD_1;
        case 2: return DDBD_2;
        case 4: return DDBD_4;
        case 8: return DDBD_8;
        case 16: return DDBD_16;
        case 24: return DDBD_24;
        case 32: return DDBD_32;
        default: return 0;
    }
}

bool KelDeviceFilter::passes(const D3DDEVICEDESC& d, DWORD renderDepthMask) {
    // A mask of 0, which depthFlag gives for a count such as 15, rejects the device whatever it
    // offers.
    if (!(d.dwDeviceRenderBitDepth & renderDepthMask)) return false;
    if (d.dcmColorModel == D3DCOLOR_MONO) return false;
    if (d.dcmColorModel == D3DCOLOR_RGB && !(d.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB)) return false;
    return d.dwDeviceZBufferBitDepth != 0;
}

bool KelDeviceFilter::isMmxDevice(const char* name) { return name && std::strncmp(name, "MMX", 3) == 0; }

// DDBD_16 and DDBD_24 together give 16.
DWORD KelDeviceFilter::smallestDepth(DWORD depthFlags) {
    // Smallest first.
    for (DWORD bits : {1u, 2u, 4u, 8u, 16u, 24u, 32u})
        if (depthFlags & depthFlag(bits)) return bits;
    return 0;
}
