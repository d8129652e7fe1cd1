/*
 * Converts pixels one at a time: a table indexed by format number supplies the source and internal
 * pixel sizes, and a switch on the same number reorders the channels and settles alpha. The size
 * queries read the same table, so buffers sized from them match the strides convert uses. No state
 * is kept between calls.
 */
#include "KelTextureLayout.h"

namespace {

struct Layout {
    int components;
    int sourceBytes;
    bool binaryAlpha;
};

// Row order is the format number, so a row and its case in convert must change together.
constexpr Layout kLayouts[KelTextureLayout::kFormats] = {
    {1, 1, false},  // L
    {3, 3, false},  // R G B
    {4, 4, false},  // R G B A
    {4, 4, false},  // A R G B
    {2, 2, false},  // L A
    {4, 4, true},   // R G B A, binary alpha
    {4, 4, true},   // A R G B, binary alpha
    {2, 2, true},   // L A, binary alpha
    {4, 4, false},  // B G R A
    {4, 4, true},   // B G R x, black transparent
    {3, 3, false},  // B G R
    {4, 4, true},   // B G R A, binary alpha
    {3, 1, false},  // 3-3-2 style byte
    {4, 1, true},   // the same, 0 transparent
};

uint8_t binarise(uint8_t alpha, int threshold) { return alpha < threshold ? 0 : 255; }

}  // namespace

// An unknown format answers 0 bytes, and convert leaves dest untouched for it.
int KelTextureLayout::components(int format) { return isValid(format) ? kLayouts[format].components : 0; }
int KelTextureLayout::sourceBytes(int format) { return isValid(format) ? kLayouts[format].sourceBytes : 0; }
bool KelTextureLayout::binaryAlpha(int format) { return isValid(format) && kLayouts[format].binaryAlpha; }

void KelTextureLayout::convert(int format, const uint8_t* source, uint8_t* dest, size_t count, int threshold) {
    if (!isValid(format) || !source || !dest) return;
    const int in = kLayouts[format].sourceBytes;
    const int out = kLayouts[format].components;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = source + i * in;
        // Copying the pixel first lets dest be source: format 3 overwrites byte 0 before it needs
        // p[0]. Channels a short source pixel lacks become 0 instead of being read past its end.
        uint8_t p[4] = {s[0], in > 1 ? s[1] : uint8_t(0), in > 2 ? s[2] : uint8_t(0), in > 3 ? s[3] : uint8_t(0)};
        uint8_t* d = dest + i * out;
        switch (format) {
            case 0: d[0] = p[0]; break;
            case 1: d[0] = p[0], d[1] = p[1], d[2] = p[2]; break;
            case 2: d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = p[3]; break;
            case 3: d[0] = p[1], d[1] = p[2], d[2] = p[3], d[3] = p[0]; break;
            case 4: d[0] = p[0], d[1] = p[1]; break;
            case 5: d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = binarise(p[3], threshold); break;
            // With threshold 128, source 200, 10, 20, 30 becomes 10, 20, 30, 255; a first byte of
            // 127 would give alpha 0.
            case 6: d[0] = p[1], d[1] = p[2], d[2] = p[3], d[3] = binarise(p[0], threshold); break;
            case 7: d[0] = p[0], d[1] = binarise(p[1], threshold); break;
            case 8: d[0] = p[2], d[1] = p[1], d[2] = p[0], d[3] = p[3]; break;
            // The fourth source byte is ignored: 0, 0, 0 gets alpha 0, while 1, 0, 0 becomes 0, 0,
            // 1, 255.
            case 9:
                d[0] = p[2], d[1] = p[1], d[2] = p[0];
                d[3] = (p[0] | p[1] | p[2]) ? 255 : 0;
                break;
            case 10: d[0] = p[2], d[1] = p[1], d[2] = p[0]; break;
            case 11: d[0] = p[2], d[1] = p[1], d[2] = p[0], d[3] = binarise(p[3], threshold); break;
            case 12:
                d[0] = 0, d[1] = static_cast<uint8_t>((p[0] >> 3) & 0x1C), d[2] = static_cast<uint8_t>(p[0] << 3);
                break;
            case 13:
                if (p[0] == 0) {
                    d[0] = d[1] = d[2] = d[3] = 0;
                } else {
                    d[0] = 0, d[1] = static_cast<uint8_t>((p[0] >> 3) & 0x1C), d[2] = static_cast<uint8_t>(p[0] << 3);
                    d[3] = 255;
                }
                break;
        }
    }
}
