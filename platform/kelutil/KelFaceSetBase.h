#pragma once
// The face set every back-end builds on: it keeps the arrays and index lists it is given,
// turns them into triangles with their normals, colours and texture coordinates when a
// draw or a query needs them, and answers collision tests. Back-ends add render.
#include <cstdint>
#include <vector>

#include "KelFaceSet.h"
#include "KelIndexList.h"
#include "KelTriangleMesh.h"

class KelArray;

class KelFaceSetBase : public KelFaceSet {
public:
    ~KelFaceSetBase() override;

    void faceSetReserved1() override {}
    void shareIndex(int kind, std::shared_ptr<const KelIndexLoan> loan) override;
    void faceSetReserved3() override {}
    void setCoordinates(KelCoordinates* coordinates) override;
    void setCoordIndex(const int* list, int length) override;
    void setTexCoords(KelTexCoords* texCoords) override;
    void setTexCoordIndex(const int* list, int length) override;
    void setNormals(KelNormals* normals) override;
    void setNormalIndex(const int* list, int length) override;
    void setColors(KelColors* colors) override;
    void setColorIndex(const int* list, int length) override;
    void setFlags(int value, int mask) override;
    void setCreaseAngle(float radians) override;
    bool collide(KelView* view, int mode, float* distance, float* value, float* normal) override;
    void faceSetReserved4() override {}
    void faceSetReserved5() override {}
    void faceSetReserved6() override {}

    // Brings the triangles up to date with the parts of mask (KelDrawFlag texCoords,
    // normals, colors); parts built before stay built unless the face set changed.
    void rebuild(uint32_t mask);
    // Rebuilds only when the face set changed, a part of mask is missing, or the coordinate
    // array or index list the mesh reads moved its values.
    void update(uint32_t mask);

    // The draw-flag word for the view and its material before a rebuild: what the face set
    // can offer (texture coordinates and normals always, colours when it has them, the
    // per-vertex bindings asked for), with solid and counter-clockwise.
    uint32_t getDrawWord() const;
    // KelDrawFlag bits of what the last rebuild built.
    uint32_t getDrawFlags() const { return mesh_.drawFlags; }
    int getTriangleCount() const { return mesh_.triangleCount; }
    int getStride() const { return mesh_.stride; }
    // What the last rebuild made; read it after an update, since it reads the coordinate
    // array in place.
    const KelTriangleMesh& getMesh() const { return mesh_; }
    int getFlags() const { return flags_; }
    bool isDirty() const { return dirty_; }
    uint32_t getBuiltMask() const { return builtMask_; }

    // Slots a back-end fills while drawing.
    void setRebuildMask(uint32_t mask) { rebuildMask_ = mask; }
    uint32_t getRebuildMask() const { return rebuildMask_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    float getAlpha() const { return alpha_; }

protected:
    KelFaceSetBase() = default;

private:
    bool coordinatesMoved() const;
    bool inputMoved() const;
    // Setter steps: the array or list changes, and the face set with it, unless both the
    // new and the held one are empty.
    void holdArray(KelArray*& slot, KelArray* array);
    void copyIndex(KelIndexList& target, const int* list, int length);

    KelArray* coordinates_ = nullptr;
    KelArray* normals_ = nullptr;
    KelArray* colors_ = nullptr;
    KelArray* texCoords_ = nullptr;
    KelIndexList coordIndex_;
    KelIndexList normalIndex_;
    KelIndexList colorIndex_;
    KelIndexList texCoordIndex_;
    int flags_ = 0;
    float creaseAngle_ = 0.0f;
    bool dirty_ = true;
    uint32_t builtMask_ = 0;
    uint32_t rebuildMask_ = 0;
    float alpha_ = 1.0f;
    KelTriangleMesh mesh_;
};
