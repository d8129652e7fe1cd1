/*
 * Declares the interface a back-end implements for the background: colour, matrix and face sets
 * paired with materials are handed over first, then render draws into a view. The protected
 * constructor tags the object as Background.
 */
#pragma once
// The bound background: clear colour and textured sky and ground face sets.
#include "KelObject.h"

class KelFaceSet;
class KelMaterial;
class KelView;

class KelBackground : public KelObject {
public:
    virtual void reset(float nearDistance, float farDistance) = 0;
    virtual void setColor(const float* rgb) = 0;
    virtual void setMatrix(const float* matrix) = 0;
    virtual void setAffineMatrix(const float* matrix) = 0;
    virtual void addFaceSet(KelFaceSet* faceSet, KelMaterial* material) = 0;
    virtual bool unsupportedBackgroundQuery(int a, int b) = 0;
    virtual void render(KelView* view) = 0;

protected:
    KelBackground() : KelObject(KelObjectType::Background) {}
};
