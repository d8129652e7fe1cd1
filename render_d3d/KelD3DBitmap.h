#pragma once
// A screen bitmap (one glyph of screen-aligned text). Each draw moves the view's raster
// position by the bitmap's offsets and queues a copy at the new position for this frame
// only, so a character used twice shows twice and text no longer drawn disappears.
#include <cstdint>
#include <vector>

#include "KelBitmap.h"
#include "KelD3DBitmapSurface.h"

class KelD3DBitmap : public KelBitmap {
public:
    KelD3DBitmap() = default;

    // The pixels are copied: the caller may free them at once.
    void setImage(const uint8_t* pixels, int width, int height) override;
    // The scale is kept for the engine; drawing does not scale.
    void setSizeStep(int step) override;
    void setValue(int value) override { value_ = value; }
    // Each value truncated toward zero.
    void setOffsets(float offsetX, float offsetY, float drawWidth, float drawHeight) override;
    // Another back-end's view, or a material that cannot show, gets nothing.
    void draw(KelView* view) override;

    float getSizeScale() const { return sizeScale_; }
    int getValue() const { return value_; }
    // Where the last draw placed it: left, bottom.
    int getX() const { return x_; }
    int getY() const { return y_; }
    int getRegistryIndex() const { return surface_.getRegistryIndex(); }

private:
    int value_ = 0;
    float sizeScale_ = 1.0f;
    std::vector<uint8_t> pixels_;
    int x_ = 0;
    int y_ = 0;
    int drawWidth_ = 0;
    int drawHeight_ = 0;
    int offsetX_ = 0;
    int offsetY_ = 0;
    // Declared last: it leaves the device layer before the pixels go.
    KelD3DBitmapSurface surface_;
};
