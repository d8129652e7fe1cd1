#pragma once
// One kind of Direct3D device the layer may draw with (hardware or software): what the
// enumeration said of it, what it can do, and its texture formats with the three chosen
// for opaque, one-bit-alpha and alpha textures.
#include <string>
#include <vector>

#include "KelD3DTextureFormat.h"
#include "KelDeviceCaps.h"

struct KelD3DDeviceRecord : KelDeviceCaps {
    std::string description;
    bool isHardware = false;
    bool formatsKnown = false;
    // DDSCAPS_VIDEOMEMORY for the hardware device, DDSCAPS_SYSTEMMEMORY for the software one.
    DWORD surfaceMemory = 0;
    GUID guid{};
    D3DDEVICEDESC deviceDescription{};
    int opaqueFormat = -1;
    int oneBitAlphaFormat = -1;
    int alphaFormat = -1;
    std::vector<KelD3DTextureFormat> formats;

    // Takes an enumerated device.
    void take(const GUID& deviceGuid, const char* text, const D3DDEVICEDESC& description, bool hardware);
    // Forgets the capabilities before they are read again.
    void clearCaps();
    // Appends an offered format that passes the filter.
    void addFormat(const DDSURFACEDESC& description);
    // Picks opaqueFormat, oneBitAlphaFormat and alphaFormat from the list.
    void chooseTextureFormats();
};
