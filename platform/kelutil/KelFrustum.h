#pragma once
// The view's camera record: the view volume at the near plane, the depth range and the
// camera matrix, recomputed by update from the field of view and the viewport size.
#include "ZptMatrix.h"

class KelFrustum {
public:
    // The camera's value (twice the tangent of the vertical half-angle); values that are
    // not finite and positive are ignored, as are such near and far distances.
    void setFieldOfView(float value);
    void setNear(float distance);
    void setFar(float distance);
    void setViewport(int width, int height);
    void setCamera(const float* matrix) { camera_.setValue(matrix); }
    // Applies matrix after the current camera matrix.
    void adjustCamera(const float* matrix) { camera_.multRight(ZptMatrix(matrix)); }

    // top = near * value / 2, right = top * width / height (1 for an empty viewport),
    // symmetric about the axis.
    void update();

    float getLeft() const { return left_; }
    float getRight() const { return right_; }
    float getTop() const { return top_; }
    float getBottom() const { return bottom_; }
    float getNear() const { return near_; }
    float getFar() const { return far_; }
    float getFieldOfView() const { return fieldOfView_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    const float* getCameraMatrix() const { return camera_.getValue(); }

private:
    float left_ = 0.0f;
    float right_ = 0.0f;
    float top_ = 0.0f;
    float bottom_ = 0.0f;
    float near_ = 0.125f;
    float far_ = 1000.0f;
    // 2 tan(pi/8): the default Viewpoint's vertical angle of pi/4.
    float fieldOfView_ = 0.82842712f;
    int width_ = 0;
    int height_ = 0;
    ZptMatrix camera_;
};
