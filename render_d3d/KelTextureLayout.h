#pragma once
// The engine's 14 source pixel layouts and their conversion into the back-end's own:
// L, L A, R G B or R G B A bytes, rows tightly packed.
#include <cstddef>
#include <cstdint>

class KelTextureLayout {
public:
    static constexpr int kFormats = 14;

    static bool isValid(int format) { return format >= 0 && format < kFormats; }
    // Bytes per pixel of the internal layout (1 to 4).
    static int components(int format);
    // Bytes per pixel the caller supplies.
    static int sourceBytes(int format);
    // Alpha is only fully transparent or fully opaque.
    static bool binaryAlpha(int format);
    // Converts count pixels; source and dest may be the same buffer when the format's
    // source and internal pixels have the same size.
    static void convert(int format, const uint8_t* source, uint8_t* dest, size_t count, int alphaThreshold);
};
