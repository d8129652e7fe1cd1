/*
 * Keeps track of the current material and turns it, with the draw flags of the geometry, into the
 * primitive-state word. setMaterial only records the choice and empties the loaded bits.
 * applyMaterial then asks the material for its key, has it load what is not loaded yet and hands
 * the state to setPrimitiveState.
 */
#include "KelViewBase.h"

#include "KelDrawFlag.h"
#include "KelMaterial.h"

namespace {
// Material key bits.
constexpr uint32_t kKeyLit = 0x2 | 0x4 | 0x8;
constexpr uint32_t kKeyUnlitEmissive = 0x10;
constexpr uint32_t kKeyUnlitWhite = 0x20;
constexpr uint32_t kKeyTexture = 0x40;
}  // namespace

KelViewBase::~KelViewBase() {
    if (defaultMaterial_) defaultMaterial_->release();
}

void KelViewBase::setMaterial(KelMaterial* material) {
    if (!material) {
        if (!defaultMaterial_) defaultMaterial_ = createMaterial();
        material = defaultMaterial_;
    }
    // Setting the current material again keeps its loaded bits.
    if (material == material_) return;
    material_ = material;
    materialFlags_ = 0;
}

void KelViewBase::applyMaterial(uint32_t flags, uint32_t mask) {
    if (!material_) return;
    uint8_t both =
        (flags & (KelDrawFlag::normals | KelDrawFlag::colors)) == (KelDrawFlag::normals | KelDrawFlag::colors);
    uint32_t key = uint32_t(material_->getKey(texturesOff_, both)) & mask;
    uint32_t stateMask = uint32_t(material_->getStateMask(texturesOff_, both));
    // Every key carries the unlit-emissive bit; it only means that when nothing else
    // says how to colour. Masking first lets line sets fall back to the emissive colour.
    if (key & (kKeyLit | kKeyUnlitWhite)) key &= ~kKeyUnlitEmissive;
    // Only bits absent from materialFlags_ are passed on: key 0x42 with 0x40 loaded gives 0x2. The
    // state below still needs the whole key.
    material_->apply(this, int(key & ~materialFlags_), int(flags));

    uint32_t state = stateMask & (kColorModulation | kTransparencyBits);
    if ((key & kKeyTexture) && (stateMask & kTexturing)) state |= kTexturing;
    if ((key & kKeyLit) && (stateMask & kLighting)) state |= kLighting;
    if (flags & KelDrawFlag::solid) state |= kOneSided;
    if (flags & KelDrawFlag::counterClockwise) state |= kCounterClockwise;
    setPrimitiveState(state, nullptr);
}

void KelViewBase::setViewportSize(int width, int height, int, int) { frustum_.setViewport(width, height); }
