/*
 * Remembers the render states last requested and sends a state mostly when its value changes,
 * which saves redundant device calls. attach supplies the device and its capability record, and
 * applyInitialStates then replays the cached values, so settings made earlier carry over to a new
 * device. Many setters store the value even if the device refuses it or lacks the feature; the
 * texture address and filter setters store only what was accepted. Several setters ignore calls
 * until a record is attached.
 */
#include "KelD3DStateCache.h"

#include <bit>

#include "KelD3DDeviceRecord.h"
#include "KelD3DTrace.h"

namespace {

constexpr const char* kModule = "KelD3DRenderer";

// Equal values and NaN are no change.
bool differs(float value, float cached) { return value < cached || value > cached; }

// Fog states take a float's bit pattern in a DWORD, not a converted integer: 1.0f is passed as
// 0x3F800000.
DWORD floatBits(float value) { return std::bit_cast<DWORD>(value); }

// ref x 65536 truncated, held inside the state's range.
DWORD fixedRef(float ref) {
    // A reference of 0.5 becomes 32768. The negated comparison sends NaN to zero along with
    // negatives, and the upper bound avoids an undefined conversion of a value too large for a
    // DWORD.
    double fixed = static_cast<double>(ref) * 65536.0;
    if (!(fixed > 0.0)) return 0;
    if (fixed >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<DWORD>(fixed);
}

}  // namespace

// Only stores the pointers and sends nothing, so applyInitialStates must follow for the device to
// match the cache. No reference is taken here, so both objects must stay alive while attached.
void KelD3DStateCache::attach(IDirect3DDevice2* device, const KelD3DDeviceRecord* record) {
    device_ = device;
    record_ = record;
}

HRESULT KelD3DStateCache::send(D3DRENDERSTATETYPE state, DWORD value) {
    if (!device_) return E_FAIL;
    return device_->SetRenderState(state, value);
}

// The caller passes its own line number, so that the trace points at the setter and not at this
// helper.
HRESULT KelD3DStateCache::sendChecked(D3DRENDERSTATETYPE state, DWORD value, long line) {
    HRESULT hr = send(state, value);
    if (FAILED(hr)) traceD3DFailure(hr, kModule, line);
    return hr;
}

// Sends without comparing, because the cache says nothing about what a newly attached device
// currently holds.
void KelD3DStateCache::applyInitialStates() {
    if (!device_ || !record_) return;
    D3DMATRIX identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device_->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity);
    device_->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);

    send(D3DRENDERSTATE_SHADEMODE, shadeMode_);
    send(D3DRENDERSTATE_FILLMODE, fillMode_);
    send(D3DRENDERSTATE_CULLMODE, cullMode_);
    send(D3DRENDERSTATE_ZENABLE, depthTest_);
    send(D3DRENDERSTATE_ZWRITEENABLE, depthWrite_);
    send(D3DRENDERSTATE_DITHERENABLE, dither_);
    send(D3DRENDERSTATE_ALPHATESTENABLE, alphaTest_);
    send(D3DRENDERSTATE_ALPHAFUNC, alphaFunc_);
    send(D3DRENDERSTATE_ALPHAREF, alphaRef_);
    // Comes from the device record and has no cached member, since it follows from how the
    // textures are packed.
    send(D3DRENDERSTATE_COLORKEYENABLE, record_->colourKeyTextures);
    send(D3DRENDERSTATE_SPECULARENABLE, specular_);
    send(D3DRENDERSTATE_SRCBLEND, srcBlend_);
    send(D3DRENDERSTATE_DESTBLEND, destBlend_);

    // Mode 0 sends no fog state at all. Start, end and density belong to table fog and go out only
    // in mode 1.
    if (record_->fogMode != 0) {
        send(D3DRENDERSTATE_FOGENABLE, fogEnable_);
        send(D3DRENDERSTATE_FOGCOLOR, fogColor_);
        send(D3DRENDERSTATE_FOGTABLEMODE, fogTableMode_);
        if (record_->fogMode == 1) {
            send(D3DRENDERSTATE_FOGTABLESTART, floatBits(fogStart_));
            send(D3DRENDERSTATE_FOGTABLEEND, floatBits(fogEnd_));
            send(D3DRENDERSTATE_FOGTABLEDENSITY, floatBits(fogDensity_));
        }
    }

    send(record_->transparencyState, transparency_);
    if (record_->materialTransparencyState != record_->transparencyState)
        send(record_->materialTransparencyState, materialTransparency_);

    send(D3DRENDERSTATE_TEXTUREMAPBLEND, textureBlend_);
    send(D3DRENDERSTATE_TEXTUREPERSPECTIVE, perspective_);
    send(D3DRENDERSTATE_TEXTUREADDRESSU, addressU_);
    send(D3DRENDERSTATE_TEXTUREADDRESSV, addressV_);
    send(D3DRENDERSTATE_WRAPU, wrapU_);
    send(D3DRENDERSTATE_WRAPV, wrapV_);
    send(D3DRENDERSTATE_TEXTUREMIN, textureMin_);
    send(D3DRENDERSTATE_TEXTUREMAG, textureMag_);
}

