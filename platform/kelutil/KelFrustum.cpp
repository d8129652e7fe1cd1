/*
 * Keeps the camera settings and derives the near-plane edges from them. Setters only store, so
 * update must run before changed edges are read.
 */
#include "KelFrustum.h"

#include <cmath>

namespace {
bool usable(float value) { return std::isfinite(value) && value > 0.0f; }
}  // namespace

void KelFrustum::setFieldOfView(float value) {
    if (usable(value)) fieldOfView_ = value;
}

void KelFrustum::setNear(float distance) {
    if (usable(distance)) near_ = distance;
}

void KelFrustum::setFar(float distance) {
    if (usable(distance)) far_ = distance;
}

void KelFrustum::setViewport(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
}

void KelFrustum::update() {
    top_ = near_ * fieldOfView_ * 0.5f;
    bottom_ = -top_;
    // An 800 by 400 viewport gives aspect 2; near 1 and value 1 then give top 0.5 and right 1.
    float aspect = (width_ > 0 && height_ > 0) ? float(width_) / float(height_) : 1.0f;
    right_ = top_ * aspect;
    left_ = -right_;
}
