#pragma once
// The view's culling object: an axis-aligned box and the four frustum extents.

class KelCullingBox {
public:
    KelCullingBox() { reset(); }

    // The box from (-0.5, -0.5, -0.5) to (0.5, 0.5, 0.5).
    void reset();
    void setBox(const float* minimum, const float* maximum);
    // The box becomes the axis-aligned box around its eight corners mapped as points by
    // matrix (16 floats, row vectors, translation in elements 12 to 14).
    void update(const float* matrix);
    void setExtents(float right, float left, float top, float bottom);

    // Minimum x, y, z, then maximum x, y, z.
    const float* getBox() const { return box_; }
    // Right, left, top, bottom.
    const float* getExtents() const { return extents_; }

private:
    float box_[6];
    float extents_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
