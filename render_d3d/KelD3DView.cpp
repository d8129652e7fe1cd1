/*
 * Draws the engine's scene through a Direct3D renderer and a vertex pipeline, translating modes,
 * primitive state, fog and matrices into calls on the two. A frame runs from startRender, which
 * applies pending resets, draws the background or clears, and sets up projection, camera and fog,
 * through the draw calls to finishRender, which ends the scene and presents. State is remembered
 * in bit words, and only changed bits are acted on, so these words must match what the device was
 * told. The renderer may be absent, and most methods then do only their bookkeeping.
 */
#include "KelD3DView.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "KelBackground.h"
#include "KelBackgroundData.h"
#include "KelD3DMaterial.h"
#include "KelD3DRenderer.h"
#include "KelD3DTexture.h"
#include "KelD3DTrace.h"
#include "KelFaceSetBase.h"
#include "KelFloatArray.h"
#include "KelFog.h"
#include "KelLineSetBase.h"
#include "KelMaterial.h"
#include "KelPointSet.h"
#include "KelPointSetData.h"
#include "ZsWin32.h"

namespace {

// transparencyState bits.
constexpr uint32_t kMaterialTransparencyOn = 1;
// Selects how setPrimitiveState reads the transparency bits; setModes keeps it opposite to
// kModeMaterialTransparency.
constexpr uint32_t kMaterialTransparencyOff = 2;
constexpr uint32_t kAlphaTestOn = 4;
constexpr uint32_t kTransparencyPass = 8;

// Mode bits.
constexpr uint32_t kModeUnlit = 0x4;
constexpr uint32_t kModeMaterialTransparency = 0x8;
constexpr uint32_t kModeFilter = 0x30;
constexpr uint32_t kModeTexturesOff = 0x80;
constexpr uint32_t kModeWireframe = 0x100;

// The same value as D3DCMP_GREATER: a pixel passes when its alpha is above the reference.
constexpr int kCompareGreater = 5;

// A pixel position that stays an int whatever the projection gave.
int toPixel(float value) {
    // Written as a negated range test so that NaN fails it too and gives 0; converting NaN or an
    // out-of-range float to int is undefined. float(INT_MAX) rounds up to 2147483648, hence the
    // strict comparison.
    if (!(value > float(INT_MIN) && value < float(INT_MAX))) return 0;
    return int(value);
}

}  // namespace

// A failed allocation leaves device_ null instead of throwing, which is why the methods test it
// before use.
KelD3DView::KelD3DView() : device_(new (std::nothrow) KelD3DRenderer(this)), pipeline_(this) {
    // Mode word 0 has material transparency off.
    transparencyState_ = kMaterialTransparencyOff;
    // Primitive state 0 is two-sided and clockwise, and setPrimitiveState acts on changed
    // bits only: the pipeline starts so, or the first face set that is not solid loses its
    // back faces.
    pipeline_.setTwoSided(true);
    pipeline_.setCounterClockwise(false);
}

KelD3DView::~KelD3DView() = default;

bool KelD3DView::deviceReady() const { return device_ && device_->isReady(); }

// Called after init and after a successful resize, since the current device record may then be
// another one. The draw methods compare the cached kind with 2 to decide on vertex fog.
void KelD3DView::refreshFogKind() {
    const KelD3DDeviceRecord* record = device_ ? device_->getCurrentRecord() : nullptr;
    deviceFogKind_ = record ? record->fogMode : 0;
}

// ---- set-up ----

int KelD3DView::init(KelWindowHandle window, int flag, int allowHardware) {
    if (!device_) return KelD3DRenderer::kInitFailed;
    // A view that already has a window gives up its old device before it takes the new one.
    if (window_) device_->releaseDevice();
    window_ = window;
    int result = device_->init(static_cast<HWND>(window), flag, allowHardware != 0);
    // Results above 1 are failures. Clearing window_ makes repaint skip the paint calls and a
    // later init skip the release.
    if (result > 1) {
        window_ = nullptr;
        return result;
    }
    refreshFogKind();
    afterInit();
    return result;
}

