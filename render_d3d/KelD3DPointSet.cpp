/*
 * Holds a coordinate array and an optional colour array and draws them as unlit points through the
 * view. The setters record counts that pick the draw mode, while the view reads the arrays live
 * through the getters.
 */
#include "KelD3DPointSet.h"

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelD3DView.h"

KelD3DPointSet::~KelD3DPointSet() { clear(); }

void KelD3DPointSet::clear() {
    kelHold(coordinates_, static_cast<KelCoordinates*>(nullptr));
    kelHold(colours_, static_cast<KelColors*>(nullptr));
    // Zeroed with the arrays, so a cleared set draws in the material's unlit colour.
    coordinateCount_ = colourCount_ = 0;
}

void KelD3DPointSet::setCoordinates(KelCoordinates* coordinates) {
    if (!coordinates) return;
    kelHold(coordinates_, coordinates);
    coordinateCount_ = coordinates->getCount();
}

void KelD3DPointSet::setColors(KelColors* colors) {
    if (!colors) return;
    kelHold(colours_, colors);
    colourCount_ = colors->getCount();
}

void KelD3DPointSet::render(KelView* view) {
    auto* d3d = dynamic_cast<KelD3DView*>(view);
    if (!d3d || !d3d->isMaterialVisible()) return;
    if (colourCount_ != 0)
        d3d->prepareDraw(0x24, 1);
    else
        d3d->prepareDraw(0x20, 0x11);
    d3d->drawPointSet(0, this);
}

// The arrays are read as they stand now: an array refilled after it was given counts.
int KelD3DPointSet::getPointCount() const { return coordinates_ ? coordinates_->getCount() : 0; }

const float* KelD3DPointSet::getPointCoordinates() const { return coordinates_ ? coordinates_->getData() : nullptr; }

const float* KelD3DPointSet::getPointColors() const {
    // Compared with the live point count: 3 colours for 4 points give null, 5 give the array.
    if (!colours_ || colours_->getCount() < getPointCount()) return nullptr;
    return colours_->getData();
}
