#pragma once
// The picker: intersects rays with the triangles of face sets built on KelFaceSetBase and
// keeps the texture coordinate and normal where the nearest hit lies.
#include "KelPicker.h"

class KelFacePicker : public KelPicker {
public:
    KelFacePicker() = default;

    bool intersect(KelFaceSet* faceSet, const float* origin, const float* direction, float* distance) override;
    bool getHitDetails(float* texCoord, float* normal) override;
    void reset() override { hasHit_ = false; }

private:
    bool hasHit_ = false;
    float texCoord_[2] = {0.0f, 0.0f};
    float normal_[3] = {0.0f, 0.0f, 1.0f};
};