// The size is stored even without a ready device, and that case still answers 0; only a failed
// resize gives 1.
int KelD3DView::setViewport(int width, int height, int x, int y) {
    setViewportSize(width, height, x, y);
    if (!deviceReady()) return 0;
    if (!device_->resize(width, height)) return 1;
    refreshFogKind();
    return 0;
}

int KelD3DView::getInfoStrings(const char** description, const char** name, const char** detail) {
    if (device_) device_->getInfoStrings(description, name, detail);
    return 0;
}

bool KelD3DView::repaint() {
    PAINTSTRUCT paint{};
    HWND window = static_cast<HWND>(window_);
    // BeginPaint validates the window's update region; without it Windows would keep sending paint
    // messages.
    if (window) BeginPaint(window, &paint);
    if (device_) device_->present();
    if (window) EndPaint(window, &paint);
    return true;
}

void KelD3DView::realizePalette() {
    if (device_) device_->realizePalette();
}

void KelD3DView::setErrorCallback(KelErrorCallback* callback) {
    errorCallback_ = callback;
    if (device_) device_->setErrorCallback(callback);
}

bool KelD3DView::getCapability(int id) {
    // With a device present, ids 3 to 5 are always granted and 7 is always denied; 1, 2 and 6 are
    // passed on to the device.
    if (!device_ || id < 1 || id > 7) return false;
    switch (id) {
        case 3:
        case 4:
        case 5: return true;
        case 7: return false;
        default: return device_->getCapability(id);
    }
}

void KelD3DView::getTextureSizeLimits(int* minWidth, int* minHeight, int* maxWidth, int* maxHeight) {
    if (device_) {
        device_->getTextureSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
        return;
    }
    if (minWidth) *minWidth = 2;
    if (minHeight) *minHeight = 2;
    if (maxWidth) *maxWidth = 512;
    if (maxHeight) *maxHeight = 512;
}

bool KelD3DView::setDepthTest(bool on) {
    if (device_) device_->setDepthTest(on);
    return true;
}

bool KelD3DView::present() {
    if (device_) device_->present();
    return true;
}

KelMaterial* KelD3DView::createMaterial() { return new (std::nothrow) KelD3DMaterial(); }

// Only a KelD3DMaterial can declare itself not drawable; a material of another class counts as
// visible.
bool KelD3DView::isMaterialVisible() const {
    if (!material_) return false;
    auto* own = dynamic_cast<const KelD3DMaterial*>(material_);
    return !own || own->isDrawable();
}

// ---- matrices ----

bool KelD3DView::setMatrix(const float* matrix) {
    if (matrix) pipeline_.setModelMatrix(matrix);
    return true;
}

bool KelD3DView::setAffineMatrix(const float* a) {
    if (!a) return true;
    // The input holds the translation in a[0..2] and three rows of the linear part in a[3..11].
    // The pipeline takes row-major matrices with the translation last: {5,6,7, 1,0,0, 0,1,0,
    // 0,0,1} becomes an identity whose last row is 5, 6, 7, 1.
    const float m[16] = {a[3], a[4], a[5], 0.0f, a[6], a[7], a[8], 0.0f, a[9], a[10], a[11], 0.0f,
                         a[0], a[1], a[2], 1.0f};
    pipeline_.setModelMatrix(m);
    return true;
}

// Even a null matrix marks the pipeline's matrices stale, so they are worked out again before the
// next use.
void KelD3DView::setViewMatrix(const float* matrix) {
    if (matrix) setCameraMatrix(matrix);
    pipeline_.markMatricesStale();
}

void KelD3DView::adjustViewMatrix(const float* matrix) {
    if (matrix) adjustCameraMatrix(matrix);
    pipeline_.markMatricesStale();
}

const float* KelD3DView::updateProjection() {
    frustum_.update();
    float m[16];
    KelVertexPipeline::makeProjection(frustum_, m);
    pipeline_.setProjection(m);
    // The pointer leads to the pipeline's own projection, since the local array ends with this
    // call.
    return pipeline_.getProjection();
}

