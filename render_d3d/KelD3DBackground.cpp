/*
 * Keeps the background's colour, rotation, depth range and face sets, and draws them through the
 * view. Entries hold counted references from addFaceSet until reset, which the destructor also
 * uses to let them go. Rendering clears the target, swaps in a projection with the background's
 * depth range, then draws the entries from the last added to the first. The textured flag,
 * gathered as entries are added, decides whether the texture transform has to be set aside
 * meanwhile.
 */
#include "KelD3DBackground.h"

#include <algorithm>
#include <new>

#include "KelD3DRenderer.h"
#include "KelD3DTrace.h"
#include "KelD3DView.h"
#include "KelFaceSet.h"
#include "KelMaterial.h"

KelD3DBackground::KelD3DBackground() = default;

KelD3DBackground::~KelD3DBackground() { reset(0.5f, 2.0f); }

// The strict comparison keeps the depth inverse finite, and a NaN distance also leaves the old
// range in place.
void KelD3DBackground::reset(float nearDistance, float farDistance) {
    if (nearDistance < farDistance) {
        near_ = nearDistance;
        far_ = farDistance;
        inverseDepth_ = 1.0 / (far_ - near_);
    }
    for (Entry& e : entries_) {
        e.faceSet->release();
        if (e.material) e.material->release();
    }
    entries_.clear();
    // The colour and its flag outlive a reset; the textured flag goes because it described the
    // entries just dropped.
    flags_ &= ~kTextured;
}

void KelD3DBackground::setColor(const float* rgb) {
    std::copy(rgb, rgb + 3, color_);
    flags_ |= kColorSet;
}

void KelD3DBackground::setMatrix(const float* matrix) { std::copy(matrix, matrix + 16, matrix_); }

void KelD3DBackground::setAffineMatrix(const float* m) {
    // Widens twelve floats to sixteen by adding the fourth column 0, 0, 0, 1, so the translation
    // lands in elements 12 to 14.
    const float rows[16] = {m[0], m[1], m[2], 0.0f, m[3], m[4], m[5], 0.0f,
                            m[6], m[7], m[8], 0.0f, m[9], m[10], m[11], 1.0f};
    std::copy(rows, rows + 16, matrix_);
}

void KelD3DBackground::addFaceSet(KelFaceSet* faceSet, KelMaterial* material) {
    if (!faceSet) return;
    try {
        // Stored before any reference is taken, so a failed allocation leaves both counts as they
        // were.
        entries_.push_back({faceSet, material});
    } catch (const std::bad_alloc&) {
        warnD3D("Unable to add FaceSet to background!");
        return;
    }
    faceSet->addRef();
    if (material) {
        material->addRef();
        // Read once, here: a texture given to the material later does not set the flag.
        if (material->getTexture()) flags_ |= kTextured;
    }
}

void KelD3DBackground::render(KelView* view) {
    auto* d3d = dynamic_cast<KelD3DView*>(view);
    if (!d3d) return;
    KelD3DRenderer* device = d3d->getDevice();
    if (device) {
        device->setBackgroundColor(color_);
        device->clear(KelD3DRenderer::kClearTarget | KelD3DRenderer::kClearDepth);
    }
    if (entries_.empty()) return;

    // The frame's field of view with the background's own depth range.
    float projection[16];
    std::copy(d3d->getProjection(), d3d->getProjection() + 16, projection);
    // These two elements alone carry the depth range. With near 0.5 and far 2 the inverse is
    // 1/1.5, giving about -1.667 here and -1.333 in element 14.
    projection[10] = float(-(near_ + far_) * inverseDepth_);
    projection[14] = float(-(2.0 * near_ * inverseDepth_ * far_));
    d3d->setBackgroundProjection(projection);
    if (device) {
        device->setProjection(projection);
        device->setDepthTest(false);
    }

    // Sky and ground textures are not moved by the shape's texture transform.
    const KelVertexPipeline& pipeline = d3d->getPipeline();
    const bool textured = flags_ & kTextured;
    const bool wasIdentity = pipeline.isTextureTransformIdentity();
    float saved[6];
    // Copied out, since the pointer leads into the pipeline whose transform is about to be
    // replaced.
    std::copy(pipeline.getTextureTransform(), pipeline.getTextureTransform() + 6, saved);
    if (textured) d3d->setTextureTransform(nullptr);

    // The sky and ground first, then the face images blended by their alpha over them, so
    // that their clear parts show the sky. Nothing here writes depth: the scene is never
    // hidden behind the background.
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
        // Blending is chosen per entry: on for a textured material, off for an untextured or null
        // one.
        if (device) device->setTransparency(e->material && e->material->getTexture());
        d3d->setMaterial(e->material);
        e->faceSet->render(d3d);
    }
    // The entries changed the blending state, so it goes back to what the view's current pass
    // needs.
    if (device) device->setTransparency(d3d->isTransparencyPass());

    // An identity transform is put back as null, as it was cleared above, rather than as six
    // numbers.
    if (textured) d3d->setTextureTransform(wasIdentity ? nullptr : saved);
}
