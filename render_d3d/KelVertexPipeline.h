#pragma once
// The view's software vertex work: it turns face sets, line sets and point sets into
// eye-space, lit, fogged and textured vertices and hands them to the device in as few
// draws as its vertex limits allow. It keeps what the work reads: matrices, the primitive
// flags, the texture transform, fog, the material block, the active lights and the
// screen-door state.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "KelCullingBox.h"
#include "KelLitVertex.h"
#include "KelMaterialBlock.h"
#include "KelSpecularTableCache.h"
#include "KelStipplePatterns.h"
#include "ZptBitVec.h"
#include "ZptMatrix.h"

class KelFrustum;
class KelLight;
class KelPrimitiveSink;
struct KelLightTerms;
struct KelTriangleMesh;

class KelVertexPipeline {
public:
    static constexpr int kMaxLights = 100;
    // Device primitive kinds.
    static constexpr int kPointList = 1;
    static constexpr int kLineStrip = 3;
    static constexpr int kTriangleList = 4;
    // Vertices per draw call: whole triangles, and strips and points.
    static constexpr int kTriangleChunk = 65535;
    static constexpr int kStripChunk = 65536;

    explicit KelVertexPipeline(KelPrimitiveSink* sink = nullptr);
    KelVertexPipeline(const KelVertexPipeline&) = delete;
    KelVertexPipeline& operator=(const KelVertexPipeline&) = delete;

    // Null sends nothing anywhere.
    void setSink(KelPrimitiveSink* sink) { sink_ = sink; }

    // ARGB from components in 0..1: round(x * 255), ties to even. Components outside 0..1
    // (or NaN) are held to the nearest end so that one channel never spills into another.
    static uint32_t packColor(float r, float g, float b, float a);

    // ---- matrices (16 floats, row vectors, translation in elements 12 to 14) ----
    void setModelMatrix(const float* matrix);
    void setCameraMatrix(const float* matrix);
    const float* getModelMatrix() const { return model_.getValue(); }
    const float* getCameraMatrix() const { return camera_.getValue(); }
    void markMatricesStale() { matricesStale_ = true; }
    bool areMatricesStale() const { return matricesStale_; }
    // model-view, its normal matrix and the eye in object space, when stale.
    void refreshMatrices();
    const ZptMatrix& getModelView() const { return modelView_; }
    const ZptMatrix& getNormalMatrix() const { return normalMatrix_; }
    const float* getEyeInObject() const { return eyeInObject_; }

    // The symmetric perspective projection of the frustum as it stands.
    static void makeProjection(const KelFrustum& frustum, float* out);
    void setProjection(const float* matrix) { projection_.setValue(matrix); }
    const float* getProjection() const { return projection_.getValue(); }
    // The projection the background draws with; its triangles are clipped against it.
    void setBackgroundProjection(const float* matrix) { backgroundProjection_.setValue(matrix); }
    // The unit box through the inverse model matrix, rebuilt after the model matrix changed.
    const KelCullingBox* getCullingVolume();
    KelCullingBox& getCullingBox() { return culling_; }

    // ---- primitive flags ----
    void setLit(bool lit) { lit_ = lit; }
    bool isLit() const { return lit_; }
    // Face sets draw unlit whatever the primitive state says.
    void setUnlitMode(bool on) { unlitMode_ = on; }
    void setTwoSided(bool twoSided) { twoSided_ = twoSided; }
    bool isTwoSided() const { return twoSided_; }
    // Corner order 0, 2, 1 for counter-clockwise face sets, else 0, 1, 2.
    void setCounterClockwise(bool ccw);
    int getCornerB() const { return cornerB_; }
    int getCornerC() const { return cornerC_; }
    void setDrawingBackground(bool on) { drawingBackground_ = on; }
    bool isDrawingBackground() const { return drawingBackground_; }

    // ---- texture transform: u' = m0 u + m1 v + m2, v' = m3 u + m4 v + m5 ----
    // Six floats are taken as they are (even the identity); null restores the identity.
    void setTextureTransform(const float* transform);
    bool isTextureTransformIdentity() const { return textureTransformIdentity_; }
    const float* getTextureTransform() const { return textureTransform_; }