void KelD3DView::setRasterPosition(float x, float y) {
    // The matrices of the object now current, not of the one drawn last.
    pipeline_.refreshMatrices();
    const ZptMatrix toClip = pipeline_.getModelView() * ZptMatrix(pipeline_.getProjection());
    const ZptVec3f p = toClip.multVecMatrix(ZptVec3f(x, y, 0.0f));
    const float w = float(getWidth() - 1), h = float(getHeight() - 1);
    // Maps clip coordinates to pixels, with y pointing down. In a view 640 wide w is 639: x = 0
    // gives 319, x = 1 gives 638.5 and so 638, and x = -1 gives -0.5, which truncates to 0.
    rasterX_ = toPixel(w * p[0] * 0.5f + std::floor(w / 2.0f));
    rasterY_ = toPixel(std::floor(h / 2.0f) - h * p[1] * 0.5f);
}

// ---- frames ----

void KelD3DView::startRender() {
    frameStarted_ = true;
    // Forgets the texture of the last frame, so that turning texturing on does not send it again.
    texture_ = nullptr;
    if (device_) device_->beginScene();
    frustum_.update();
    if (device_) device_->setWireframe(wireframe_);
    beginFrame();
    // A change of the material transparency mode is carried out here, between frames. Both alpha
    // features go off, and the remembered bits are cleared with them, so that the next primitive
    // state sees them as changed and sends them again.
    if (transparencyResetPending_) {
        if (device_) device_->setAlphaTest(false);
        transparencyState_ &= ~kAlphaTestOn;
        if (device_) device_->setMaterialTransparency(false);
        transparencyState_ &= ~kMaterialTransparencyOn;
        materialFlags_ = 0;
        primitiveState_ &= ~kTransparencyBits;
        lightingValue_ = 0;
        transparencyResetPending_ = false;
        pipeline_.forgetStipple();
    }
    // The frame's projection first, so that the background takes this frame's field of view.
    float projection[16];
    KelVertexPipeline::makeProjection(frustum_, projection);
    pipeline_.setProjection(projection);
    if (background_) {
        pipeline_.getCullingBox().setExtents(frustum_.getRight(), frustum_.getLeft(), frustum_.getTop(), frustum_.getBottom());
        // The background is drawn with its own camera matrix. The matrices are marked stale before
        // it, so that its camera is used, and again after it, so that the scene does not inherit
        // them.
        pipeline_.setDrawingBackground(true);
        if (auto* data = dynamic_cast<KelBackgroundData*>(background_)) pipeline_.setCameraMatrix(data->getBackgroundMatrix());
        pipeline_.markMatricesStale();
        background_->render(this);
        pipeline_.setDrawingBackground(false);
        pipeline_.markMatricesStale();
    } else if (device_) {
        device_->clear(KelD3DRenderer::kClearTarget | KelD3DRenderer::kClearDepth);
    }
    // The device gets this frame's projection only after the background has been drawn; the
    // camera, depth test and fog of the scene follow for the same reason.
    if (device_) device_->setProjection(projection);
    pipeline_.setCameraMatrix(frustum_.getCameraMatrix());
    if (device_) device_->setDepthTest(true);
    if (fog_) applyFog();
}

bool KelD3DView::finishRender() {
    if (!frameStarted_) {
        warnD3D("FinishRender with no startRender");
        return false;
    }
    // Fog goes off before the scene ends, so the bitmaps drawn afterwards are not fogged. They
    // come after endScene but before present and so still appear in this frame.
    if (fog_) fogOff();
    bool presented = false;
    if (device_) {
        device_->endScene();
        device_->drawBitmaps();
        presented = device_->present();
    }
    frameStarted_ = false;
    return presented;
}

// ---- modes and primitive state ----

