// Device and texture-format enumeration on the default and a configured machine, the
// back-end's device filter and texture-format choice run against them, the call log and
// forced failures of the Direct3D calls.
#include <string>
#include <vector>

#include "ZxDirect3DFixture.h"

namespace {

// Enumeration results are checked in two ways: copied out as they are, and passed through filters
// that choose a device and texture formats the way a renderer would. The callbacks receive their
// collecting object through the context pointer and steer the enumeration with their return value.
// Format descriptions are reduced to bit widths by formatFilter, and choose() then picks list
// positions from those. The remaining tests change the machine through ZxMachine, with device
// lists, texture formats, forced failures or a missing interface, and check what the calls return
// and what the log holds. Such settings have to be made before the call they are meant to affect.
struct SeenDevice {
    GUID guid;
    std::string description;
    std::string name;
    D3DDEVICEDESC hardware;
    D3DDEVICEDESC software;
};

struct Enumeration {
    std::vector<SeenDevice> devices;
    // Number of devices after which to cancel. The default -1 never equals a list size, so the
    // whole list is visited.
    int cancelAfter = -1;
};

HRESULT collectDevice(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* software,
                      LPVOID context) {
    auto* e = static_cast<Enumeration*>(context);
    // Copies everything the pointers lead to, so the entries can be read after the enumeration has
    // returned. The device is stored before the count is compared, so a limit of 2 yields exactly
    // two entries.
    e->devices.push_back(SeenDevice{*guid, description, name, *hardware, *software});
    return static_cast<int>(e->devices.size()) == e->cancelAfter ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

// The back-end's device filter: a hardware device names a colour model in its hardware
// description; RGB with Gouraud colour, the display's depth and some z depth; the last of
// each kind wins; software devices named "MMX..." are passed over.
struct FilterResult {
    // Set when a device of either kind is accepted, while hardwareFound is set for hardware alone.
    // With anyFound true and hardwareFound false, only the software entry is filled.
    bool anyFound = false;
    bool hardwareFound = false;
    SeenDevice hardware{};
    SeenDevice software{};
};

struct FilterContext {
    // DDBD_ bits for the wanted depth; a device passes if it shares at least one bit with the
    // mask.
    DWORD renderDepthMask;
    FilterResult result;
};

HRESULT deviceFilter(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* software,
                     LPVOID context) {
    auto* c = static_cast<FilterContext*>(context);
    // The colour model in the hardware description is the only sign of a hardware device. It also
    // decides which of the two descriptions the checks below read.
    bool isHardware = hardware->dcmColorModel != 0;
    const D3DDEVICEDESC& d = isHardware ? *hardware : *software;
    if (!(d.dwDeviceRenderBitDepth & c->renderDepthMask) || d.dcmColorModel == D3DCOLOR_MONO) return D3DENUMRET_OK;
    if (d.dcmColorModel == D3DCOLOR_RGB && !(d.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB))
        return D3DENUMRET_OK;
    if (d.dwDeviceZBufferBitDepth == 0) return D3DENUMRET_OK;
    SeenDevice seen{*guid, description, name, *hardware, *software};
    if (isHardware) {
        // Overwrites an earlier match, which is how the last hardware device wins.
        c->result.anyFound = c->result.hardwareFound = true;
        c->result.hardware = seen;
    } else if (std::string(name).compare(0, 3, "MMX") != 0) {
        c->result.anyFound = true;
        c->result.software = seen;
    }
    // Never cancels, because a later device may still replace the one held now.
    return D3DENUMRET_OK;
}

// Channel widths in bits. A palettized format keeps all widths at 0, so choose() has to test the
// flag and cannot go by the widths alone.
struct Format {
    bool palettized = false;
    int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
};

// The width of a channel is the number of bits set in its mask: 0x07E0 gives 6.
int bitCount(DWORD mask) { return __builtin_popcount(mask); }

HRESULT formatFilter(DDSURFACEDESC* desc, LPVOID context) {
    auto* list = static_cast<std::vector<Format>*>(context);
    const DDPIXELFORMAT& f = desc->ddpfPixelFormat;
    // Alpha-only formats and palettes that index another palette are left out altogether, so
    // positions in the collected list can differ from positions in the enumeration.
    if (f.dwFlags & (DDPF_PALETTEINDEXEDTO8 | DDPF_ALPHA)) return D3DENUMRET_OK;
    if (f.dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) {
        list->push_back(Format{true});
        return D3DENUMRET_OK;
    }
    // A format that lacks any of the three colour masks cannot be described by channel widths and
    // is skipped.
    if (!f.dwRBitMask || !f.dwGBitMask || !f.dwBBitMask) return D3DENUMRET_OK;
    // The alpha mask counts only when the flags announce alpha pixels; otherwise the format is
    // taken as opaque whatever the mask holds.
    list->push_back(Format{false, bitCount(f.dwRBitMask), bitCount(f.dwGBitMask), bitCount(f.dwBBitMask),
                           (f.dwFlags & DDPF_ALPHAPIXELS) ? bitCount(f.dwRGBAlphaBitMask) : 0});
    return D3DENUMRET_OK;
}

// The back-end's choice of opaque, one-bit-alpha and alpha formats.
struct Choice {
    // Positions in the list given to choose(), with -1 for none.
    int opaque = -1, oneBit = -1, alpha = -1;
};

// Looks for each kind on its own first and then fills the gaps from the others. An empty list
// leaves all three at -1.
Choice choose(const std::vector<Format>& list, bool colourKeyTextures) {
    Choice c;
    // The fewest alpha bits above one win, so 4444 is preferred to 8888. The strict comparison
    // keeps the earlier of two equal formats.
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i].alphaBits > 1 && (c.alpha < 0 || list[i].alphaBits < list[c.alpha].alphaBits)) c.alpha = i;
    for (int i = 0; i < static_cast<int>(list.size()) && c.oneBit < 0; ++i)
        if (list[i].alphaBits == 1) c.oneBit = i;
    // The first opaque format is a fallback. Six green bits end the search at once, while 5, 8 or
    // 3 replace the earlier pick and let it go on. Green widths 8, 5 choose the second; 8, 6, 5
    // also choose the second, because the loop stops there.
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const Format& f = list[i];
        if (f.alphaBits || f.palettized) continue;
        if (c.opaque < 0) {
            c.opaque = i;
            if (f.greenBits == 6) break;
        } else if (f.greenBits == 6) {
            c.opaque = i;
            break;
        } else if (f.greenBits == 5 || f.greenBits == 8 || f.greenBits == 3) {
            c.opaque = i;
        }
    }
    // The order of these three steps matters, since each reads what the one before may have set.
    // With ARGB8888 alone, alpha is 0 from the first loop, oneBit takes 0 from alpha, and opaque
    // then takes 0 from oneBit.
    if (c.oneBit < 0) c.oneBit = (c.opaque >= 0 && colourKeyTextures) ? c.opaque : c.alpha;
    if (c.oneBit >= 0 && c.opaque < 0) c.opaque = c.oneBit;
    if (c.alpha < 0) c.alpha = c.opaque;
    return c;
}

