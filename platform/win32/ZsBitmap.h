#pragma once
// A bitmap with its pixels in memory: 8 bits through a colour table, 16 and 32 bits by
// channel masks, 24 bits as blue, green, red. Rows are stored bottom-up unless topDown.
#include <cstdint>
#include <memory>
#include <vector>

#include "ZsGdiObject.h"

class ZsBitmap : public ZsGdiObject {
public:
    static constexpr Kind kKind = Kind::Bitmap;
    // bits 8, 16, 24 or 32; masks (red, green, blue) for 16 and 32 bits, null for the
    // defaults (5-5-5 and 8-8-8). Null when the size or format is refused.
    static std::shared_ptr<ZsBitmap> create(int width, int height, int bits, bool topDown, const DWORD* masks,
                                            std::vector<RGBQUAD> colours);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int bits() const { return mBits; }
    bool topDown() const { return mTopDown; }
    size_t stride() const { return mStride; }
    const DWORD* masks() const { return mMasks; }
    const std::vector<RGBQUAD>& colours() const { return mColours; }
    uint8_t* data() { return mData.get(); }
    // y counts from the top whatever the storage order.
    uint8_t* row(int y) { return mData.get() + mStride * static_cast<size_t>(mTopDown ? y : mHeight - 1 - y); }
    // 0x00RRGGBB.
    uint32_t read(int x, int y);
    void write(int x, int y, uint32_t rgb);

private:
    ZsBitmap() : ZsGdiObject(kKind) {}
    int nearestColour(uint32_t rgb);

    int mWidth = 0;
    int mHeight = 0;
    int mBits = 0;
    bool mTopDown = false;
    size_t mStride = 0;
    DWORD mMasks[3] = {};
    std::vector<RGBQUAD> mColours;
    std::unique_ptr<uint8_t[]> mData;
    uint32_t mLastRgb = 0xffffffffu;
    int mLastIndex = 0;
};
