#pragma once
// A 2-D image placed at the view's raster position.
#include <cstdint>

#include "KelObject.h"

class KelView;

class KelBitmap : public KelObject {
public:
    // Red, green, blue, alpha bytes, rows one after the other; the caller keeps them.
    virtual void setImage(const uint8_t* pixels, int width, int height) = 0;
    virtual void setSizeStep(int step) = 0;
    virtual void setValue(int value) = 0;
    virtual void setOffsets(float offsetX, float offsetY, float drawWidth, float drawHeight) = 0;
    virtual void draw(KelView* view) = 0;

protected:
    KelBitmap() : KelObject(KelObjectType::Bitmap) {}
};
