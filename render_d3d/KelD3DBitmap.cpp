/*
 * Keeps a private copy of a glyph's pixels and places it relative to the view's raster position.
 * Drawing advances that position, registers the surface with the device if it has no index yet,
 * and queues a copy for the frame.
 */
#include "KelD3DBitmap.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "KelD3DRenderer.h"
#include "KelD3DTrace.h"
#include "KelD3DView.h"

namespace {

// Truncated toward zero; values no int holds (and NaN) become 0.
int truncated(float value) {
    // The bound is the largest float below 2 to the 31st. The negated comparison also catches NaN,
    // whose conversion to int would be undefined.
    if (!(std::fabs(value) < 2147483520.0f)) return 0;
    return int(value);
}

}  // namespace

void KelD3DBitmap::setImage(const uint8_t* pixels, int width, int height) {
    pixels_.clear();
    if (!pixels || width <= 0 || height <= 0) {
        surface_.setImage(nullptr, 0, 0);
        return;
    }
    try {
        pixels_.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    } catch (const std::bad_alloc&) {
        warnD3D("KelD3DBitmap::setImage : no memory for the image");
        surface_.setImage(nullptr, 0, 0);
        return;
    }
    // The surface keeps this pointer, not a copy, so pixels_ must not be reallocated without
    // setting the image again.
    surface_.setImage(pixels_.data(), width, height);
}

void KelD3DBitmap::setSizeStep(int step) {
    // Steps up and down differ in size: step 4 gives 1.25, step -4 gives 0.825.
    sizeScale_ = step >= 0 ? 1.0f + float(step) * 0.0625f : 1.0f - float(std::abs(step)) * 0.04375f;
}

void KelD3DBitmap::setOffsets(float offsetX, float offsetY, float drawWidth, float drawHeight) {
    offsetX_ = truncated(offsetX);
    offsetY_ = truncated(offsetY);
    drawWidth_ = truncated(drawWidth);
    drawHeight_ = truncated(drawHeight);
}

void KelD3DBitmap::draw(KelView* view) {
    auto* d3d = dynamic_cast<KelD3DView*>(view);
    if (!d3d || !d3d->isMaterialVisible()) return;
    // Moved before the device is checked, so the glyphs that follow keep their places even when
    // this one cannot be queued.
    d3d->moveRasterPosition(offsetX_, offsetY_);
    x_ = d3d->getRasterX();
    y_ = d3d->getRasterY();
    KelD3DRenderer* device = d3d->getDevice();
    if (!device) return;
    // A failed registration is tried again at the next draw.
    if (surface_.getRegistryIndex() == -1 && device->addBitmap(&surface_) == -1) return;
    device->queueBitmap(&surface_, x_, y_, drawWidth_, drawHeight_);
}