void KelD3DStateCache::setAlphaTest(bool on) {
    if (!record_) return;
    // Without device support the value is only remembered; packTexel then applies the alpha
    // threshold itself.
    if (record_->alphaTest && on != alphaTest_) send(D3DRENDERSTATE_ALPHATESTENABLE, on);
    alphaTest_ = on;
}

void KelD3DStateCache::setAlphaFunc(int func, float ref) {
    if (!record_) return;
    // Change is judged on the float, before conversion, so two references that truncate to the
    // same fixed value still cause a send.
    const bool refChanged = differs(ref, alphaRefValue_);
    const DWORD fixed = fixedRef(ref);
    if (record_->alphaTest) {
        if (func != alphaFunc_) send(D3DRENDERSTATE_ALPHAFUNC, static_cast<DWORD>(func));
        if (refChanged) send(D3DRENDERSTATE_ALPHAREF, fixed);
    }
    alphaFunc_ = func;
    // A NaN is never taken: it would make every later reference look unchanged.
    if (refChanged) {
        alphaRefValue_ = ref;
        alphaRef_ = fixed;
    }
}

// The enable state is sent only on a change, but in mode 2 each call that turns fog on also
// switches the table off.
void KelD3DStateCache::setFogEnable(bool on) {
    if (!record_) return;
    if (record_->fogMode != 0 && on != fogEnable_) send(D3DRENDERSTATE_FOGENABLE, on);
    fogEnable_ = on;
    // Vertex fog works only with the table off, whatever was set before.
    if (on && record_->fogMode == 2) {
        send(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
        fogTableMode_ = D3DFOG_NONE;
    }
}

void KelD3DStateCache::setFogColor(uint32_t color) {
    if (!record_) return;
    if (record_->fogMode != 0 && color != fogColor_) send(D3DRENDERSTATE_FOGCOLOR, color);
    fogColor_ = color;
}

void KelD3DStateCache::setFogTableMode(int mode) {
    // Outside table fog the request is dropped, not cached, so the table mode that setFogEnable
    // turned off for vertex fog cannot come back this way.
    if (!record_ || record_->fogMode != 1 || mode == fogTableMode_) return;
    send(D3DRENDERSTATE_FOGTABLEMODE, static_cast<DWORD>(mode));
    fogTableMode_ = mode;
}

// The value is remembered in every fog mode but sent only for table fog. A NaN counts as no change
// and is dropped.
void KelD3DStateCache::setFogStart(float value) {
    if (!record_ || !differs(value, fogStart_)) return;
    if (record_->fogMode == 1) send(D3DRENDERSTATE_FOGTABLESTART, floatBits(value));
    fogStart_ = value;
}

void KelD3DStateCache::setFogEnd(float value) {
    if (!record_ || !differs(value, fogEnd_)) return;
    if (record_->fogMode == 1) send(D3DRENDERSTATE_FOGTABLEEND, floatBits(value));
    fogEnd_ = value;
}

void KelD3DStateCache::setFogDensity(float value) {
    if (!record_ || !differs(value, fogDensity_)) return;
    if (record_->fogMode == 1) send(D3DRENDERSTATE_FOGTABLEDENSITY, floatBits(value));
    fogDensity_ = value;
}

void KelD3DStateCache::setTransparencyState(bool on, bool material) {
    if (!record_ || !record_->transparencySupported) return;
    const DWORD state = material ? record_->materialTransparencyState : record_->transparencyState;
    // A reference, so that the assignment below updates the chosen member and not a local copy.
    bool& cached = material ? materialTransparency_ : transparency_;
    if (on != cached) send(state, on);
    cached = on;
    // One state serving both: the other cached value is the same device state.
    if (record_->transparencyState == record_->materialTransparencyState) transparency_ = materialTransparency_ = on;
}

void KelD3DStateCache::setTransparency(bool on) { setTransparencyState(on, false); }

void KelD3DStateCache::setMaterialTransparency(bool on) { setTransparencyState(on, true); }

// Needs 32 readable rows and does nothing unless one of the two transparency states is stippling.
// The pattern is not cached, so applyInitialStates cannot replay it and it must be set again on a
// new device.
void KelD3DStateCache::setStipplePattern(const uint32_t* rows) {
    if (!record_ || !rows) return;
    if (record_->transparencyState != D3DRENDERSTATE_STIPPLEENABLE &&
        record_->materialTransparencyState != D3DRENDERSTATE_STIPPLEENABLE)
        return;
    // Only the low eight bits of each row are used: 0x1234 is sent as 0x34. Row i goes to the i-th
    // of 32 consecutive state numbers.
    for (DWORD i = 0; i < 32; ++i) send(D3DRENDERSTATE_STIPPLEPATTERN00 + i, rows[i] & 0xFFu);
}

// Works without a record: with no device the send fails, but the mode is cached for
// applyInitialStates.
void KelD3DStateCache::setFlatShading(bool flat) {
    const int mode = flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD;
    if (mode == shadeMode_) return;
    send(D3DRENDERSTATE_SHADEMODE, static_cast<DWORD>(mode));
    shadeMode_ = mode;
}

void KelD3DStateCache::setWireframe(bool on) {
    const int mode = on ? D3DFILL_WIREFRAME : D3DFILL_SOLID;
    if (mode == fillMode_) return;
    send(D3DRENDERSTATE_FILLMODE, static_cast<DWORD>(mode));
    fillMode_ = mode;
}

// The bound handle is not cached here, so turning texturing off sends the null handle each time.
void KelD3DStateCache::setTexturing(bool on) {
    // Turning texturing on is a texture bind.
    if (!on) send(D3DRENDERSTATE_TEXTUREHANDLE, 0);
}

void KelD3DStateCache::setDepthTest(bool on) {
    if (on != depthTest_) sendChecked(D3DRENDERSTATE_ZENABLE, on, __LINE__);
    depthTest_ = on;
    // Depth writes follow the depth test, so a caller that wants testing without writes must call
    // setDepthWrite(false) afterwards.
    setDepthWrite(on);
}

void KelD3DStateCache::setDepthWrite(bool on) {
    if (on != depthWrite_) sendChecked(D3DRENDERSTATE_ZWRITEENABLE, on, __LINE__);
    depthWrite_ = on;
}

// Sends without comparing and stops at the first failure. If the S axis fails, the T axis is left
// untouched.
bool KelD3DStateCache::setTextureRepeat(bool repeatS, bool repeatT) {
    struct Axis {
        bool repeat;
        D3DRENDERSTATETYPE address, wrap;
        // The caches are held by reference, so writes reach the members even though the loop
        // copies each Axis.
        int& addressCache;
        bool& wrapCache;
    };
    for (Axis axis : {Axis{repeatS, D3DRENDERSTATE_TEXTUREADDRESSU, D3DRENDERSTATE_WRAPU, addressU_, wrapU_},
                      Axis{repeatT, D3DRENDERSTATE_TEXTUREADDRESSV, D3DRENDERSTATE_WRAPV, addressV_, wrapV_}}) {
        const int address = axis.repeat ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        if (FAILED(sendChecked(axis.address, static_cast<DWORD>(address), __LINE__))) return false;
        axis.addressCache = address;
        // WRAPU and WRAPV select cylindrical interpolation, which is separate from tiling. It is
        // switched off so that coordinates beyond 1 repeat the texture and do not take the short
        // way round.
        if (axis.repeat) {
            if (FAILED(sendChecked(axis.wrap, FALSE, __LINE__))) return false;
            axis.wrapCache = false;
        }
    }
    return true;
}

// Each cache is updated straight after its own send, so if magnification fails, the accepted
// minification filter is still recorded.
bool KelD3DStateCache::setTextureFilter(int filter) {
    if (FAILED(sendChecked(D3DRENDERSTATE_TEXTUREMIN, static_cast<DWORD>(filter), __LINE__))) return false;
    textureMin_ = filter;
    if (FAILED(sendChecked(D3DRENDERSTATE_TEXTUREMAG, static_cast<DWORD>(filter), __LINE__))) return false;
    textureMag_ = filter;
    return true;
}
