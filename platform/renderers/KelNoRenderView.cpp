/*
 * Keeps the little state a view must answer for when nothing is drawn: the model matrix, a
 * primitive state and the light slots. Both matrix setters write the same model_ array, so the
 * later call wins, while the projection stays the identity the constructor puts there.
 */
#include "KelNoRenderView.h"

#include <cstring>
#include <new>

#include "KelNoRenderMaterial.h"

namespace {
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}  // namespace

KelNoRenderView::KelNoRenderView() {
    std::memcpy(model_, kIdentity, sizeof model_);
    std::memcpy(projection_, kIdentity, sizeof projection_);
}

KelNoRenderView::~KelNoRenderView() = default;

int KelNoRenderView::setViewport(int width, int height, int x, int y) {
    setViewportSize(width, height, x, y);
    return 0;
}

int KelNoRenderView::getInfoStrings(const char** description, const char** name, const char** detail) {
    if (description) *description = "No rendering";
    if (name) *name = "NoRender";
    if (detail) *detail = " ";
    return 0;
}

// Null is refused and leaves the current matrix unchanged; otherwise 16 floats are read.
bool KelNoRenderView::setMatrix(const float* matrix) {
    if (!matrix) return false;
    std::memcpy(model_, matrix, sizeof model_);
    return true;
}

bool KelNoRenderView::setAffineMatrix(const float* matrix) {
    if (!matrix) return false;
    // Translation first, then the 3 x 3 part row by row.
    for (int row = 0; row < 3; ++row) {
        // The input has 12 floats, the first three being the translation, hence the offset of 3.
        // Row 1, column 2 reads matrix[8] and writes model_[6].
        for (int column = 0; column < 3; ++column) model_[row * 4 + column] = matrix[3 + row * 3 + column];
        model_[row * 4 + 3] = 0.0f;
    }
    model_[12] = matrix[0];
    model_[13] = matrix[1];
    model_[14] = matrix[2];
    model_[15] = 1.0f;
    return true;
}

void KelNoRenderView::getTextureSizeLimits(int* minWidth, int* minHeight, int* maxWidth, int* maxHeight) {
    if (minWidth) *minWidth = 2;
    if (minHeight) *minHeight = 2;
    if (maxWidth) *maxWidth = 512;
    if (maxHeight) *maxHeight = 512;
}

// Returns the replaced state, so a caller can put it back later.
uint32_t KelNoRenderView::setPrimitiveState(uint32_t state, const void*) {
    uint32_t old = primitiveState_;
    primitiveState_ = state;
    return old;
}

KelMaterial* KelNoRenderView::createMaterial() { return new (std::nothrow) KelNoRenderMaterial(); }

// Takes the first empty slot and moves no others, so indices already given out stay valid. With
// slots 0 and 2 in use the next light gets 1; with all 100 in use the result is -1.
int KelNoRenderView::addLight(KelLight* light) {
    for (int i = 0; i < kMaxLights; ++i) {
        if (!lights_[i]) {
            lights_[i] = light;
            return i;
        }
    }
    return -1;
}

// An index out of range is ignored, including the -1 of a failed addLight, so removeLight accepts
// that too.
void KelNoRenderView::replaceLight(int index, KelLight* light) {
    if (index >= 0 && index < kMaxLights) lights_[index] = light;
}

void KelNoRenderView::removeLight(int index) { replaceLight(index, nullptr); }