void KelD3DView::setTransparencyPass(bool on) {
    if (on == transparencyPass_) return;
    transparencyPass_ = on;
    // Depth writes stop during the pass, so that a transparent surface does not hide another one
    // behind it that is drawn later.
    if (device_) device_->setDepthWrite(!on);
    if (on)
        transparencyState_ |= kTransparencyPass;
    else
        transparencyState_ &= ~kTransparencyPass;
    if (device_) device_->setTransparency(on);
}

bool KelD3DView::setModes(uint32_t value, uint32_t mask) {
    const uint32_t old = modeWord_;
    // Only the bits in the mask are replaced: an old word of 0x104 with value 0x10 and mask 0x30
    // gives 0x114.
    const uint32_t now = (old & ~mask) | (value & mask);
    modeWord_ = now;
    const uint32_t changed = now ^ old;
    if (changed & kModeMaterialTransparency) {
        // The device is not touched here; startRender does the reset. The Off bit changes at once,
        // so setPrimitiveState follows the new rules from its next call.
        transparencyResetPending_ = true;
        if (now & kModeMaterialTransparency)
            transparencyState_ &= ~kMaterialTransparencyOff;
        else
            transparencyState_ |= kMaterialTransparencyOff;
    }
    // Only recorded here; startRender sends it to the device.
    wireframe_ = (now & kModeWireframe) != 0;
    const uint32_t filter = now & kModeFilter;
    // 0x10 and 0x20 choose filters 1 and 2; with both bits set or neither, the view's default
    // applies.
    textureFilter_ = filter == 0x10 ? 1 : filter == 0x20 ? 2 : defaultTextureFilter_;
    const uint8_t texturesOff = (now & kModeTexturesOff) ? 1 : 0;
    // A new filter is sent with the next texture.
    if (changed & kModeFilter) texture_ = nullptr;
    if (texturesOff != texturesOff_) lightingValue_ = 0;
    texturesOff_ = texturesOff;
    pipeline_.setUnlitMode((now & kModeUnlit) != 0);
    return true;
}

// Acts on the bits that differ from the last state and returns the state actually stored, which
// may lack bits the caller asked for.
uint32_t KelD3DView::setPrimitiveState(uint32_t state, const void*) {
    // Background images are blended by their alpha: an alpha test would cut their soft edges.
    if (pipeline_.isDrawingBackground()) state &= ~0xC0u;
    const uint32_t changed = state ^ primitiveState_;
    if (changed == 0) return primitiveState_;
    if (changed & 0x2) pipeline_.setLit((state & 0x2) != 0);
    // Takes both bits: 0x4 without 0x2 leaves it off.
    if (changed & 0x6) litColorMaterial_ = (state & 0x6) == 0x6;
    if ((changed & 0x100) && device_) device_->setFlatShading((state & 0x100) != 0);
    // The sense is inverted: a clear bit means two-sided, which is why the constructor starts the
    // pipeline that way.
    if (changed & 0x8) pipeline_.setTwoSided((state & 0x8) == 0);
    if (changed & 0x10) pipeline_.setCounterClockwise((state & 0x10) != 0);
    // With material transparency, 0x40 asks for an alpha test at 0.5, and 0x20 blends only when
    // 0x40 is not set as well. Without it, 0x80 asks for an alpha test at 0.95 and nothing is
    // blended by material.
    if (!(transparencyState_ & kMaterialTransparencyOff)) {
        if (changed & 0x40) {
            const bool on = (state & 0x40) != 0;
            if (device_) {
                device_->setAlphaTest(on);
                if (on) device_->setAlphaFunc(kCompareGreater, 0.5f);
            }
            transparencyState_ = on ? (transparencyState_ | kAlphaTestOn) : (transparencyState_ & ~kAlphaTestOn);
        }
        // The bit this mode ignores is not stored, so it still counts as changed when the mode
        // switches. A request of 0x40 made without material transparency is stored as 0 and takes
        // effect at the first call after the switch.
        state &= ~0x80u;
        if (changed & 0x60) {
            if ((state & 0x60) == 0x20) {
                if (device_) device_->setMaterialTransparency(true);
                transparencyState_ |= kMaterialTransparencyOn;
            } else if (transparencyState_ & kMaterialTransparencyOn) {
                if (device_) device_->setMaterialTransparency(false);
                transparencyState_ &= ~kMaterialTransparencyOn;
            }
        }
    } else {
        if (changed & 0x80) {
            const bool on = (state & 0x80) != 0;
            if (device_) {
                device_->setAlphaTest(on);
                if (on) device_->setAlphaFunc(kCompareGreater, 0.95f);
            }
            transparencyState_ = on ? (transparencyState_ | kAlphaTestOn) : (transparencyState_ & ~kAlphaTestOn);
        }
        state &= ~0x40u;
    }
    if ((changed & 0x1) && device_) {
        device_->setTexturing((state & 0x1) != 0);
        // Sends the current texture again together with its filter and repeat modes once texturing
        // is back on.
        if ((state & 0x1) && texture_) sendTexture();
    }
    primitiveState_ = state;
    return state;
}