class ZxDirect3DEnumTest : public ZxDirect3DFixture {
protected:
    Enumeration enumerate(int cancelAfter = -1) {
        Enumeration e;
        e.cancelAfter = cancelAfter;
        // DD_OK is expected for a cancelled enumeration too: cancelling is the callback's choice
        // and not an error.
        EXPECT_EQ(mD3D->EnumDevices(&collectDevice, &e), DD_OK);
        return e;
    }
};

TEST_F(ZxDirect3DEnumTest, DefaultMachineOffersOneSoftwareRasterizer) {
    Enumeration e = enumerate();
    ASSERT_EQ(e.devices.size(), 1u);
    const SeenDevice& d = e.devices[0];
    EXPECT_EQ(d.description, "Halvorn Rasterizer");
    EXPECT_EQ(d.name, "Halvorn Rasterizer");
    // A colour model of 0 in the hardware description is what makes deviceFilter treat the device
    // as software and read its other description.
    EXPECT_EQ(d.hardware.dcmColorModel, 0u);
    const D3DDEVICEDESC& s = d.software;
    EXPECT_EQ(s.dcmColorModel, D3DCOLOR_RGB);
    EXPECT_EQ(s.dwDeviceRenderBitDepth, DDBD_8 | DDBD_16 | DDBD_24 | DDBD_32);
    EXPECT_EQ(s.dwDeviceZBufferBitDepth, DDBD_32);
    // Compared for equality, so an extra capability fails as well as a missing one. The checks
    // with & below only ask for, or rule out, single bits.
    EXPECT_EQ(s.dpcTriCaps.dwShadeCaps,
              D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD);
    EXPECT_TRUE(s.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX);
    EXPECT_FALSE(s.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE);
    EXPECT_EQ(s.dpcTriCaps.dwTextureCaps, D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PERSPECTIVE);
    EXPECT_EQ(s.dpcTriCaps.dwTextureBlendCaps, D3DPTBLENDCAPS_DECAL | D3DPTBLENDCAPS_MODULATE |
                                                   D3DPTBLENDCAPS_DECALALPHA | D3DPTBLENDCAPS_MODULATEALPHA);
    EXPECT_TRUE(s.dpcTriCaps.dwSrcBlendCaps & D3DPBLENDCAPS_SRCALPHA);
    EXPECT_TRUE(s.dpcTriCaps.dwDestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
    // All eight compare functions, one bit each from NEVER to ALWAYS.
    EXPECT_EQ(s.dpcTriCaps.dwZCmpCaps, 0xFFu);
    EXPECT_EQ(s.dpcTriCaps.dwAlphaCmpCaps, 0xFFu);
    EXPECT_TRUE(s.dwDevCaps & D3DDEVCAPS_TEXTURESYSTEMMEMORY);
    EXPECT_EQ(s.dwMinTextureWidth, 1u);
    EXPECT_EQ(s.dwMaxTextureWidth, 2048u);
    EXPECT_EQ(s.dwMaxTextureHeight, 2048u);
}

TEST_F(ZxDirect3DEnumTest, ConfiguredListWithHardwareEntryAndCancel) {
    ZxDeviceEntry hardware{};
    hardware.guid = IID_IDirect3DHALDevice;
    hardware.description = "Test accelerator";
    hardware.name = "Test HAL";
    // Starts from the software description of a fresh entry; the lines below then set the size and
    // the fields that deviceFilter reads.
    hardware.hardware = ZxDeviceEntry{}.software;
    hardware.hardware.dwSize = sizeof(D3DDEVICEDESC);
    hardware.hardware.dcmColorModel = D3DCOLOR_RGB;
    hardware.hardware.dpcTriCaps.dwShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB;
    // Leaves out DDBD_8 on purpose, so that the 8-bit filter at the end has to turn this device
    // down.
    hardware.hardware.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    hardware.hardware.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_32;
    ZxDeviceEntry mmx{};
    mmx.guid = GUID{0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    mmx.description = "MMX emulation";
    mmx.name = "MMX Emulation";
    mmx.software.dcmColorModel = D3DCOLOR_RGB;
    mmx.software.dpcTriCaps.dwShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB;
    mmx.software.dwDeviceRenderBitDepth = DDBD_32;
    mmx.software.dwDeviceZBufferBitDepth = DDBD_32;

    // The default software device stays, as the last entry.
    Enumeration defaults = enumerate();
    ASSERT_EQ(defaults.devices.size(), 1u);
    // Rebuilt from what was enumerated, which must happen before setDevices replaces the list it
    // came from.
    ZxDeviceEntry software{defaults.devices[0].guid, defaults.devices[0].description, defaults.devices[0].name,
                           defaults.devices[0].hardware, defaults.devices[0].software};
    ZxMachine::setDevices({hardware, mmx, software});

    Enumeration all = enumerate();
    ASSERT_EQ(all.devices.size(), 3u);
    EXPECT_EQ(all.devices[0].description, "Test accelerator");
    EXPECT_TRUE(all.devices[0].guid == IID_IDirect3DHALDevice);
    EXPECT_EQ(all.devices[1].name, "MMX Emulation");

    // Three devices are configured, so a list of two shows that the callback's cancel was obeyed
    // straight after the second.
    Enumeration stopped = enumerate(2);
    EXPECT_EQ(stopped.devices.size(), 2u) << "D3DENUMRET_CANCEL stops the enumeration";

    // For 32 bits the accelerator passes as hardware, and of the two software devices only the
    // rasterizer is kept.
    FilterContext filter{DDBD_32, {}};
    ASSERT_EQ(mD3D->EnumDevices(&deviceFilter, &filter), DD_OK);
    EXPECT_TRUE(filter.result.hardwareFound);
    EXPECT_EQ(filter.result.hardware.description, "Test accelerator");
    EXPECT_EQ(filter.result.software.name, "Halvorn Rasterizer") << "MMX devices are passed over";

    // Neither the accelerator (16 and 32) nor the MMX entry (32) offers 8 bits. Only the
    // rasterizer passes, so a device is found but no hardware.
    FilterContext eightBit{DDBD_8, {}};
    ASSERT_EQ(mD3D->EnumDevices(&deviceFilter, &eightBit), DD_OK);
    EXPECT_FALSE(eightBit.result.hardwareFound) << "the accelerator does not render 8-bit";
    EXPECT_TRUE(eightBit.result.anyFound);
}

TEST_F(ZxDirect3DEnumTest, BackEndPicksSoftwareDeviceAndEightBitFormatsOnDefaultMachine) {
    for (DWORD depth : {DDBD_8, DDBD_16, DDBD_24, DDBD_32}) {
        FilterContext filter{depth, {}};
        ASSERT_EQ(mD3D->EnumDevices(&deviceFilter, &filter), DD_OK);
        EXPECT_TRUE(filter.result.anyFound) << depth;
        EXPECT_FALSE(filter.result.hardwareFound) << depth;
        EXPECT_EQ(filter.result.software.name, "Halvorn Rasterizer") << depth;
    }

    makeDevice();
    std::vector<Format> formats;
    ASSERT_EQ(mDevice->EnumTextureFormats(&formatFilter, &formats), DD_OK);
    // The positions checked below depend on this order: the opaque format first, the one with
    // alpha second.
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].alphaBits, 0);
    EXPECT_EQ(formats[0].greenBits, 8);
    EXPECT_EQ(formats[1].alphaBits, 8);
    // No colour-keyed textures on this device (no TRANSPARENCY cap).
    Choice c = choose(formats, false);
    EXPECT_EQ(c.opaque, 0) << "opaque XRGB8888";
    EXPECT_EQ(c.alpha, 1) << "ARGB8888 for alpha";
    // No format has exactly one alpha bit and colour keying is off, so the choice falls back to
    // the alpha format at position 1.
    EXPECT_EQ(c.oneBit, 1) << "ARGB8888 for one-bit alpha";
}