    // ---- fog: type 0 linear, 1 exponential, over the visibility range ----
    void setFog(int type, float range) {
        fogType_ = type;
        fogRange_ = range;
    }
    // Whether draws compute the fog factor per vertex.
    void setVertexFog(bool on) { vertexFog_ = on; }
    int getFogType() const { return fogType_; }
    float getFogRange() const { return fogRange_; }

    // ---- material and lights ----
    KelMaterialBlock& getMaterialBlock() { return material_; }
    KelSpecularTable* getSpecularTable(float exponent) { return specularTables_.getTable(exponent); }
    const KelSpecularTableCache& getSpecularTables() const { return specularTables_; }
    // The first empty slot, or -1 when all are taken.
    int addLight(KelLight* light);
    // False for a slot outside the list.
    bool replaceLight(int index, KelLight* light);
    bool removeLight(int index);
    KelLight* getLight(int index) const;
    int getActiveLightCount() const { return activeLightCount_; }
    // Active lights with a position (w != 0) as their terms stand now.
    int getPositionalLightCount() const;

    // ---- screen door ----
    // Sends the pattern of level round((1 - alpha) * 64) unless it is the current one.
    void setStippleAlpha(float alpha);
    void forgetStipple() { stippleLevel_ = -1; }
    int getStippleLevel() const { return stippleLevel_; }
    const KelStipplePatterns& getStipplePatterns() const { return stipple_; }

    // ---- draws ----
    // flags: the face set's draw flags (bits 0x01 to 0x20).
    void drawFaceSet(uint32_t flags, const KelTriangleMesh& mesh);
    // polylines: per polyline its vertex count, then its coordinate indices. colorIndex
    // runs parallel to it (colours per vertex, flag 0x8) or holds one entry per polyline.
    void drawLineSet(uint32_t flags, const std::vector<int>& polylines, const std::vector<int>& colorIndex,
                     const float* coordinates, const float* colors);
    void drawPointSet(const float* coordinates, int count, const float* colors);

    // What the last draw left in the buffer: of a face set, its last batch.
    const KelLitVertex* getVertices() const { return vertices_.get(); }
    int getOutputCount() const { return outputCount_; }
    bool isTriangleFlagged(int t) const { return triangleFlags_.test(uint32_t(t)); }

private:
    enum Binding { kNone, kPerTriangle, kPerCorner };
    struct LitCorner;
    // What the batches of one face-set draw share.
    struct FaceDraw {
        bool started = false;
        bool positional = false;
        // The colours of a face set lit by directional lights only, from its first vertex.
        bool uniformReady = false;
        uint32_t uniformDiffuse = 0;
        uint32_t uniformSpecular = 0;
        bool memoReady = false;
        LitCorner* memo = nullptr;
        // The last colour index lit, -1 for none.
        int lastColor = -1;
    };
    // Shades the batch of triangles first to end (exclusive) the buffer holds.
    using Variant = void (KelVertexPipeline::*)(const KelTriangleMesh&, int, int, int, FaceDraw&);

    bool reserveVertices(int needed, int triangles);
    // Fills the buffer with eye-space corners of the triangles kept from t on, up to one
    // draw call's worth; leaves t after the last triangle looked at. Answers the corner count.
    int setupTriangles(const KelTriangleMesh& mesh, int stride, int& t);
    void writeTexCoords(const KelTriangleMesh& mesh, int stride, int first, int end);
    void applyVertexFog(const KelLitVertex* end, KelLitVertex* begin);
    void sendChunks(int kind, int count, int chunk, int overlap);
    bool lighting() const { return lit_ && !unlitMode_; }
    bool taken(int t) const { return twoSided_ || triangleFlags_.test(uint32_t(t)); }
    void transformNormal(const float* normal, float* out) const;
    void light(bool flip, const KelLitVertex& at, const float* normal, const KelMaterialBlock& material,
               uint32_t& diffuse, uint32_t& specular) const;