int KelD3DView::resetPrimitiveState(uint32_t state, uint32_t flags) {
    const uint32_t kept = flags & 0x11;
    // The mask keeps 0x100, 0x10, 0x8 and 0x4; lighting (0x2), texturing (0x1) and the
    // transparency bits 0x20, 0x40 and 0x80 are switched off.
    setPrimitiveState(state & 0x11c, &kept);
    float* unlit = pipeline_.getMaterialBlock().unlitColor;
    unlit[0] = unlit[1] = unlit[2] = unlit[3] = 1.0f;
    lightingValue_ = 0;
    texture_ = nullptr;
    materialFlags_ = 0;
    return 0;
}

void KelD3DView::setTexture(KelTexture* texture) {
    texture_ = texture;
    sendTexture();
}

void KelD3DView::sendTexture() {
    if (!device_) return;
    device_->setTextureFilter(textureFilter_);
    // Only this back-end's textures have a registry index to bind; a null or foreign texture
    // leaves the device's binding as it was.
    if (auto* texture = dynamic_cast<KelD3DTexture*>(texture_)) {
        device_->setTextureRepeat(texture->getRepeatS() != 0, texture->getRepeatT() != 0);
        device_->bindTexture(texture->getRegistryIndex());
    }
}

void KelD3DView::setStippleTransparency(KelMaterial* material) {
    if (material) pipeline_.setStippleAlpha(material->getAlpha());
}

float KelD3DView::getCurrentAlpha() {
    // Alpha counts only while bit 0x20 is set; otherwise the object is treated as opaque.
    return (material_ && (primitiveState_ & 0x20)) ? material_->getAlpha() : 1.0f;
}

uint32_t KelD3DView::getDrawMask(uint32_t flags) {
    if (!material_) return primitiveState_;
    // Set only when flag bits 2 and 4 are both present. The material's mask can then only take
    // bits away from the current state, never add to it.
    const uint8_t both = (flags & 6) == 6;
    return uint32_t(material_->getStateMask(texturesOff_, both)) & primitiveState_;
}

// ---- fog ----

void KelD3DView::applyFog() {
    if (!fog_) {
        if (device_) device_->setFogEnable(false);
        return;
    }
    fog_->refresh();
    if (!fog_->isActive()) return;
    const float range = fog_->getRange();
    const int type = fog_->getType();
    pipeline_.setFog(type, range);
    // The negated test also catches NaN, and it keeps the division by range further down from
    // meeting zero.
    if (!(range > 0.0f)) {
        if (device_) device_->setFogEnable(false);
        return;
    }
    if (device_) device_->setFogEnable(true);
    // A fog without a colour keeps the one last used.
    if (const float* color = fog_->getColor()) std::memcpy(fogColor_, color, sizeof fogColor_);
    fogColorPacked_ = KelVertexPipeline::packColor(fogColor_[0], fogColor_[1], fogColor_[2], 1.0f);
    if (!device_) return;
    device_->setFogColor(fogColorPacked_);
    // Type 0 is linear from 0 to range. Type 1 is exponential with density 4 / range: a range of
    // 100 gives 0.04, so at distance 100 a share of e^-4, about 2 percent, of the object's own
    // colour is left.
    if (type == 0) {
        device_->setFogTableMode(D3DFOG_LINEAR);
        device_->setFogStart(0.0f);
        device_->setFogEnd(range);
    } else if (type == 1) {
        device_->setFogTableMode(D3DFOG_EXP);
        device_->setFogDensity(4.0f / range);
    }
}