HRESULT countFormats(DDSURFACEDESC*, LPVOID context) {
    auto* n = static_cast<int*>(context);
    // Counts first and cancels on the second call, so a third call would show as a count of 3.
    return ++*n == 2 ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

TEST_F(ZxDirect3DEnumTest, ConfiguredTextureFormatsAndCancel) {
    makeDevice();
    DDSURFACEDESC f565{};
    f565.dwSize = sizeof f565;
    f565.dwFlags = DDSD_PIXELFORMAT;
    f565.ddpfPixelFormat = rgbFormat(16, 0xF800, 0x07E0, 0x001F);
    // Copies the size and flags of the first description; only the pixel format is replaced.
    DDSURFACEDESC f1555 = f565;
    f1555.ddpfPixelFormat = rgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
    DDSURFACEDESC f4444 = f565;
    f4444.ddpfPixelFormat = rgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    // Set after the device was created, so the existing device has to report the new list. The
    // 1555 format comes first, which means the opaque choice must pass over it to reach 565.
    ZxMachine::setTextureFormats({f1555, f565, f4444});

    std::vector<Format> formats;
    ASSERT_EQ(mDevice->EnumTextureFormats(&formatFilter, &formats), DD_OK);
    ASSERT_EQ(formats.size(), 3u);
    // Alpha widths in list order are 1, 0 and 4, so each kind finds its own format and no fallback
    // is used.
    Choice c = choose(formats, false);
    EXPECT_EQ(c.opaque, 1);
    EXPECT_EQ(c.oneBit, 0);
    EXPECT_EQ(c.alpha, 2);

    int seen = 0;
    ASSERT_EQ(mDevice->EnumTextureFormats(&countFormats, &seen), DD_OK);
    EXPECT_EQ(seen, 2);
}

TEST_F(ZxDirect3DEnumTest, ForcedFailuresReachEveryCreationAndEnumeration) {
    const struct {
        // The name both selects the call to fail and is compared with the log entry, so it has to
        // match the logged spelling exactly.
        const char* call;
        std::function<HRESULT()> run;
    } cases[] = {
        {"EnumDevices", [&] { Enumeration e; return mD3D->EnumDevices(&collectDevice, &e); }},
        {"CreateViewport",
         [&] {
             IDirect3DViewport2* v = nullptr;
             HRESULT r = mD3D->CreateViewport(&v, nullptr);
             // Each entry runs again after its failure and then succeeds, so whatever it created
             // is released here. After the forced failure the pointer is expected to be null.
             if (v) v->Release();
             return r;
         }},
        {"CreateMaterial",
         [&] {
             IDirect3DMaterial2* m = nullptr;
             HRESULT r = mD3D->CreateMaterial(&m, nullptr);
             if (m) m->Release();
             return r;
         }},
        {"CreateDevice",
         [&] {
             IDirect3DDevice2* d = nullptr;
             HRESULT r = mD3D->CreateDevice(IID_IDirect3DRGBDevice, mTarget, &d);
             if (d) d->Release();
             return r;
         }},
        {"EnumTextureFormats", [&] { std::vector<Format> f; return mDevice->EnumTextureFormats(&formatFilter, &f); }},
        {"BeginScene", [&] { return mDevice->BeginScene(); }},
        {"SetRenderState", [&] { return mDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 1); }},
        {"Clear", [&] { clearAll(); return DD_OK; }},
    };
    // The lambdas read mDevice when they run, not when the table is built, so creating the device
    // here is early enough. It has to come before any failure is forced.
    makeDevice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ZxMachine::clearLog();
        ZxMachine::forceFailure(ZxForcedFailure{c.call, 0, 0, 1, DDERR_OUTOFMEMORY});
        // The table's Clear entry goes through clearAll and returns DD_OK whatever happens, so the
        // failing call is made directly to see its result.
        if (std::string(c.call) == "Clear") {
            D3DRECT all{0, 0, 8, 8};
            EXPECT_EQ(mViewport->Clear(1, &all, D3DCLEAR_TARGET), DDERR_OUTOFMEMORY);
        } else {
            EXPECT_EQ(c.run(), DDERR_OUTOFMEMORY);
        }
        // Fetched before the second run, so the last entry is the failed call. This also shows
        // that failed calls are logged.
        auto log = ZxMachine::callLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().call, c.call);
        EXPECT_EQ(log.back().result, DDERR_OUTOFMEMORY);
        // For BeginScene this run really opens the scene. It can only succeed if the forced
        // failure did not already open it, and the SetRenderState and Clear entries then run
        // inside that scene.
        EXPECT_EQ(c.run(), DD_OK) << "only the one call fails";
    }
    // Closes the scene that the second BeginScene run opened.
    EXPECT_EQ(mDevice->EndScene(), DD_OK);
}

