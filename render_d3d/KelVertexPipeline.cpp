/*
 * Carries out each draw in batches that overwrite one shared vertex buffer. A face-set batch goes
 * through culling and the move to eye space, then a shading variant chosen once for the draw, then
 * fog, then texture coordinates, and then to the sink. The per-triangle flags tie these passes
 * together: setup writes them, and the later passes walk the same triangles again and use them to
 * stay in step with the buffer. Draws read the derived matrices as they stand, so refreshMatrices
 * has to run after a matrix change and before the next draw. Lines and points skip culling and
 * lighting but share the buffer, the fog and the sending.
 */
#include "KelVertexPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "KelEyeSpaceLight.h"
#include "KelFrustum.h"
#include "KelPackedNormal.h"
#include "KelPrimitiveSink.h"
#include "KelRounding.h"
#include "KelTriangleMesh.h"
#include "KelVertexLighting.h"
#include "ZpLog.h"

namespace {

// Already in eye space and pointing at the viewer, so it goes to the lighting as it is, never
// through transformNormal.
constexpr float kDefaultNormal[3] = {0.0f, 0.0f, 1.0f};

// The first comparison is written negated so that NaN, which fails every comparison, takes the
// zero branch. What reaches the cast lies above 0.5 and at most at 254.5, so it always fits a
// byte. For example 0.5 gives 127.5, which rounds to 128.
uint32_t channel(float x) {
    const float v = x * 255.0f;
    // Rounded to even, 0.5 gives 0 and 254.5 gives 254.
    if (!(v > 0.5f)) return 0;
    return v > 254.5f ? 255u : uint32_t(KelRounding::nearest(v));
}

// Alpha takes the top byte, then red, green and blue. Red 1, green 0.5, blue 0 and alpha 1 give
// 0xFFFF8000.
uint32_t pack(float r, float g, float b, float a) {
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// An entry of a per-corner list (stride layout) or of a per-triangle list.
int entry(std::span<const int> list, bool perCorner, int t, int stride, int position) {
    // With stride 4, triangle 2 and position 1 read element 9. Positions run from 0 to 2, so the
    // fourth entry of a group of four is never read.
    return perCorner ? list[size_t(t) * size_t(stride) + size_t(position)] : list[size_t(t)];
}

// Whether a list bound per triangle or per corner covers n triangles.
bool covers(std::span<const int> list, bool perCorner, int n, int stride) {
    // For 10 triangles at stride 4 a per-corner list needs 40 entries, a per-triangle list 10.
    // Only the length is checked, not whether the indices in the list are in range.
    return list.size() >= (perCorner ? size_t(n) * size_t(stride) : size_t(n));
}

}  // namespace

// The sink is borrowed. Without one, draws still fill the buffer and sendChunks returns early.
KelVertexPipeline::KelVertexPipeline(KelPrimitiveSink* sink) : sink_(sink) {}

uint32_t KelVertexPipeline::packColor(float r, float g, float b, float a) { return pack(r, g, b, a); }

void KelVertexPipeline::setModelMatrix(const float* matrix) {
    model_.setValue(matrix);
    matricesStale_ = true;
    cullingStale_ = true;
}

// The culling volume depends on the model matrix alone, so a new camera leaves it valid and marks
// just the derived matrices stale.
void KelVertexPipeline::setCameraMatrix(const float* matrix) {
    camera_.setValue(matrix);
    matricesStale_ = true;
}

void KelVertexPipeline::refreshMatrices() {
    if (!matricesStale_) return;
    matricesStale_ = false;
    // Vectors are rows, so the model matrix applies first and stands on the left.
    modelView_ = model_ * camera_;
    ZptMatrix inverse = modelView_.inverse();
    // The inverse transpose keeps normals perpendicular to their surfaces under non-uniform
    // scaling, where the model-view matrix itself would tilt them.
    normalMatrix_ = inverse.transpose();
    // The eye is the eye-space origin, and (0, 0, 0, 1) through the inverse is simply its last
    // row, elements 12 to 15. A model-view that only moves by (0, 0, -10) puts the eye at (0, 0,
    // 10) in object space. A zero w counts as 1 to avoid dividing by zero.
    float w = inverse[15] != 0.0f ? inverse[15] : 1.0f;
    for (int i = 0; i < 3; ++i) eyeInObject_[i] = inverse[12 + i] / w;
}

// Depth maps to -w at the near plane and +w at the far one. With near 1 and far 3, elements 10 and
// 14 are -2 and -3: z = -1 gives -1 with w = 1, and z = -3 gives 3 with w = 3. The off-centre
// terms stay 0, and each pair of opposite planes must differ or a division by zero results.
void KelVertexPipeline::makeProjection(const KelFrustum& frustum, float* out) {
    const float l = frustum.getLeft(), r = frustum.getRight(), t = frustum.getTop(), b = frustum.getBottom();
    const float n = frustum.getNear(), f = frustum.getFar();
    std::fill(out, out + 16, 0.0f);
    out[0] = 2.0f * n / (r - l);
    out[5] = 2.0f * n / (t - b);
    out[10] = -(f + n) / (f - n);
    out[11] = -1.0f;
    out[14] = -2.0f * f * n / (f - n);
}

// The pointer is to a member, so a box obtained earlier changes in place when a later call
// rebuilds it.
const KelCullingBox* KelVertexPipeline::getCullingVolume() {
    if (cullingStale_) {
        cullingStale_ = false;
        culling_.reset();
        culling_.update(model_.inverse().getValue());
    }
    return &culling_;
}

// Setup, shading and texture coordinates all read corners in the order 0, cornerB_, cornerC_.
// Swapping the two makes the culling test in setupTriangles come out the same for both windings,
// so the passes must keep using the same order.
void KelVertexPipeline::setCounterClockwise(bool ccw) {
    cornerB_ = ccw ? 2 : 1;
    cornerC_ = ccw ? 1 : 2;
}

// The identity flag lets writeTexCoords skip the arithmetic. It also spares the copy when null
// arrives while the identity is already in place.
void KelVertexPipeline::setTextureTransform(const float* transform) {
    static constexpr float kIdentity[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    if (transform) {
        std::copy(transform, transform + 6, textureTransform_);
        textureTransformIdentity_ = false;
    } else if (!textureTransformIdentity_) {
        std::copy(kIdentity, kIdentity + 6, textureTransform_);
        textureTransformIdentity_ = true;
    }
}

// ---- lights ----

int KelVertexPipeline::addLight(KelLight* light) {
    // The lowest free slot is taken, so a gap left by removeLight is filled first and the indices
    // of other lights never shift. The light is kept as a plain pointer and its terms are read at
    // draw time, so both must stay alive until the slot is cleared.
    for (int i = 0; i < kMaxLights; ++i) {
        if (lights_[size_t(i)]) continue;
        lights_[size_t(i)] = light;
        auto* eyeSpace = dynamic_cast<KelEyeSpaceLight*>(light);
        // A light of another kind still takes a slot and counts as active, but with null terms it
        // adds nothing to the vertex lighting.
        lightTerms_[size_t(i)] = eyeSpace ? &eyeSpace->getTerms() : nullptr;
        ++activeLightCount_;
        return i;
    }
    return -1;
}

bool KelVertexPipeline::replaceLight(int index, KelLight* light) {
    if (index < 0 || index >= kMaxLights) return false;
    KelLight*& slot = lights_[size_t(index)];
    // The count follows the list whatever the slot held before.
    activeLightCount_ += (light ? 1 : 0) - (slot ? 1 : 0);
    slot = light;
    // The cast of a null light is null too, so replacing with null also clears the terms. The two
    // arrays must change together, because shading looks only at the terms.
    auto* eyeSpace = dynamic_cast<KelEyeSpaceLight*>(light);
    lightTerms_[size_t(index)] = eyeSpace ? &eyeSpace->getTerms() : nullptr;
    return true;
}

bool KelVertexPipeline::removeLight(int index) {
    if (index < 0 || index >= kMaxLights) return false;
    if (lights_[size_t(index)]) --activeLightCount_;
    lights_[size_t(index)] = nullptr;
    lightTerms_[size_t(index)] = nullptr;
    return true;
}

KelLight* KelVertexPipeline::getLight(int index) const {
    return index >= 0 && index < kMaxLights ? lights_[size_t(index)] : nullptr;
}

int KelVertexPipeline::getPositionalLightCount() const {
    int count = 0;
    for (const KelLightTerms* terms : lightTerms_)
        if (terms && terms->position[3] != 0.0f) ++count;
    return count;
}

// ---- screen door ----

void KelVertexPipeline::setStippleAlpha(float alpha) {
    // Alpha 0.25 gives level 48. A level outside 0 to 64, or NaN, fails the range test and becomes
    // 32, the half-way pattern.
    float level = std::nearbyint((1.0f - alpha) * 64.0f);
    int l = (level >= 0.0f && level <= 64.0f) ? int(level) : 32;
    if (l == stippleLevel_) return;
    // The level is remembered even when there is no sink. A sink attached later gets the same
    // level only after forgetStipple.
    stippleLevel_ = l;
    // The patterns are built the first time a level changes, so a view that never calls this does
    // not pay for them.
    if (!stipple_.isBuilt()) stipple_.build();
    if (sink_) sink_->setStipplePattern(stipple_.getPattern(l));
}

// ---- buffer ----

bool KelVertexPipeline::reserveVertices(int needed, int triangles) {
    // Growing frees the old buffer before asking for the new one, so both never exist at once and
    // the old vertices are lost. If the allocation fails, capacity_ stays 0 and the next draw
    // tries again.
    if (needed > capacity_) {
        vertices_.reset();
        capacity_ = 0;
        vertices_.reset(new (std::nothrow) KelLitVertex[size_t(needed)]);
        if (!vertices_) {
            ZpLog::postWarn(0x80000001u, "Render view: no memory for %d vertices; draw skipped", needed);
            return false;
        }
        capacity_ = needed;
    }
    // Setup only ever sets bits, so those of the previous draw must be cleared here. Lines and
    // points pass 0 and leave the flags alone.
    if (triangles > 0) {
        if (triangleFlags_.getSize() < uint32_t(triangles)) triangleFlags_.resize(uint32_t(triangles));
        triangleFlags_.setAll(false);
    }
    return true;
}

// Consecutive chunks share overlap vertices, which must be fewer than chunk or the loop would not
// advance. Ten vertices in chunks of 4 with an overlap of 1 start at 0, 3 and 6. Stopping as soon
// as the end is reached avoids a last chunk made only of shared vertices.
void KelVertexPipeline::sendChunks(int kind, int count, int chunk, int overlap) {
    if (!sink_ || count <= 0) return;
    int start = 0;
    for (;;) {
        int n = std::min(chunk, count - start);
        sink_->drawPrimitive(kind, n, vertices_.get() + start);
        if (start + n >= count) return;
        start += n - overlap;
    }
}

// The factor goes into the top byte of the specular colour, 255 meaning no fog. It is combined
// with OR, so that byte must still be 0, which is why shading packs specular with alpha 0 and why
// this runs once per batch. At half the range the linear form gives 0.5, stored as 128, and the
// exponential form exp(-1), stored as 94.
void KelVertexPipeline::applyVertexFog(const KelLitVertex* end, KelLitVertex* begin) {
    const float range = fogRange_;
    if (!(range > 0.0f) || (fogType_ != 0 && fogType_ != 1)) return;
    for (KelLitVertex* v = begin; v != end; ++v) {
        const float z = std::fabs(v->z);
        // Exponential fog as VRML97 gives it, exp(-d / (range - d)): a world's range means
        // what its author saw elsewhere, and everything from the range on is fully fogged.
        float f = fogType_ == 0 ? (range - z) / range : (z < range ? std::exp(-z / (range - z)) : 0.0f);
        // The negated test also turns NaN into 0, that is, full fog.
        if (!(f > 0.0f)) f = 0.0f;
        if (f > 1.0f) f = 1.0f;
        v->specular |= uint32_t(std::nearbyint(f * 255.0f)) << 24;
    }
}

// ---- face sets ----

void KelVertexPipeline::drawFaceSet(uint32_t flags, const KelTriangleMesh& mesh) {
    // Flag bits: 0x1 texture coordinates, 0x2 normals, 0x4 colours, 0x8 colours per corner, 0x10
    // normals per corner, 0x20 three indices per triangle instead of four. With three, the
    // coordinate indices also serve normals, colours and texture coordinates, so the separate
    // lists are checked only for stride 4.
    const int n = mesh.triangleCount;
    if (n <= 0) return;
    const int stride = (flags & 0x20) ? 3 : 4;
    // Parts the mesh does not carry are left out rather than read past their lists.
    if (mesh.points().empty() || mesh.coordIndices().size() < size_t(n) * size_t(stride)) return;
    // Packed corner normals come three to a triangle whatever the stride, and when complete they
    // replace both the normal array and its index list.
    const bool cornerNormals = (flags & 0x10) && mesh.cornerNormals.size() >= size_t(n) * 3;
    if ((flags & 0x2) && !cornerNormals &&
        (mesh.normals.empty() || (stride == 4 && !covers(mesh.normalIndices(), flags & 0x10, n, stride))))
        flags &= ~0x12u;
    if ((flags & 0x4) &&
        (mesh.colors.empty() || (stride == 4 && !covers(mesh.colorIndices(), flags & 0x8, n, stride))))
        flags &= ~0xcu;
    if ((flags & 0x1) && (mesh.texCoords.empty() || (stride == 4 && !covers(mesh.texCoordIndices(), true, n, stride))))
        flags &= ~0x1u;

    // The triangles go through in batches of one draw call each: a large mesh never needs
    // a vertex buffer of its own size, and each batch is still in the cache when it is lit.
    if (size_t(n) * 3 > size_t(INT32_MAX) || !reserveVertices(std::min(3 * n, kTriangleChunk), n)) return;
    // Chosen after the flags were reduced, so a variant never reads a list that was found missing
    // or too short.
    const Variant variant = variantFor(flags);
    FaceDraw draw;
    outputCount_ = 0;
    for (int t = 0; t < n;) {
        const int first = t;
        const int count = setupTriangles(mesh, stride, t);
        // Setup stops early only when the buffer is full, so zero corners means that every
        // remaining triangle was dropped.
        if (count == 0) break;
        outputCount_ = count;
        (this->*variant)(mesh, stride, first, t, draw);
        // Fog has to follow the shading, which assigns the specular colour outright and would wipe
        // the factor.
        if (vertexFog_) applyVertexFog(vertices_.get() + outputCount_, vertices_.get());
        if (flags & 0x1) writeTexCoords(mesh, stride, first, t);
        sendChunks(kTriangleList, outputCount_, kTriangleChunk, 0);
    }
    // Only lit coloured draws set lastColor. The colour stored here stays in the material block
    // and is what later unlit draws without colours of their own will use.
    if (draw.lastColor >= 0) {
        const float* rgb = mesh.colors.data() + 3 * size_t(draw.lastColor);
        for (int i = 0; i < 3; ++i) material_.unlitColor[i] = rgb[i];
        material_.unlitColor[3] = material_.alpha;
    }
}

// The flag bits mean different things by mode: in a two-sided draw a set bit marks a back face and
// nothing is dropped, while in a one-sided draw it marks a kept triangle. taken() and the flip
// tests in shade rely on this. Bits are numbered by triangle in the whole mesh, not in the batch.
int KelVertexPipeline::setupTriangles(const KelTriangleMesh& mesh, int stride, int& t) {
    const float* xyz = mesh.points().data();
    const float* e = eyeInObject_;
    // Background: drop what lies wholly beyond one clip plane; the device clips the rest.
    const bool clipping = drawingBackground_ && !twoSided_;
    // Built from the model and camera matrices directly, because the background is clipped with
    // its own projection.
    const ZptMatrix clip = clipping ? model_ * camera_ * backgroundProjection_ : ZptMatrix();
    const float* m = clip.getValue();
    const float* mv = modelView_.getValue();
    KelLitVertex* out = vertices_.get();
    int o = 0;
    // A chunk is a multiple of three, so o below 65535 means at least one whole triangle still
    // fits.
    for (; t < mesh.triangleCount && o < kTriangleChunk; ++t) {
        const int* g = mesh.coordIndices().data() + size_t(t) * size_t(stride);
        const float* p[3] = {xyz + 3 * g[0], xyz + 3 * g[cornerB_], xyz + 3 * g[cornerC_]};
        bool keep = true;
        if (twoSided_ || !drawingBackground_) {
            float a[3], b[3];
            for (int i = 0; i < 3; ++i) {
                a[i] = p[1][i] - p[0][i];
                b[i] = p[2][i] - p[0][i];
            }
            const float nx = a[1] * b[2] - a[2] * b[1], ny = a[2] * b[0] - a[0] * b[2], nz = a[0] * b[1] - a[1] * b[0];
            // The sign tells on which side of the triangle's plane the eye lies, with no square
            // root needed. Take the eye at the origin and a counter-clockwise triangle (0,0,-5),
            // (1,0,-5), (0,1,-5): the swapped corner order gives the normal (0,0,-1) and d = 5, a
            // front face. Edge-on and degenerate triangles give 0 and count as front.
            const float d = (p[0][0] - e[0]) * nx + (p[0][1] - e[1]) * ny + (p[0][2] - e[2]) * nz;
            if (twoSided_) {
                if (d < 0.0f) triangleFlags_.set(uint32_t(t));
            } else {
                keep = d >= 0.0f;
            }
        } else {
            for (int axis = 0; axis < 3 && keep; ++axis) {
                // Each corner gets bit 1 when below -w and bit 2 when above w, and the AND keeps a
                // bit only if all three corners share it. Codes 1, 1, 1 drop the triangle; 1, 1, 0
                // keep it, since it may reach into view.
                int shared = 3;
                for (int j = 0; j < 3; ++j) {
                    const float x = p[j][0], y = p[j][1], z = p[j][2];
                    const float c = x * m[axis] + y * m[4 + axis] + z * m[8 + axis] + m[12 + axis];
                    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
                    shared &= (c < -w ? 1 : 0) | (c > w ? 2 : 0);
                }
                keep = shared == 0;
            }
        }
        if (!keep) continue;
        if (!twoSided_) triangleFlags_.set(uint32_t(t));
        // Kept corners go straight to eye space.
        for (int j = 0; j < 3; ++j, ++o) {
            KelLitVertex& v = out[o];
            const float x = p[j][0], y = p[j][1], z = p[j][2];
            const float X = x * mv[0] + y * mv[4] + z * mv[8] + mv[12];
            const float Y = x * mv[1] + y * mv[5] + z * mv[9] + mv[13];
            const float Z = x * mv[2] + y * mv[6] + z * mv[10] + mv[14];
            const float W = x * mv[3] + y * mv[7] + z * mv[11] + mv[15];
            // An affine model-view gives W = 1, and dividing by 1 changes nothing.
            if (W == 1.0f) {
                v.x = X;
                v.y = Y;
                v.z = Z;
            } else {
                v.x = X / W;
                v.y = Y / W;
                v.z = Z / W;
            }
            // Cleared because the buffer is reused and draws without texture coordinates never
            // write these fields.
            v.tu = 0.0f;
            v.tv = 0.0f;
        }
    }
    return o;
}

// Runs over the same triangle range as setup and skips what setup dropped, so o lands on the
// vertex each corner was written to.
void KelVertexPipeline::writeTexCoords(const KelTriangleMesh& mesh, int stride, int first, int end) {
    const std::span<const int> list = stride == 3 ? mesh.coordIndices() : mesh.texCoordIndices();
    const int positions[3] = {0, cornerB_, cornerC_};
    const float* tm = textureTransform_;
    int o = 0;
    for (int t = first; t < end && o < outputCount_; ++t) {
        if (!taken(t)) continue;
        for (int j = 0; j < 3; ++j, ++o) {
            const float* st = mesh.texCoords.data() + 2 * entry(list, true, t, stride, positions[j]);
            float u = st[0], v = st[1];
            if (!textureTransformIdentity_) {
                // Kept in a temporary because the next line still needs the untransformed u.
                const float tu = tm[0] * u + tm[1] * v + tm[2];
                v = tm[3] * u + tm[4] * v + tm[5];
                u = tu;
            }
            vertices_[size_t(o)].tu = u;
            vertices_[size_t(o)].tv = v;
        }
    }
}

// ---- shading ----

KelVertexPipeline::Variant KelVertexPipeline::variantFor(uint32_t flags) {
    // The texture bit has no say in the shading and is masked off first.
    flags &= 0x3e;
    if (flags & 0x20) {
        // With three entries per triangle only the per-corner bindings have variants.
        switch (flags) {
            case 0x2c: return &KelVertexPipeline::shadeVertexColors;
            case 0x32: return &KelVertexPipeline::shadeVertexNormals;
            case 0x3e: return &KelVertexPipeline::shadeVertexColorsVertexNormals;
            default: return &KelVertexPipeline::shadeMaterial;
        }
    }
    // The enum values index the table, so their order must match its rows (colours) and columns
    // (normals). Flags 0x16 mean colours per triangle and normals per corner, row 1 and column 2,
    // which is shadeFaceColorsVertexNormals.
    const Binding colors = !(flags & 0x4) ? kNone : (flags & 0x8) ? kPerCorner : kPerTriangle;
    const Binding normals = !(flags & 0x2) ? kNone : (flags & 0x10) ? kPerCorner : kPerTriangle;
    static constexpr Variant kTable[3][3] = {
        {&KelVertexPipeline::shadeMaterial, &KelVertexPipeline::shadeFaceNormals,
         &KelVertexPipeline::shadeVertexNormals},
        {&KelVertexPipeline::shadeFaceColors, &KelVertexPipeline::shadeFaceColorsFaceNormals,
         &KelVertexPipeline::shadeFaceColorsVertexNormals},
        {&KelVertexPipeline::shadeVertexColors, &KelVertexPipeline::shadeVertexColorsFaceNormals,
         &KelVertexPipeline::shadeVertexColorsVertexNormals},
    };
    return kTable[colors][normals];
}

void KelVertexPipeline::transformNormal(const float* normal, float* out) const {
    const ZptVec3f n = normalMatrix_.multDirMatrix(ZptVec3f(normal));
    out[0] = n[0];
    out[1] = n[1];
    out[2] = n[2];
    // Scaling in the model-view changes the length of a normal, and the lighting would scale with
    // it.
    KelVertexLighting::normalize(out);
}

// The vertex must already hold its eye-space position, and lightSlots_ must be set for this draw.
// Passing &at.x relies on x, y and z lying next to each other in the vertex.
void KelVertexPipeline::light(bool flip, const KelLitVertex& at, const float* normal,
                              const KelMaterialBlock& material, uint32_t& diffuse, uint32_t& specular) const {
    float d[4], s[3];
    KelVertexLighting::lightVertex(flip, &at.x, normal, material, lightTerms_.data(), lightSlots_, d, s);
    diffuse = pack(d[0], d[1], d[2], d[3]);
    specular = pack(s[0], s[1], s[2], 0.0f);
}

// Called at most once per draw, so the returned pointer stays good for all its batches. Raising
// the stamp makes all older entries invalid without clearing them. Null is no error: shade then
// lights every corner anew.
KelVertexPipeline::LitCorner* KelVertexPipeline::startLitCorners(size_t slots, size_t sides) {
    if (slots > litCorners_.max_size() / sides) return nullptr;
    if (litCorners_.size() < sides * slots) {
        try {
            litCorners_.resize(sides * slots);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    if (++litCornerDraw_ == 0) {
        // The stamp wrapped: forget every entry so none passes for this draw's.
        for (LitCorner& c : litCorners_) c.draw = 0;
        // Stamp 0 is what new and cleared entries carry, so a draw must never use it.
        litCornerDraw_ = 1;
    }
    return litCorners_.data();
}

// One body serves all nine bindings, and the compile-time branches remove what a binding does not
// need. When lighting is off, the normal binding makes no difference.
template <KelVertexPipeline::Binding Colors, KelVertexPipeline::Binding Normals>
void KelVertexPipeline::shade(const KelTriangleMesh& mesh, int stride, int first, int end, FaceDraw& draw) {
    KelLitVertex* out = vertices_.get();
    const int k = outputCount_;
    if (!lighting()) {
        if constexpr (Colors == kPerTriangle) {
            colorFacesUnlit(mesh, stride, first, end);
        } else if constexpr (Colors == kPerCorner) {
            colorVerticesUnlit(mesh, stride, first, end);
        } else {
            const float* u = material_.unlitColor;
            const uint32_t c = packColor(u[0], u[1], u[2], u[3]);
            for (int i = 0; i < k; ++i) {
                out[i].color = c;
                out[i].specular = 0;
            }
        }
        return;
    }

    // Worked out in the first lit batch and kept for the rest, so the lights must not change
    // during a draw.
    if (!draw.started) {
        draw.started = true;
        draw.positional = getPositionalLightCount() > 0;
        // The equation need not walk the empty slots after the last light.
        lightSlots_ = kMaxLights;
        while (lightSlots_ > 0 && !lightTerms_[size_t(lightSlots_ - 1)]) --lightSlots_;
    }
    const bool positional = draw.positional;
    uint32_t diffuse = 0, specular = 0;
    if constexpr (Colors == kNone && Normals == kNone) {
        if (!positional) {
            // Directional lights only: one colour, from the draw's first vertex, fits the
            // whole face set.
            if (!draw.uniformReady) {
                light(twoSided_ && triangleFlags_.test(0), out[0], kDefaultNormal, material_, draw.uniformDiffuse,
                      draw.uniformSpecular);
                draw.uniformReady = true;
            }
            for (int i = 0; i < k; ++i) {
                out[i].color = draw.uniformDiffuse;
                out[i].specular = draw.uniformSpecular;
            }
            return;
        }
    }

    // Coloured variants light with the colour in force as the diffuse colour, and leave the
    // last one as the unlit colour.
    KelMaterialBlock local = material_;
    // Without colours the shared block is used directly. With them, useColor overwrites the first
    // three diffuse components of the copy, leaving the view's own material untouched while
    // shading.
    const KelMaterialBlock& block = Colors == kNone ? material_ : local;
    auto useColor = [&](int index) {
        const float* rgb = mesh.colors.data() + 3 * index;
        for (int i = 0; i < 3; ++i) local.diffuse[i] = rgb[i];
    };
    // Packed normals take precedence here by the same size test drawFaceSet used, so the index
    // list may be missing when they are present.
    const std::span<const int> normalList = stride == 3 ? mesh.coordIndices() : mesh.normalIndices();
    const bool packedNormals = mesh.cornerNormals.size() >= size_t(mesh.triangleCount) * 3;
    const std::span<const int> colorList = stride == 3 ? mesh.coordIndices() : mesh.colorIndices();
    const int positions[3] = {0, cornerB_, cornerC_};
    constexpr bool perCorner = Colors == kPerCorner || Normals == kPerCorner;
    // Lit per corner, a vertex gives the same colours wherever its indices and side are the same.
    const bool everyCorner = perCorner || positional;
    const size_t coordinateCount = mesh.points().size() / 3;
    if (everyCorner && !draw.memoReady) {
        // Set before the attempt, so a failed allocation is not repeated for each batch.
        draw.memoReady = true;
        // One-sided draws light front faces only.
        draw.memo = startLitCorners(std::min(coordinateCount, kMaxLitCorners), twoSided_ ? 2 : 1);
    }
    const size_t slots = std::min(coordinateCount, kMaxLitCorners);
    LitCorner* memo = draw.memo;
    const uint32_t stamp = litCornerDraw_;
    int lastColor = draw.lastColor;

    int o = 0;
    for (int t = first; t < end && o < k; ++t) {
        if (!taken(t)) continue;
        const bool flip = twoSided_ && triangleFlags_.test(uint32_t(t));
        const int faceNormal = Normals == kPerTriangle ? entry(mesh.normalIndices(), false, t, stride, 0) : -1;
        const int faceColor = Colors == kPerTriangle ? entry(mesh.colorIndices(), false, t, stride, 0) : -1;
        float normal[3] = {kDefaultNormal[0], kDefaultNormal[1], kDefaultNormal[2]};
        // With directional lights and one normal and colour per triangle, nothing varies between
        // its corners, so one evaluation at the first corner serves all three.
        if (!everyCorner) {
            if constexpr (Normals == kPerTriangle) transformNormal(mesh.normals.data() + 3 * faceNormal, normal);
            if constexpr (Colors == kPerTriangle) {
                useColor(faceColor);
                lastColor = faceColor;
            }
            light(flip, out[o], normal, block, diffuse, specular);
            for (int j = 0; j < 3; ++j) {
                out[o + j].color = diffuse;
                out[o + j].specular = specular;
            }
            o += 3;
            continue;
        }
        const int* group = mesh.coordIndices().data() + size_t(t) * size_t(stride);
        bool faceNormalReady = false;
        for (int j = 0; j < 3; ++j) {
            // Packed normals use their own bits as the key and are turned back into unsigned for
            // unpacking. All corners of a draw use the same form, so bits and indices are never
            // compared with each other.
            KelLitVertex& v = out[o + j];
            // A packed normal a corner is its own key: corners of one vertex with the same
            // normal are lit once.
            const int n = Normals != kPerCorner ? faceNormal
                          : packedNormals ? int(mesh.cornerNormals[size_t(t) * 3 + size_t(positions[j])])
                                          : entry(normalList, true, t, stride, positions[j]);
            const int c = Colors == kPerCorner ? entry(colorList, true, t, stride, positions[j]) : faceColor;
            // Recorded before the lookup, so a corner answered from the kept entries still counts
            // as the last colour.
            if constexpr (Colors != kNone) lastColor = c;
            const int vertex = group[positions[j]];
            LitCorner* kept = nullptr;
            // The range check also protects the modulo: with no coordinates slots is 0, but then
            // no vertex passes.
            if (memo && vertex >= 0 && size_t(vertex) < coordinateCount) {
                // Above 131072 coordinates entries are shared: vertex 131077 falls on slot 5 along
                // with vertex 5. Comparing the vertex below tells them apart, and the later one
                // simply overwrites.
                const size_t slot = size_t(vertex) % slots;
                kept = twoSided_ ? memo + 2 * slot + (flip ? 1 : 0) : memo + slot;
                if (kept->draw == stamp && kept->vertex == vertex && kept->normal == n && kept->color == c) {
                    v.color = kept->diffuse;
                    v.specular = kept->specular;
                    continue;
                }
            }
            if constexpr (Normals == kPerCorner) {
                if (packedNormals) {
                    float unpacked[3];
                    KelPackedNormal::unpack(uint32_t(n), unpacked);
                    transformNormal(unpacked, normal);
                } else {
                    transformNormal(mesh.normals.data() + 3 * n, normal);
                }
            } else if constexpr (Normals == kPerTriangle) {
                // Transformed at the first corner that is not found among the kept entries, so a
                // triangle whose corners are all found skips the work.
                if (!faceNormalReady) transformNormal(mesh.normals.data() + 3 * n, normal);
                faceNormalReady = true;
            }
            if constexpr (Colors != kNone) useColor(c);
            light(flip, v, normal, block, v.color, v.specular);
            if (kept) *kept = LitCorner{stamp, vertex, n, c, v.color, v.specular};
        }
        o += 3;
    }
    if constexpr (Colors != kNone) {
        if (o > 0) draw.lastColor = lastColor;
    }
}

// Alpha comes from the material, since mesh colours have just three components.
void KelVertexPipeline::colorFacesUnlit(const KelTriangleMesh& mesh, int stride, int first, int end) {
    KelLitVertex* out = vertices_.get();
    const float alpha = material_.alpha;
    int o = 0;
    for (int t = first; t < end && o < outputCount_; ++t) {
        if (!taken(t)) continue;
        const float* c = mesh.colors.data() + 3 * entry(mesh.colorIndices(), false, t, stride, 0);
        const uint32_t packed = packColor(c[0], c[1], c[2], alpha);
        for (int j = 0; j < 3; ++j, ++o) {
            out[o].color = packed;
            out[o].specular = 0;
        }
    }
}

void KelVertexPipeline::colorVerticesUnlit(const KelTriangleMesh& mesh, int stride, int first, int end) {
    KelLitVertex* out = vertices_.get();
    // The same corner order as in setup is needed, or colours would land on the wrong corners.
    const std::span<const int> list = stride == 3 ? mesh.coordIndices() : mesh.colorIndices();
    const int positions[3] = {0, cornerB_, cornerC_};
    const float alpha = material_.alpha;
    int o = 0;
    for (int t = first; t < end && o < outputCount_; ++t) {
        if (!taken(t)) continue;
        for (int j = 0; j < 3; ++j, ++o) {
            const float* c = mesh.colors.data() + 3 * entry(list, true, t, stride, positions[j]);
            out[o].color = packColor(c[0], c[1], c[2], alpha);
            out[o].specular = 0;
        }
    }
}

// ---- line sets and point sets ----

void KelVertexPipeline::writeUnlit(KelLitVertex& v, const float* xyz, uint32_t color) const {
    const ZptVec3f p = modelView_.multVecMatrix(ZptVec3f(xyz));
    v.x = p[0];
    v.y = p[1];
    v.z = p[2];
    v.color = color;
    // Must be 0 in the top byte, where applyVertexFog adds its factor.
    v.specular = 0;
    v.tu = 0.0f;
    v.tv = 0.0f;
}

void KelVertexPipeline::drawLineSet(uint32_t flags, const std::vector<int>& polylines,
                                    const std::vector<int>& colorIndex, const float* coordinates,
                                    const float* colors) {
    if (!coordinates) return;
    int longest = 0;
    for (size_t i = 0; i < polylines.size(); i += size_t(std::max(polylines[i], 0)) + 1)
        longest = std::max(longest, polylines[i]);
    // A polyline goes a chunk at a time, each starting at the last vertex of the one before, so
    // no segment is lost and no buffer of a long polyline's size is needed.
    if (longest <= 0 || !reserveVertices(std::min(longest, kStripChunk), 0)) return;

    // Without this flag a polyline takes its one colour by its ordinal number, not by its place in
    // the list.
    const bool perVertex = (flags & 0x8) != 0;
    // Lines are never lit: colours carry the unlit colour's alpha.
    const float* u = material_.unlitColor;
    const uint32_t plain = packColor(u[0], u[1], u[2], u[3]);
    int polyline = 0;
    for (size_t i = 0; i < polylines.size(); ++polyline) {
        // A negative count is treated as an empty polyline. Empty ones draw nothing but still
        // advance the ordinal, so the colours of those that follow stay matched.
        const int m = std::max(polylines[i], 0);
        const size_t first = i + 1;
        i = first + size_t(m);
        // The count claims more indices than the list holds, so the walk ends before reading past
        // it.
        if (i > polylines.size()) break;
        if (m == 0) continue;
        uint32_t lineColor = plain;
        if (colors && !perVertex) {
            const float* c = colors + 3 * colorIndex[size_t(polyline)];
            lineColor = packColor(c[0], c[1], c[2], u[3]);
        }
        // A polyline of 70000 vertices is sent as vertices 0 to 65535 and then 65535 to 69999.
        for (int start = 0;; start += kStripChunk - 1) {
            const int n = std::min(kStripChunk, m - start);
            for (int j = 0; j < n; ++j) {
                uint32_t color = lineColor;
                const size_t at = first + size_t(start + j);
                if (colors && perVertex) {
                    // The colour list runs parallel to the polyline list, counts included, so the
                    // same position serves both.
                    const float* c = colors + 3 * colorIndex[at];
                    color = packColor(c[0], c[1], c[2], u[3]);
                }
                writeUnlit(vertices_[size_t(j)], coordinates + 3 * polylines[at], color);
            }
            if (vertexFog_) applyVertexFog(vertices_.get() + n, vertices_.get());
            sendChunks(kLineStrip, n, kStripChunk, 1);
            if (start + n >= m) break;
        }
    }
    // The buffer now holds line vertices, so no triangle corners are reported.
    outputCount_ = 0;
}

void KelVertexPipeline::drawPointSet(const float* coordinates, int count, const float* colors) {
    // A chunk at a time, each one draw call: a large set never needs a buffer of its size.
    if (!coordinates || count <= 0 || !reserveVertices(std::min(count, kStripChunk), 0)) return;
    const float* u = material_.unlitColor;
    const uint32_t plain = packColor(u[0], u[1], u[2], u[3]);
    // Points need no shared vertex between chunks: 70000 go as 65536 and 4464.
    for (int first = 0; first < count; first += kStripChunk) {
        const int n = std::min(kStripChunk, count - first);
        for (int i = 0; i < n; ++i) {
            const float* c = colors ? colors + 3 * size_t(first + i) : nullptr;
            writeUnlit(vertices_[size_t(i)], coordinates + 3 * size_t(first + i),
                       c ? packColor(c[0], c[1], c[2], u[3]) : plain);
        }
        if (vertexFog_) applyVertexFog(vertices_.get() + n, vertices_.get());
        sendChunks(kPointList, n, kStripChunk, 0);
    }
    outputCount_ = 0;
}