void KelD3DView::fogOff() {
    if (!fog_ || !fog_->isActive()) return;
    fog_->takeActive();
    if (device_) device_->setFogEnable(false);
}

// ---- lights ----

int KelD3DView::addLight(KelLight* light) {
    if (pipeline_.getActiveLightCount() >= kMaxLights) {
        warnD3D("KelD3DView::addLight : number of active lights exceeds limit");
        return -1;
    }
    // The matrices are brought up to date before the pipeline takes the light. The pipeline's
    // answer is returned as it is; -1 here means that the limit was reached.
    pipeline_.refreshMatrices();
    return pipeline_.addLight(light);
}

void KelD3DView::replaceLight(int index, KelLight* light) {
    if (!pipeline_.replaceLight(index, light)) warnD3D("KelD3DView::replaceLight : invalid lightId");
}

void KelD3DView::removeLight(int index) {
    if (!pipeline_.removeLight(index)) warnD3D("KelD3DView::removeLight : invalid lightId");
}

// ---- drawing ----

void KelD3DView::prepareDraw(uint32_t flags, uint32_t mask) {
    pipeline_.refreshMatrices();
    applyMaterial(flags, mask);
    KelMaterialBlock& block = pipeline_.getMaterialBlock();
    // The table depends on the shininess, so it is looked up only after applyMaterial has run.
    block.specularTable = pipeline_.getSpecularTable(block.shininess);
}

void KelD3DView::drawFaceSet(uint32_t flags, KelFaceSet* faceSet) {
    auto* base = dynamic_cast<KelFaceSetBase*>(faceSet);
    if (!base || !deviceReady()) return;
    // Vertex fog is decided anew for every draw: it needs an active fog and a device of fog kind
    // 2.
    pipeline_.setVertexFog(fog_ && fog_->isActive() && deviceFogKind_ == 2);
    pipeline_.drawFaceSet(flags & 0x3f, base->getMesh());
}

void KelD3DView::drawLineSet(uint32_t flags, KelLineSet* lineSet) {
    auto* base = dynamic_cast<KelLineSetBase*>(lineSet);
    // A line set without coordinates is skipped, while missing colours are allowed and passed on
    // as null.
    if (!base || !deviceReady() || !base->getCoordinates()) return;
    KelColors* colors = base->getColors();
    pipeline_.setVertexFog(fog_ && fog_->isActive() && deviceFogKind_ == 2);
    pipeline_.drawLineSet(flags, base->getPolylines(), base->getColorIndex(), base->getCoordinates()->getData(),
                          colors ? colors->getData() : nullptr);
}

void KelD3DView::drawPointSet(uint32_t, KelPointSet* pointSet) {
    auto* data = dynamic_cast<KelPointSetData*>(pointSet);
    if (!data || !deviceReady()) return;
    pipeline_.setVertexFog(fog_ && fog_->isActive() && deviceFogKind_ == 2);
    pipeline_.drawPointSet(data->getPointCoordinates(), data->getPointCount(), data->getPointColors());
}

void KelD3DView::drawPrimitive(int kind, int count, const KelLitVertex* vertices) {
    if (device_) device_->drawPrimitive(static_cast<D3DPRIMITIVETYPE>(kind), count, vertices);
}

void KelD3DView::setStipplePattern(const uint8_t* pattern) {
    uint32_t rows[32];
    // Reads 128 bytes, four for each of 32 rows, so the pattern must be at least that long and not
    // null. Copying avoids any demand on the alignment of the byte pointer.
    std::memcpy(rows, pattern, sizeof rows);
    if (device_) device_->setStipplePattern(rows);
}