    // The lit colours of one vertex in the current draw, kept by coordinate and side so a
    // vertex shared by several triangles is lit once. The coordinate and the normal and
    // colour indices it was lit with (-1 when not given) must match for it to be reused.
    struct LitCorner {
        uint32_t draw = 0;
        int vertex = -1;
        int normal = -1;
        int color = -1;
        uint32_t diffuse = 0;
        uint32_t specular = 0;
    };
    // Entries kept: a larger mesh shares them by coordinate modulo this many, whose
    // neighbouring triangles still find what their shared vertices were lit with.
    static constexpr size_t kMaxLitCorners = size_t{1} << 17;
    // Entries per slot and side (front, then back), none stale; null when they cannot be
    // had. slots: the coordinates, at most kMaxLitCorners.
    LitCorner* startLitCorners(size_t slots, size_t sides);

    static Variant variantFor(uint32_t flags);
    template <Binding Colors, Binding Normals>
    void shade(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw);
    void shadeMaterial(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
        shade<kNone, kNone>(mesh, stride, first, end, draw);
    }
    void shadeFaceNormals(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
        shade<kNone, kPerTriangle>(mesh, stride, first, end, draw);
    }
    void shadeVertexNormals(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
        shade<kNone, kPerCorner>(mesh, stride, first, end, draw);
    }
    void shadeFaceColors(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
        shade<kPerTriangle, kNone>(mesh, stride, first, end, draw);
    }
    void shadeFaceColorsFaceNormals(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
        shade<kPerTriangle, kPerTriangle>(mesh, stride, first, end, draw);
    }
    void shadeFaceColorsVertexNormals(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
        shade<kPerTriangle, kPerCorner>(mesh, stride, first, end, draw);
    }
    void shadeVertexColors(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
        shade<kPerCorner, kNone>(mesh, stride, first, end, draw);
    }
    void shadeVertexColorsFaceNormals(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
        shade<kPerCorner, kPerTriangle>(mesh, stride, first, end, draw);
    }
    void shadeVertexColorsVertexNormals(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
        shade<kPerCorner, kPerCorner>(mesh, stride, first, end, draw);
    }
    // A line or point vertex: the point through the model-view matrix, never lit.
    void writeUnlit(KelLitVertex& vertex, const float* xyz, uint32_t color) const;
    void colorFacesUnlit(const KelTriangleMesh& mesh, int stride, int first, int end);
    void colorVerticesUnlit(const KelTriangleMesh& mesh, int stride, int first, int end);

    KelPrimitiveSink* sink_;

    ZptMatrix model_;
    ZptMatrix camera_;
    ZptMatrix modelView_;
    ZptMatrix normalMatrix_;
    ZptMatrix projection_;
    ZptMatrix backgroundProjection_;
    float eyeInObject_[3] = {0.0f, 0.0f, 0.0f};
    bool matricesStale_ = true;
    bool cullingStale_ = true;
    KelCullingBox culling_;

    bool lit_ = false;
    bool unlitMode_ = false;
    bool twoSided_ = false;
    int cornerB_ = 2;
    int cornerC_ = 1;
    bool drawingBackground_ = false;

    float textureTransform_[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    bool textureTransformIdentity_ = true;

    int fogType_ = 0;
    float fogRange_ = 0.0f;
    bool vertexFog_ = false;

    KelMaterialBlock material_;
    KelSpecularTableCache specularTables_;
    std::array<KelLight*, kMaxLights> lights_{};
    // The eye-space terms of each listed light; null for lights of another kind.
    std::array<const KelLightTerms*, kMaxLights> lightTerms_{};
    int activeLightCount_ = 0;
    // Slots the lighting of the current draw visits: up to the last one with terms.
    int lightSlots_ = kMaxLights;

    int stippleLevel_ = -1;
    KelStipplePatterns stipple_;

    std::unique_ptr<KelLitVertex[]> vertices_;
    int capacity_ = 0;
    int outputCount_ = 0;
    ZptBitVec triangleFlags_;
    // Grown to the largest face set and reused; entries of earlier draws carry an older stamp.
    std::vector<LitCorner> litCorners_;
    uint32_t litCornerDraw_ = 0;
};
