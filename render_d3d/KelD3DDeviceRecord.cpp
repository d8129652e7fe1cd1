/*
 * Records one enumerated device and its usable texture formats, then picks a format for each kind
 * of texture. The formats must all be added before the choice, which stores list indices and falls
 * back from one kind to another when a kind is not offered.
 */
#include "KelD3DDeviceRecord.h"

void KelD3DDeviceRecord::take(const GUID& deviceGuid, const char* text, const D3DDEVICEDESC& desc, bool hardware) {
    isHardware = hardware;
    deviceDescription = desc;
    surfaceMemory = hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    guid = deviceGuid;
    description = text ? text : "";
}

void KelD3DDeviceRecord::clearCaps() {
    // Assigns the base part alone, so the description, the GUID and the format list stay.
    static_cast<KelDeviceCaps&>(*this) = KelDeviceCaps{};
    formatsKnown = false;
}

void KelD3DDeviceRecord::addFormat(const DDSURFACEDESC& desc) {
    KelD3DTextureFormat format;
    if (!KelD3DTextureFormat::fromDescription(desc, format)) return;
    // The index equals the position in the list; the choice below relies on this when it looks a
    // format up again.
    format.index = static_cast<int>(formats.size());
    formats.push_back(format);
}

void KelD3DDeviceRecord::chooseTextureFormats() {
    alphaFormat = oneBitAlphaFormat = opaqueFormat = -1;
    for (const KelD3DTextureFormat& f : formats) {
        // The fewest alpha bits above one win: of 8 and then 4 bits, the 4-bit format is taken.
        // The first of equals stays.
        if (f.alphaBits > 1 && (alphaFormat < 0 || f.alphaBits < formats[alphaFormat].alphaBits)) alphaFormat = f.index;
        if (f.alphaBits == 1 && oneBitAlphaFormat < 0) oneBitAlphaFormat = f.index;
    }
    // The first plain opaque format is taken whatever its layout, so there is a fallback. Offered
    // 888, then 555, the choice ends at 555; a 565 after them would replace it.
    for (const KelD3DTextureFormat& f : formats) {
        if (f.alphaBits != 0 || f.palettized) continue;
        if (opaqueFormat < 0) {
            opaqueFormat = f.index;
            if (f.greenBits == 6) break;
            continue;
        }
        // 565 ends the search; otherwise the last 555, 888 or 332 layout wins.
        if (f.greenBits == 6) {
            opaqueFormat = f.index;
            break;
        }
        if (f.greenBits == 5 || f.greenBits == 8 || f.greenBits == 3) opaqueFormat = f.index;
    }
    if (oneBitAlphaFormat < 0) {
        if (opaqueFormat >= 0 && colourKeyTextures)
            oneBitAlphaFormat = opaqueFormat;
        else if (alphaFormat >= 0)
            oneBitAlphaFormat = alphaFormat;
    } else if (opaqueFormat < 0) {
        opaqueFormat = oneBitAlphaFormat;
    }
    // Comes last, because opaqueFormat may itself have just been filled from the one-bit format.
    if (alphaFormat < 0) alphaFormat = opaqueFormat;
}
