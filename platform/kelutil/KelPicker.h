#pragma once
// Intersects pick rays with face sets.
#include "KelObject.h"

class KelFaceSet;

class KelPicker : public KelObject {
public:
    // Both faces of a polygon count. distance (in and out) is measured in lengths of
    // direction along it; a hit must be closer than the distance given, and the nearest
    // such hit shortens it.
    virtual bool intersect(KelFaceSet* faceSet, const float* origin, const float* direction, float* distance) = 0;
    // Texture coordinate (2 floats) and unit normal (3 floats) at the last hit; false
    // and nothing written before a hit and after reset.
    virtual bool getHitDetails(float* texCoord, float* normal) = 0;
    virtual void reset() = 0;

protected:
    KelPicker() : KelObject(KelObjectType::Picker) {}
};
