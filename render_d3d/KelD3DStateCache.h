#pragma once
// The last value sent to the device for each render state the back-end changes. A setter
// sends only a changed value, and optional features only when the current device record
// has them; the cache keeps most values even when nothing was sent, so that the whole
// state can be sent again after the device is rebuilt (applyInitialStates).
#include <cstdint>

#include "ZxDirect3D.h"

struct KelD3DDeviceRecord;

class KelD3DStateCache {
public:
    // The device and record the setters talk to; null device: nothing is sent.
    void attach(IDirect3DDevice2* device, const KelD3DDeviceRecord* record);

    // Identity view and world transforms, then every cached state the record can take.
    void applyInitialStates();

    void setAlphaTest(bool on);
    void setAlphaFunc(int func, float ref);
    void setFogEnable(bool on);
    void setFogColor(uint32_t color);
    void setFogTableMode(int mode);
    void setFogStart(float value);
    void setFogEnd(float value);
    void setFogDensity(float value);
    void setTransparency(bool on);
    void setMaterialTransparency(bool on);
    // Rows of a 32 x 32 pattern; only the low 8 bits of each reach the device.
    void setStipplePattern(const uint32_t* rows);
    void setFlatShading(bool flat);
    void setWireframe(bool on);
    void setTexturing(bool on);
    void setDepthTest(bool on);
    void setDepthWrite(bool on);
    // Stop at the first failing state and answer false.
    bool setTextureRepeat(bool repeatS, bool repeatT);
    bool setTextureFilter(int filter);

    // The alpha reference as a float: also the threshold that packs alpha to 0 or opaque.
    float getAlphaRefValue() const { return alphaRefValue_; }
    bool getAlphaTest() const { return alphaTest_; }
    bool getFogEnable() const { return fogEnable_; }
    bool getTransparency() const { return transparency_; }
    bool getMaterialTransparency() const { return materialTransparency_; }

private:
    HRESULT send(D3DRENDERSTATETYPE state, DWORD value);
    // Traces a failure.
    HRESULT sendChecked(D3DRENDERSTATETYPE state, DWORD value, long line);
    void setTransparencyState(bool on, bool material);

    IDirect3DDevice2* device_ = nullptr;
    const KelD3DDeviceRecord* record_ = nullptr;

    int shadeMode_ = D3DSHADE_GOURAUD;
    int fillMode_ = D3DFILL_SOLID;
    int cullMode_ = D3DCULL_NONE;
    bool depthTest_ = true;
    bool depthWrite_ = true;
    bool dither_ = true;
    bool alphaTest_ = false;
    int alphaFunc_ = D3DCMP_GREATER;
    DWORD alphaRef_ = 32768;
    float alphaRefValue_ = 0.5f;
    int srcBlend_ = D3DBLEND_SRCALPHA;
    int destBlend_ = D3DBLEND_INVSRCALPHA;
    bool fogEnable_ = false;
    uint32_t fogColor_ = 0;
    int fogTableMode_ = D3DFOG_NONE;
    float fogStart_ = 0.0f;
    float fogEnd_ = 1.0f;
    float fogDensity_ = 1.0f;
    bool transparency_ = false;
    bool materialTransparency_ = false;
    bool specular_ = true;
    int textureBlend_ = D3DTBLEND_MODULATE;
    bool perspective_ = true;
    int addressU_ = D3DTADDRESS_WRAP;
    int addressV_ = D3DTADDRESS_WRAP;
    bool wrapU_ = false;
    bool wrapV_ = false;
    int textureMin_ = D3DFILTER_NEAREST;
    int textureMag_ = D3DFILTER_NEAREST;
};