TEST_F(ZxDirect3DEnumTest, CallLogRecordsStatesDrawsAndSceneBrackets) {
    makeDevice();
    // Drops the calls made while the device was set up, so the expected list starts at BeginScene.
    ZxMachine::clearLog();
    D3DMATRIX m = identity();
    D3DTLVERTEX tri[3] = {tl(1, 1, 0.5f, 0xFFFFFFFF), tl(9, 1, 0.5f, 0xFFFFFFFF), tl(1, 9, 0.5f, 0xFFFFFFFF)};
    ASSERT_EQ(mDevice->BeginScene(), DD_OK);
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(mDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &m), DD_OK);
    ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, tri, 3, D3DDP_WAIT), DD_OK);
    ASSERT_EQ(mDevice->EndScene(), DD_OK);
    std::vector<std::string> seen;
    // Keeps entries whose object name begins with "Device#", as rfind with position 0 matches only
    // at the start. Calls logged for other objects would break the exact comparison.
    for (const ZxLoggedCall& c : ZxMachine::callLog())
        if (c.object.rfind("Device#", 0) == 0) seen.push_back(c.call + " " + c.arguments);
    // The log holds numeric values: state 22 is the cull mode, value 1 is no culling, transform 2
    // is the view and primitive type 4 is a triangle list. The trailing space after the scene
    // calls is the separator before empty arguments.
    EXPECT_EQ(seen, (std::vector<std::string>{"BeginScene ", "SetRenderState state=22 value=1", "SetTransform which=2",
                                              "DrawPrimitive type=4 count=3", "EndScene "}));
}

