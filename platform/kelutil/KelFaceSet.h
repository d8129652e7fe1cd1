#pragma once
// Indexed polygons. Index lists hold polygons of any number of vertices separated by
// negative entries; null and 0 clear a list.
#include <memory>

#include "KelObject.h"

class KelColors;
class KelCoordinates;
class KelIndexLoan;
class KelNormals;
class KelTexCoords;
class KelView;

class KelFaceSet : public KelObject {
public:
    // Geometry flags of setFlags.
    static constexpr int kConvex = 1;
    static constexpr int kCounterClockwise = 2;
    static constexpr int kSolid = 4;
    static constexpr int kColorPerVertex = 8;
    static constexpr int kNormalPerVertex = 16;
    static constexpr int kPrimitive = 32;
    // Glyph contours: every polygon of the list is one face, holes by the odd rule.
    static constexpr int kGlyph = 64;

    // The index lists of shareIndex.
    static constexpr int kCoordIndex = 0;
    static constexpr int kNormalIndex = 1;
    static constexpr int kColorIndex = 2;
    static constexpr int kTexCoordIndex = 3;

    virtual void faceSetReserved1() = 0;
    // The index list of that kind read through loan, in place of a copy, until the next
    // shareIndex or set call for it; null clears the list. Other kinds are ignored.
    virtual void shareIndex(int kind, std::shared_ptr<const KelIndexLoan> loan) = 0;
    virtual void faceSetReserved3() = 0;
    virtual void setCoordinates(KelCoordinates* coordinates) = 0;
    virtual void setCoordIndex(const int* list, int length) = 0;
    virtual void setTexCoords(KelTexCoords* texCoords) = 0;
    virtual void setTexCoordIndex(const int* list, int length) = 0;
    virtual void setNormals(KelNormals* normals) = 0;
    virtual void setNormalIndex(const int* list, int length) = 0;
    virtual void setColors(KelColors* colors) = 0;
    virtual void setColorIndex(const int* list, int length) = 0;
    // flags = (flags & ~mask) | (value & mask).
    virtual void setFlags(int value, int mask) = 0;
    virtual void setCreaseAngle(float radians) = 0;
    virtual void render(KelView* view) = 0;
    // The faces through the view's model matrix against the unit box [-0.5, 0.5]^3.
    // Mode 0: distance and value are the smallest and largest x of the faces inside,
    // normal (3 floats) the unit normal of the first-contact face turned towards -x.
    // Mode 1: distance and value are the lowest and highest y; normal is left alone.
    // False when no face is inside.
    virtual bool collide(KelView* view, int mode, float* distance, float* value, float* normal) = 0;
    virtual void faceSetReserved4() = 0;
    virtual void faceSetReserved5() = 0;
    virtual void faceSetReserved6() = 0;

protected:
    KelFaceSet() : KelObject(KelObjectType::FaceSet) {}
};
