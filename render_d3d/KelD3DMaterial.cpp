/*
 * Turns a material's colours and texture into four cached pairs of key and state mask, and loads
 * the values a key asks for into the pipeline's material block. Setters for colours, transparency
 * and texture mark the cache stale, and the next query or apply rebuilds it. A new material holds
 * unlit white defaults; the first colour, shininess or transparency setter swaps them for lit ones
 * before storing its own value. Applying reads a table built at compile time and records the
 * diffuse, ambient and unlit colours last loaded, which can differ from the ones that were set.
 */
#include "KelD3DMaterial.h"

#include <array>

#include "KelD3DTexture.h"
#include "KelD3DView.h"
#include "KelMaterialBlock.h"
#include "KelTexture.h"
#include "KelView.h"
#include "KelVertexPipeline.h"

namespace {

// Key bits.
constexpr int kKeyAlpha = 0x1;
constexpr int kKeySpecular = 0x2;
constexpr int kKeyDiffuse = 0x4;
constexpr int kKeyWhiteDiffuse = 0x8;
constexpr int kKeyUnlitEmissive = 0x10;
constexpr int kKeyUnlitWhite = 0x20;
constexpr int kKeyTexture = 0x40;

// State-mask bits.
constexpr int kStateTexturing = 0x1;
constexpr int kStateLighting = 0x2;
constexpr int kStateModulate = 0x4;
constexpr int kStateBlend = 0x20;
constexpr int kStateTextureAlpha = 0x40;
constexpr int kStateBinaryAlpha = 0x80;
// The base of all four masks in rebuildTables, which adds the bits above according to alpha,
// texture and lighting.
constexpr int kStateAlways = 0x118;

// Geometry flags that choose what key 1 loads.
constexpr int kFlagColors = 0x4;
constexpr int kFlagColorsPerCorner = 0x8;
constexpr int kFlagNormalsPerCorner = 0x10;

const float kWhite[3] = {1.0f, 1.0f, 1.0f};

enum class Diffuse : uint8_t { none, material, white, emissiveIfColorMaterial, whiteIfColorMaterial };
enum class Ambient : uint8_t { none, material, grey };
enum class Alpha : uint8_t { none, one, material };
// storedOpaque copies no colour: the red, green and blue left in unlitColor_ by the last unlit
// entry are loaded again, with alpha 1.
enum class Unlit : uint8_t { none, emissive, white, storedOpaque };
// word passes the stored lighting word to the view, off passes -1, and none makes no call, so the
// view keeps its value.
enum class Lighting : uint8_t { none, word, off };

// What one apply entry loads. Entries with an unlit colour load it with the entry's alpha.
struct Entry {
    Diffuse diffuse = Diffuse::none;
    Ambient ambient = Ambient::none;
    bool specular = false;
    Alpha alpha = Alpha::none;
    Unlit unlit = Unlit::none;
    Lighting lighting = Lighting::none;
    bool texture = false;
    // Keys 1 and 65 choose by the geometry flags.
    bool byGeometry = false;
    // No table entry names the same bit in both masks, so the order of the set and clear calls
    // does not change the result. Keep that so when adding entries.
    uint32_t setFlags = 0;
    uint32_t clearFlags = 0;
};

constexpr Entry entry(Diffuse d, Ambient a, bool s, Alpha al, Unlit u, Lighting l, bool t, uint32_t set,
                      uint32_t clear) {
    Entry e;
    e.diffuse = d;
    e.ambient = a;
    e.specular = s;
    e.alpha = al;
    e.unlit = u;
    e.lighting = l;
    e.texture = t;
    e.setFlags = set;
    e.clearFlags = clear;
    return e;
}

constexpr std::array<Entry, 128> makeEntries() {
    using D = Diffuse;
    using A = Ambient;
    using Al = Alpha;
    using U = Unlit;
    using L = Lighting;
    std::array<Entry, 128> t{};
    // Keys outside the lighting model load opaque unlit white and switch the state off.
    for (auto& e : t) e = entry(D::white, A::none, false, Al::one, U::storedOpaque, L::off, false, 0, 0xff);
    // Key 0 loads nothing and leaves the view's flags alone, unlike the other unlisted keys, which
    // keep the fill above.
    t[0] = Entry{};
    // Key 1 has no load of its own; everything comes from the key that keyForGeometry picks.
    t[1] = Entry{};
    t[1].byGeometry = true;
    t[2] = entry(D::none, A::material, true, Al::none, U::none, L::word, false, 2, 0);
    t[3] = entry(D::material, A::material, true, Al::material, U::none, L::word, false, 7, 0);
    t[4] = entry(D::material, A::material, false, Al::none, U::none, L::word, false, 4, 9);
    t[5] = entry(D::material, A::material, false, Al::material, U::none, L::word, false, 5, 8);
    t[6] = entry(D::material, A::material, true, Al::none, U::none, L::word, false, 6, 9);
    t[7] = entry(D::material, A::material, true, Al::material, U::none, L::word, false, 7, 8);
    t[8] = entry(D::white, A::grey, false, Al::one, U::none, L::none, false, 0, 5);
    t[9] = entry(D::white, A::grey, false, Al::material, U::none, L::word, false, 9, 4);
    t[10] = entry(D::white, A::grey, true, Al::one, U::none, L::word, false, 10, 5);
    t[11] = entry(D::white, A::grey, true, Al::material, U::none, L::word, false, 11, 4);
    t[16] = entry(D::emissiveIfColorMaterial, A::none, false, Al::one, U::emissive, L::none, false, 0, 0x31);
    t[17] = entry(D::emissiveIfColorMaterial, A::none, false, Al::material, U::emissive, L::none, false, 0, 0x31);
    t[32] = entry(D::whiteIfColorMaterial, A::none, false, Al::one, U::white, L::none, false, 0x20, 0x11);
    t[33] = entry(D::whiteIfColorMaterial, A::none, false, Al::material, U::white, L::none, false, 0, 0x31);
    t[64] = entry(D::none, A::none, false, Al::none, U::none, L::none, true, 0x40, 0);
    // Key 65 first loads the geometry's plain key, then binds the texture and sets 0x40. None of
    // those plain keys clears 0x40.
    t[65] = t[64];
    t[65].byGeometry = true;
    t[66] = entry(D::none, A::none, true, Al::none, U::none, L::word, true, 0x42, 0);
    t[67] = entry(D::white, A::none, true, Al::material, U::none, L::word, true, 0x4b, 4);
    t[68] = entry(D::material, A::material, false, Al::none, U::none, L::word, true, 0x44, 9);
    t[69] = entry(D::material, A::material, false, Al::material, U::none, L::word, true, 0x45, 8);
    t[70] = entry(D::material, A::material, true, Al::none, U::none, L::word, true, 0x46, 9);
    t[71] = entry(D::material, A::material, true, Al::material, U::none, L::word, true, 0x47, 8);
    t[72] = entry(D::white, A::grey, false, Al::one, U::none, L::none, true, 0x48, 5);
    t[73] = entry(D::white, A::grey, false, Al::material, U::none, L::word, true, 0x49, 4);
    t[74] = entry(D::white, A::grey, true, Al::one, U::none, L::word, true, 0x4a, 5);
    t[75] = entry(D::white, A::grey, true, Al::material, U::none, L::word, true, 0x4b, 4);
    t[80] = entry(D::emissiveIfColorMaterial, A::none, false, Al::one, U::emissive, L::none, true, 0x40, 0x30);
    t[81] = entry(D::emissiveIfColorMaterial, A::none, false, Al::material, U::emissive, L::word, true, 0x41, 0x30);
    t[96] = entry(D::whiteIfColorMaterial, A::none, false, Al::one, U::white, L::none, true, 0x60, 0x11);
    t[97] = entry(D::whiteIfColorMaterial, A::none, false, Al::material, U::white, L::word, true, 0x61, 0x10);
    return t;
}

constexpr std::array<Entry, 128> kEntries = makeEntries();

// The plain key that key 1 stands for with these geometry flags.
int keyForGeometry(int flags) {
    // The tests run in order of precedence: flags 0xC have both colour bits and give 5, 0x8 gives
    // 9, 0x10 gives 17 and 0 gives 33. None of these four keys chooses by geometry again, so
    // applyTo recurses once at the most.
    if (flags & kFlagColors) return 5;
    if (flags & kFlagColorsPerCorner) return 9;
    if (!(flags & kFlagNormalsPerCorner)) return 33;
    return 17;
}

void copy3(float* to, const float* from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

void set3(float* to, float value) { to[0] = to[1] = to[2] = value; }

// No texture, or a texture of another back-end, counts as 0 components, which the tables treat as
// untextured.
int componentsOf(KelTexture* texture) {
    auto* d3d = dynamic_cast<KelD3DTexture*>(texture);
    return d3d ? d3d->getComponents() : 0;
}

bool binaryAlphaOf(KelTexture* texture) {
    auto* d3d = dynamic_cast<KelD3DTexture*>(texture);
    return d3d && d3d->isBinaryAlpha();
}


}  // namespace

KelD3DMaterial::KelD3DMaterial() { resetDefaults(); }

KelD3DMaterial::~KelD3DMaterial() { kelHold(texture_, static_cast<KelTexture*>(nullptr)); }

// The unlit state: white emissive and unlit colour, black diffuse and ambient. The texture goes
// last because setTexture recomputes drawable_ from alpha_, which must be 1 again by then.
void KelD3DMaterial::resetDefaults() {
    set3(emissiveColor_, 1.0f);
    for (float& c : unlitColor_) c = 1.0f;
    alpha_ = 1.0f;
    set3(ambientColor_, 0.0f);
    set3(diffuseColor_, 0.0f);
    set3(appliedAmbient_, 0.0f);
    set3(appliedDiffuse_, 0.0f);
    set3(specularColor_, 0.0f);
    set3(ambientGrey_, 0.0f);
    ambientIntensity_ = 0.2f;
    shininess_ = 0.0f;
    drawable_ = true;
    lightingWord_ = 0;
    unlitDefaults_ = true;
    setTexture(nullptr);
}

// Runs at the start of a setter, since a later call would overwrite the value just stored. Once
// the flag is down it does nothing until resetDefaults raises it again.
void KelD3DMaterial::leaveUnlitDefaults() {
    if (!unlitDefaults_) return;
    unlitDefaults_ = false;
    // The keys depend on it, whichever setter came first (shininess marks nothing itself).
    dirty_ = true;
    set3(diffuseColor_, 0.8f);
    set3(appliedDiffuse_, 0.8f);
    set3(emissiveColor_, 0.0f);
    set3(ambientColor_, 0.016f);
    set3(appliedAmbient_, 0.016f);
}

void KelD3DMaterial::setTexture(KelTexture* texture) {
    // Setting the same texture again costs no rebuild. Null passes on even when no texture is
    // held, which resetDefaults relies on to mark the tables stale.
    if (texture && texture == texture_) return;
    kelHold(texture_, texture);
    dirty_ = true;
    updateDrawable();
}

// Ambient becomes the diffuse colour scaled by value: 0.5 on the lit default diffuse of 0.8 gives
// 0.4, with 0.5 as the grey for white-diffuse keys. The negated test also turns NaN into 0.
void KelD3DMaterial::setAmbientIntensity(float value) {
    leaveUnlitDefaults();
    if (!(value >= 0.0f)) value = 0.0f;
    ambientIntensity_ = value;
    for (int i = 0; i < 3; ++i) ambientColor_[i] = value * diffuseColor_[i];
    set3(ambientGrey_, value);
    dirty_ = true;
}

void KelD3DMaterial::setDiffuseColor(const float* rgb) {
    leaveUnlitDefaults();
    copy3(diffuseColor_, rgb);
    // A negative intensity means setAmbientColor gave the ambient directly, and it is then left
    // alone. Otherwise it follows the diffuse: at 0.2, a diffuse of 1, 0.5, 0 gives an ambient of
    // 0.2, 0.1, 0.
    if (ambientIntensity_ >= 0.0f) {
        for (int i = 0; i < 3; ++i) ambientColor_[i] = ambientIntensity_ * rgb[i];
        set3(ambientGrey_, ambientIntensity_);
    }
    dirty_ = true;
}

void KelD3DMaterial::setSpecularColor(const float* rgb) {
    leaveUnlitDefaults();
    copy3(specularColor_, rgb);
    dirty_ = true;
}

void KelD3DMaterial::setEmissiveColor(const float* rgb) {
    leaveUnlitDefaults();
    copy3(emissiveColor_, rgb);
    dirty_ = true;
}

void KelD3DMaterial::setShininess(float value) {
    leaveUnlitDefaults();
    // Scales to the exponent range of the lighting: 0.25 becomes 32. The tables do not read it, so
    // they stay valid.
    shininess_ = value * 128.0f;
}

void KelD3DMaterial::setTransparency(float value) {
    leaveUnlitDefaults();
    alpha_ = 1.0f - value;
    updateDrawable();
    dirty_ = true;
}

void KelD3DMaterial::setAmbientColor(const float* rgb) {
    leaveUnlitDefaults();
    copy3(ambientColor_, rgb);
    // Cuts the ambient loose from the diffuse until setAmbientIntensity is called. The zero grey
    // below means that white-diffuse keys load a black ambient meanwhile.
    ambientIntensity_ = -1.0f;
    set3(ambientGrey_, 0.0f);
    dirty_ = true;
}

// At alpha 0 the material can still show if its texture brings alpha, which textures of 2 or 4
// components do. The answer is stored, so call this again when either input changes.
void KelD3DMaterial::updateDrawable() {
    int components = componentsOf(texture_);
    drawable_ = alpha_ > 0.0f || components == 2 || components == 4;
}

// Index bit 0 stands for textures in use, bit 1 for geometry with both normals and colours. A lit,
// opaque, non-black material with a 3-component texture gets key 0x5b and mask 0x11b at index 1;
// without a texture it gets 0x17 and 0x11e.
void KelD3DMaterial::rebuildTables() {
    int components = componentsOf(texture_);
    bool binaryAlpha = binaryAlphaOf(texture_);
    bool nonBlack = false;
    if (!unlitDefaults_)
        for (int i = 0; i < 3; ++i) nonBlack = nonBlack || diffuseColor_[i] > 0.0f || specularColor_[i] > 0.0f;

    for (int i = 0; i < 4; ++i) {
        int key = kKeyAlpha | kKeyUnlitEmissive;
        int mask = alpha_ < 1.0f ? kStateAlways | kStateBlend : kStateAlways;
        int t = (i & 1) ? components : 0;
        // Black diffuse and specular give lights nothing to reflect, so such a material goes
        // unlit. With normals and colours both in the geometry, its own black no longer decides.
        bool c = (i & 2) ? !unlitDefaults_ : nonBlack;
        if (!unlitDefaults_ && (t > 2 || c)) {
            mask |= kStateLighting;
            key |= kKeySpecular;
            // Textures of up to 2 components modulate the material's diffuse. Those with more
            // replace it: the key asks for white and the modulate bit stays clear.
            if (t <= 2) {
                mask |= kStateModulate;
                key |= kKeyDiffuse;
            } else {
                key |= kKeyWhiteDiffuse;
            }
        } else {
            if (t < 2) mask |= kStateModulate;
            // The emissive bit is already in the key, so from 2 components on both unlit bits are
            // set: a 2-component texture on the unlit defaults gives 0x71.
            key |= t < 2 ? kKeyUnlitEmissive : kKeyUnlitWhite;
        }
        if (t == 2 || t == 4) {
            mask |= kStateTextureAlpha;
            if (binaryAlpha) mask |= kStateBinaryAlpha;
        }
        if (t > 0) {
            mask |= kStateTexturing;
            key |= kKeyTexture;
        }
        keys_[i] = key;
        stateMasks_[i] = mask;
    }
    dirty_ = false;
}

// Both getters come through here, so neither reads a stale table. Textures on (0) with both flags
// set gives 1 + 2 = 3.
int KelD3DMaterial::situation(uint8_t texturesOff, uint8_t bothFlags) {
    if (dirty_) rebuildTables();
    return (texturesOff == 0 ? 1 : 0) + (bothFlags != 0 ? 2 : 0);
}

int KelD3DMaterial::getKey(uint8_t texturesOff, uint8_t bothFlags) { return keys_[situation(texturesOff, bothFlags)]; }

int KelD3DMaterial::getStateMask(uint8_t texturesOff, uint8_t bothFlags) {
    return stateMasks_[situation(texturesOff, bothFlags)];
}

void KelD3DMaterial::bindTexture(KelView* view) {
    if (texture_) texture_->bind(view);
}

void KelD3DMaterial::apply(KelView* view, int key, int flags) {
    auto* d3d = dynamic_cast<KelD3DView*>(view);
    if (!d3d) return;
    Target target;
    target.pipeline = &d3d->getPipeline();
    target.litColorMaterial = d3d->isLitColorMaterial();
    applyTo(view, target, key, flags);
}

void KelD3DMaterial::applyTo(KelView* view, const Target& target, int key, int flags) {
    if (dirty_) rebuildTables();
    if (key < 0 || key > 127 || !view || !target.pipeline) return;
    const Entry& e = kEntries[size_t(key)];
    // No return follows: after the plain key's load, this entry's own texture and flags are still
    // applied.
    if (e.byGeometry) applyTo(view, target, keyForGeometry(flags), flags);

    KelMaterialBlock& block = target.pipeline->getMaterialBlock();
    const float* diffuse = nullptr;
    switch (e.diffuse) {
        case Diffuse::none: break;
        case Diffuse::material: diffuse = diffuseColor_; break;
        case Diffuse::white: diffuse = kWhite; break;
        case Diffuse::emissiveIfColorMaterial:
            if (target.litColorMaterial) diffuse = emissiveColor_;
            break;
        case Diffuse::whiteIfColorMaterial:
            if (target.litColorMaterial) diffuse = kWhite;
            break;
    }
    // A null source leaves both the block and the recorded colour as the previous key set them.
    if (diffuse) {
        copy3(appliedDiffuse_, diffuse);
        copy3(block.diffuse, diffuse);
    }
    const float* ambient = e.ambient == Ambient::material ? ambientColor_
                           : e.ambient == Ambient::grey   ? ambientGrey_
                                                          : nullptr;
    if (ambient) {
        copy3(appliedAmbient_, ambient);
        copy3(block.ambient, ambient);
    }
    // Emissive travels with specular, so keys without specular, such as 4, leave the block's
    // earlier emissive, shininess and table in place.
    if (e.specular) {
        copy3(block.specular, specularColor_);
        copy3(block.emissive, emissiveColor_);
        block.shininess = shininess_;
        block.specularTable = target.pipeline->getSpecularTable(shininess_);
    }
    // Every entry with an unlit colour names an alpha, so the value stored with that colour below
    // is the same one the block gets.
    float alpha = e.alpha == Alpha::material ? alpha_ : 1.0f;
    if (e.alpha != Alpha::none) block.alpha = alpha;
    if (e.unlit != Unlit::none) {
        if (e.unlit == Unlit::emissive) copy3(unlitColor_, emissiveColor_);
        if (e.unlit == Unlit::white) copy3(unlitColor_, kWhite);
        unlitColor_[3] = alpha;
        for (int i = 0; i < 4; ++i) block.unlitColor[i] = unlitColor_[i];
    }
    if (e.lighting == Lighting::word) view->setLightingValue(lightingWord_);
    if (e.lighting == Lighting::off) view->setLightingValue(-1);
    if (e.texture) bindTexture(view);
    if (e.setFlags) view->setMaterialFlags(e.setFlags);
    if (e.clearFlags) view->clearMaterialFlags(e.clearFlags);
}
