#pragma once
// The Direct3D devices and texture formats the machine offers: the ones a test configured,
// or the default software device and its two formats.
#include <vector>

#include "ZxMachine.h"

class ZxDeviceCatalog {
public:
    // The one software device, "Halvorn Rasterizer".
    static ZxDeviceEntry defaultDevice();
    static std::vector<ZxDeviceEntry> devices();
    // XRGB8888 then ARGB8888 by default: a 16-bit format after the first would win the
    // back-end's choice and downgrade every opaque texture.
    static std::vector<DDSURFACEDESC> textureFormats();
    // The description a device renders by: the hardware one when it names a colour model.
    static const D3DDEVICEDESC& effective(const ZxDeviceEntry& entry);
    static bool find(const GUID& guid, ZxDeviceEntry& out);
};