TEST_F(ZxDirect3DEnumTest, DirectX3MachineHasNoDirect3D2) {
    // Switched after the fixture has obtained its own interface, so the refusal has to come from a
    // new query on the existing object.
    ZxMachine::setDirectX3(true);
    IDirect3D2* d3d = nullptr;
    EXPECT_EQ(mDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID*>(&d3d)), E_NOINTERFACE);
    EXPECT_EQ(d3d, nullptr);
}

TEST_F(ZxDirect3DEnumTest, DeviceNeedsA3DSurfaceOfARenderedDepthAndA32BitZBuffer) {
    DDPIXELFORMAT xrgb = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface* plain = makeSurface(mDraw, 16, 16, DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN, &xrgb);
    IDirect3DDevice2* d = nullptr;
    // The surface has a good format but no DDSCAPS_3DDEVICE, which is the one difference from the
    // target created next.
    EXPECT_EQ(mD3D->CreateDevice(IID_IDirect3DRGBDevice, plain, &d), DDERR_INVALIDCAPS);
    IDirectDrawSurface* target =
        makeSurface(mDraw, 16, 16, DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, &xrgb);
    // The surface is suitable now, but the default machine lists only the software rasterizer, so
    // the HAL identifier names no device.
    EXPECT_EQ(mD3D->CreateDevice(IID_IDirect3DHALDevice, target, &d), D3DERR_INVALID_DEVICE);
    DDSURFACEDESC z{};
    z.dwSize = sizeof z;
    z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    z.dwWidth = 16;
    z.dwHeight = 16;
    z.dwZBufferBitDepth = 16;
    z.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_ZBUFFER;
    IDirectDrawSurface* z16 = nullptr;
    ASSERT_EQ(mDraw->CreateSurface(&z, &z16, nullptr), DD_OK);
    ASSERT_EQ(target->AddAttachedSurface(z16), DD_OK);
    EXPECT_EQ(mD3D->CreateDevice(IID_IDirect3DRGBDevice, target, &d), DDERR_INVALIDPIXELFORMAT);
    // Detaching the 16-bit z-buffer is the only change before the next attempt, so its success
    // shows that the buffer caused the refusal.
    ASSERT_EQ(target->DeleteAttachedSurface(0, z16), DD_OK);
    EXPECT_EQ(mD3D->CreateDevice(IID_IDirect3DRGBDevice, target, &d), DD_OK) << "no z-buffer: draws without depth";
    // The three surfaces and the new device make four, and the fixture's own objects must bring
    // the count above that.
    EXPECT_GT(ZxMachine::liveObjects(), 4);
    // The creation was checked with EXPECT, so the test gets here even if it failed and left the
    // pointer null. The device is released before the surface it draws into.
    if (d) d->Release();
    for (IUnknown* o : {static_cast<IUnknown*>(plain), static_cast<IUnknown*>(target), static_cast<IUnknown*>(z16)})
        o->Release();
}

} // namespace
