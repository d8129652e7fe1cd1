/*
 * Keeps a box as minimum then maximum corner, beside four extents stored as given. update reads
 * the current box and overwrites it, so repeated calls compound; call setBox or reset first to
 * start afresh.
 */
#include "KelCullingBox.h"

#include <algorithm>

#include "ZptMatrix.h"

void KelCullingBox::reset() {
    const float minimum[3] = {-0.5f, -0.5f, -0.5f};
    const float maximum[3] = {0.5f, 0.5f, 0.5f};
    setBox(minimum, maximum);
}

void KelCullingBox::setBox(const float* minimum, const float* maximum) {
    for (int i = 0; i < 3; ++i) {
        box_[i] = minimum[i];
        box_[3 + i] = maximum[i];
    }
}

void KelCullingBox::update(const float* matrix) {
    ZptMatrix m(matrix);
    float lo[3], hi[3];
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 pick maximum over minimum for x, y and z: corner 5 is maximum x, minimum
        // y, maximum z.
        ZptVec3f p(box_[(corner & 1) ? 3 : 0], box_[(corner & 2) ? 4 : 1], box_[(corner & 4) ? 5 : 2]);
        ZptVec3f q = m.multVecMatrix(p);
        for (int i = 0; i < 3; ++i) {
            lo[i] = corner ? std::min(lo[i], q[i]) : q[i];
            hi[i] = corner ? std::max(hi[i], q[i]) : q[i];
        }
    }
    setBox(lo, hi);
}

void KelCullingBox::setExtents(float right, float left, float top, float bottom) {
    extents_[0] = right;
    extents_[1] = left;
    extents_[2] = top;
    extents_[3] = bottom;
}
