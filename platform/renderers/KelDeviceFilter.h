#pragma once
// Which Direct3D devices the render back-end can draw with on a display of a given depth.
// Shared by the back-end's device enumeration and the capability probe.
#include "ZxDirectXTypes.h"

class KelDeviceFilter {
public:
    // A hardware device names a colour model in its hardware description.
    static bool isHardware(const D3DDEVICEDESC& hardware) { return hardware.dcmColorModel != 0; }
    // The description a device is judged by: the hardware one for a hardware device.
    static const D3DDEVICEDESC& description(const D3DDEVICEDESC& hardware, const D3DDEVICEDESC& software) {
        return isHardware(hardware) ? hardware : software;
    }
    // The DDBD_ flag of a bit count; 0 for a count without one.
    static DWORD depthFlag(DWORD bits);
    // Renders at the display's depth flag, is not a ramp device, shades Gouraud RGB when it
    // is an RGB device, and has a z-buffer depth.
    static bool passes(const D3DDEVICEDESC& description, DWORD renderDepthMask);
    // The MMX emulation device, never used as the software device.
    static bool isMmxDevice(const char* name);
    // The smallest z-buffer depth the description offers, 0 for none.
    static DWORD smallestDepth(DWORD depthFlags);
};
