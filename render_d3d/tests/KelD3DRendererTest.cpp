// The device layer on the fake machine: set-up and its failures, device choice, display
// depths, resizing under a video-memory budget, layout, frames and surface loss.
#include <functional>

#include "KelD3DFixture.h"
#include "ZsWin32.h"

namespace {

using KelD3DRendererTest = KelD3DFixture;

// A null surface or a failed GetSurfaceDesc gives 0, so a missing back buffer shows up as a width
// mismatch in the test instead of a crash. DirectDraw checks dwSize, which is why it is filled in
// before the call.
DWORD surfaceWidth(IDirectDrawSurface* surface) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    return surface && surface->GetSurfaceDesc(&d) == DD_OK ? d.dwWidth : 0;
}

bool sameRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom) {
    return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

TEST_F(KelD3DRendererTest, DefaultMachineGivesTheSoftwareDevice) {
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(owner.reports.empty());
    EXPECT_TRUE(renderer->isReady());
    EXPECT_TRUE(renderer->getReadiness() & KelD3DRenderer::kLayoutStale);
    // The records are compared by address: the current record must be the renderer's own software
    // record, not a copy with equal contents.
    EXPECT_EQ(renderer->getCurrentRecord(), &renderer->getSoftwareRecord());

    const char *description = nullptr, *name = nullptr, *detail = nullptr;
    renderer->getInfoStrings(&description, &name, &detail);
    EXPECT_STREQ(description, "Halvorn Rasterizer");
    EXPECT_STREQ(name, "Halvorn Player software renderer (D3D)");
    EXPECT_STREQ(detail, " ");

    // Answers for the hardware device, and there is none.
    const bool expected[] = {false, false, false, true, true, true, true, false, false};
    for (int id = 0; id <= 8; ++id) EXPECT_EQ(renderer->getCapability(id), expected[id]) << "id " << id;

    // The default device reports 1 x 1 to 2048 x 2048.
    int limits[4] = {};
    // The lower limits come back as 2 although the device reports 1, so the renderer raises the
    // minimum, while the upper limits pass through unchanged.
    renderer->getTextureSizeLimits(&limits[0], &limits[1], &limits[2], &limits[3]);
    EXPECT_EQ(limits[0], 2);
    EXPECT_EQ(limits[1], 2);
    EXPECT_EQ(limits[2], 2048);
    EXPECT_EQ(limits[3], 2048);
    EXPECT_EQ(surfaceWidth(renderer->getBackBuffer()), 200u);
}

// One way for init to fail: arrange sets up the machine before start(), and code and text are what
// the owner must be told.
struct SetUpFailure {
    const char* name;
    std::function<void()> arrange;
    int code;
    const char* text;
};

TEST_F(KelD3DRendererTest, EachSetUpFailureIsReportedOnceAndLeavesNothing) {
    // A forced failure lists the call, the surface caps it applies to, how many matching calls
    // pass first, how many then fail, and the result. The primary surface case therefore needs a
    // count of 2, because creation is tried twice and both tries must fail.
    const SetUpFailure cases[] = {
        {"no DirectDraw library", [] { ZxMachine::setModuleAbsent(true); }, 101,
         "Renderer 'D3D' cannot start: its drawing layer libDDRAW.so is missing or too old (check the library folder "
         "and HALVORN_LIBRARY_PATH)"},
        {"no IDirectDrawSurface3",
         [] { ZxMachine::forceFailure({"QueryInterface", DDSCAPS_PRIMARYSURFACE, 0, 1, E_NOINTERFACE}); }, 101,
         "Renderer 'D3D' cannot start: its drawing layer libDDRAW.so is missing or too old (check the library folder "
         "and HALVORN_LIBRARY_PATH)"},
        {"DirectDraw object", [] { ZxMachine::forceFailure({"DirectDrawCreate"}); }, 102,
         "Renderer 'D3D' could not set up its drawing interfaces"},
        {"DirectX 3 has no IDirect3D2", [] { ZxMachine::setDirectX3(true); }, 102,
         "Renderer 'D3D' could not set up its drawing interfaces"},
        {"cooperative level", [] { ZxMachine::forceFailure({"SetCooperativeLevel"}); }, 102,
         "Renderer 'D3D' could not set up its drawing interfaces"},
        {"primary surface, both tries",
         [] { ZxMachine::forceFailure({"CreateSurface", DDSCAPS_PRIMARYSURFACE, 0, 2}); }, 103,
         "Renderer 'D3D' could not make the window's picture surface"},
        {"clipper", [] { ZxMachine::forceFailure({"SetClipper"}); }, 103,
         "Renderer 'D3D' could not make the window's picture surface"},
        {"no device at all", [] { ZxMachine::setDevices({}); }, 104,
         "Renderer 'D3D' could not make its drawing surfaces"},
        {"device", [] { ZxMachine::forceFailure({"CreateDevice"}); }, 104,
         "Renderer 'D3D' could not make its drawing surfaces"},
        {"viewport", [] { ZxMachine::forceFailure({"SetViewport2"}); }, 104,
         "Renderer 'D3D' could not make its drawing surfaces"},
        {"texture formats", [] { ZxMachine::forceFailure({"EnumTextureFormats"}); }, 105,
         "Renderer 'D3D' found no texture formats"},
    };
    for (const SetUpFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine is reset before arrange runs, so no failure armed by an earlier case is left
        // over. The reports are cleared too, since exactly one is expected per case.
        ZxMachine::reset();
        owner.reports.clear();
        c.arrange();
        ASSERT_EQ(start(), KelD3DRenderer::kInitFailed);
        ASSERT_EQ(owner.reports.size(), 1u);
        EXPECT_EQ(owner.reports[0].code, c.code);
        EXPECT_EQ(owner.reports[0].severity, 3);
        EXPECT_EQ(owner.reports[0].text, c.text);
        EXPECT_EQ(renderer->getReadiness(), 0u);
        // Counted while the renderer still exists, so the failed init itself must have released
        // what it had made; the destructor cannot take credit for it.
        EXPECT_EQ(ZxMachine::liveObjects(), 0);

        // The view goes on framing after a failed init: nothing may reach DirectX.
        ZxMachine::clearLog();
        D3DLVERTEX v[3] = {};
        const float rgb[3] = {1, 0, 0};
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const uint32_t rows[32] = {};
        renderer->beginScene();
        renderer->setBackgroundColor(rgb);
        renderer->clear(KelD3DRenderer::kClearTarget | KelD3DRenderer::kClearDepth);
        renderer->setProjection(m);
        renderer->setAlphaTest(true);
        renderer->setAlphaFunc(7, 0.1f);
        renderer->setFogEnable(true);
        renderer->setTransparency(true);
        renderer->setStipplePattern(rows);
        renderer->setTexturing(false);
        // Calls with a result must also say that nothing happened: false here, and E_FAIL from
        // restoreSurfaces below.
        EXPECT_FALSE(renderer->setTextureRepeat(false, false));
        EXPECT_FALSE(renderer->setTextureFilter(2));
        renderer->drawPrimitive(D3DPT_TRIANGLELIST, 3, v);
        renderer->endScene();
        renderer->drawBitmaps();
        EXPECT_FALSE(renderer->bindTexture(0));
        EXPECT_FALSE(renderer->present());
        EXPECT_FALSE(renderer->resize(300, 200));
        EXPECT_EQ(renderer->restoreSurfaces(), E_FAIL);
        renderer->realizePalette();
        EXPECT_TRUE(ZxMachine::callLog().empty());
        renderer.reset();
    }
}

TEST_F(KelD3DRendererTest, MissingLibraryTellsTheDebugger) {
    ZxMachine::setModuleAbsent(true);
    ASSERT_EQ(start(), KelD3DRenderer::kInitFailed);
    // The whole string must match, line ending included, but other traces may stand before or
    // after it.
    EXPECT_NE(std::find(traces.begin(), traces.end(), "Couldn't LoadLibrary DDraw\r\n"), traces.end());
}

struct FilterCase {
    const char* name;
    std::vector<ZxDeviceEntry> devices;
    const char* chosen;
};

// Each unsuitable device below breaks one condition of the filter, so a wrong choice points at the
// check that let it through.
TEST_F(KelD3DRendererTest, DeviceFilterSkipsUnusableDevicesAndTheLastPassingOneWins) {
    // No caps are changed on this entry, unlike the ones below, so the filter has only its name
    // and number to tell it from a usable device.
    ZxDeviceEntry mmx = softwareDevice("MMX Emulation", 3);
    ZxDeviceEntry ramp = softwareDevice("Ramp", 4);
    ramp.software.dcmColorModel = D3DCOLOR_MONO;
    ZxDeviceEntry flat = softwareDevice("Flat only", 5);
    // Only the Gouraud RGB bit is cleared; the colour model is left alone, so this case does not
    // overlap with the ramp one.
    flat.software.dpcTriCaps.dwShadeCaps &= ~D3DPSHADECAPS_COLORGOURAUDRGB;
    ZxDeviceEntry noDepth = softwareDevice("No depth", 6);
    noDepth.software.dwDeviceZBufferBitDepth = 0;
    ZxDeviceEntry wrongDepth = softwareDevice("16-bit only", 7);
    // The default display uses 4 bytes a pixel, so a device that renders only at 16 bits cannot
    // draw to it.
    wrongDepth.software.dwDeviceRenderBitDepth = DDBD_16;

    // The unusable device stands last in its list on purpose. Since the last device to pass wins,
    // one that slipped through the filter would replace "First" and fail the case. The final row,
    // with two usable devices, shows that the later one is taken.
    const FilterCase cases[] = {
        {"MMX listed last", {softwareDevice("First"), mmx}, "First"},
        {"ramp listed last", {softwareDevice("First"), ramp}, "First"},
        {"RGB without Gouraud", {softwareDevice("First"), flat}, "First"},
        {"no depth buffer", {softwareDevice("First"), noDepth}, "First"},
        {"other render depth", {softwareDevice("First"), wrongDepth}, "First"},
        {"two pass", {softwareDevice("First"), softwareDevice("Second", 8)}, "Second"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZxMachine::reset();
        ZxMachine::setDevices(c.devices);
        ASSERT_EQ(start(), 0);
        EXPECT_STREQ(renderer->getCurrentRecord()->description.c_str(), c.chosen);
        EXPECT_FALSE(renderer->getCurrentRecord()->isHardware);
        renderer.reset();
    }
}

TEST_F(KelD3DRendererTest, HardwareIsUsedOnlyWhenAllowed) {
    ZxMachine::setDevices({softwareDevice("Soft"), hardwareDevice("Hard")});
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(renderer->getCurrentRecord(), &renderer->getHardwareRecord());
    EXPECT_TRUE(renderer->getCapability(1));  // vertex fog
    EXPECT_TRUE(renderer->getCapability(2));  // alpha blending
    EXPECT_EQ(renderer->getCurrentRecord()->surfaceMemory, DDSCAPS_VIDEOMEMORY);
    renderer.reset();

    // The last argument forbids hardware. The machine still offers the same two devices, so only
    // that flag can change the choice.
    ASSERT_EQ(start(100, 100, 200, 150, false), 0);
    EXPECT_EQ(renderer->getCurrentRecord(), &renderer->getSoftwareRecord());
    // Shrinking would go back to hardware if it were allowed.
    EXPECT_TRUE(renderer->resize(100, 80));
    EXPECT_EQ(renderer->getCurrentRecord(), &renderer->getSoftwareRecord());
    // The capabilities still describe the hardware device.
    EXPECT_TRUE(renderer->getCapability(2));
}

TEST_F(KelD3DRendererTest, FourBitDisplayIsRefused) {
    ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(800, 600, 4));
    ASSERT_EQ(start(), KelD3DRenderer::kInitFailed);
    ASSERT_EQ(owner.reports.size(), 1u);
    // The same code as a failed primary surface: the display depth is judged in that stage of
    // set-up, after the drawing interfaces have been made.
    EXPECT_EQ(owner.reports[0].code, 103);
    EXPECT_TRUE(warned("1, 2, or 4 bit machine."));
}

TEST_F(KelD3DRendererTest, EightBitDisplayGetsTheSystemPaletteReadOnly) {
    ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(800, 600, 8));
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(renderer->isPalettized());
    IDirectDrawPalette* palette = renderer->getPalette();
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[256];
    ASSERT_EQ(palette->GetEntries(0, 0, 256, entries), DD_OK);
    // 0x40 is D3DPAL_READONLY: Direct3D may use the entry but not change it, so the system colours
    // stay as they are. All 256 entries must carry the flag.
    for (const PALETTEENTRY& e : entries) EXPECT_EQ(e.peFlags, 0x40);

    for (IDirectDrawSurface* surface : {renderer->getPrimary(), renderer->getBackBuffer()}) {
        IDirectDrawPalette* attached = nullptr;
        ASSERT_EQ(surface->GetPalette(&attached), DD_OK);
        EXPECT_EQ(attached, palette);
        // GetPalette adds a reference for the caller, which has to be given back or the palette
        // would outlive the renderer.
        attached->Release();
    }
    renderer->realizePalette();
    EXPECT_TRUE(warned("KelD3DRenderer::realizePalette"));
}

// 200 x 150 at 4 bytes for the back buffer and 4 for the depth buffer.
constexpr uint64_t kSmallFrameBytes = 200 * 150 * 8;

TEST_F(KelD3DRendererTest, ResizeMovesBetweenHardwareAndSoftwareUnderTheBudget) {
    ZxMachine::setDevices({softwareDevice("Soft"), hardwareDevice("Hard")});
    // The first frame needs 200 * 150 * 8 = 240000 bytes, and the budget is 241000. At 400 x 300
    // the need is 960000, so hardware cannot follow the first resize.
    ZxMachine::setVideoMemory(kSmallFrameBytes + 1000);
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(renderer->getCurrentRecord(), &renderer->getHardwareRecord());

    // Too big for video memory: the software device at the new size.
    EXPECT_TRUE(renderer->resize(400, 300));
    // Falling back still counts as success: resize returns true because the new size was reached,
    // even though the device changed.
    EXPECT_EQ(renderer->getCurrentRecord(), &renderer->getSoftwareRecord());
    EXPECT_EQ(surfaceWidth(renderer->getBackBuffer()), 400u);
    EXPECT_TRUE(renderer->isReady());

    // Shrinking to no more than the old area goes back to hardware.
    EXPECT_TRUE(renderer->resize(200, 150));
    EXPECT_EQ(renderer->getCurrentRecord(), &renderer->getHardwareRecord());
    EXPECT_EQ(surfaceWidth(renderer->getBackBuffer()), 200u);

    // Software growing past what it can get keeps the old size and says so.
    EXPECT_TRUE(renderer->resize(400, 300));
    ASSERT_EQ(renderer->getCurrentRecord(), &renderer->getSoftwareRecord());
    // Only one creation fails, so whatever is created after it works. That is what lets the
    // renderer end up ready at 400 x 300 although resize returns false.
    ZxMachine::forceFailure({"CreateSurface", DDSCAPS_3DDEVICE, 0, 1, E_OUTOFMEMORY});
    EXPECT_FALSE(renderer->resize(800, 600));
    EXPECT_EQ(surfaceWidth(renderer->getBackBuffer()), 400u);
    EXPECT_TRUE(renderer->isReady());
}

TEST_F(KelD3DRendererTest, ResizeWithoutHardwareKeepsTheOldSizeWhenMemoryRunsOut) {
    ASSERT_EQ(start(), 0);
    // Running out of video memory is handled like E_OUTOFMEMORY in the test above: false is
    // returned, but the old size stays usable.
    ZxMachine::forceFailure({"CreateSurface", DDSCAPS_3DDEVICE, 0, 1, DDERR_OUTOFVIDEOMEMORY});
    EXPECT_FALSE(renderer->resize(640, 480));
    EXPECT_EQ(surfaceWidth(renderer->getBackBuffer()), 200u);
    EXPECT_TRUE(renderer->isReady());

    // Another failure leaves the layer unready until a resize works again.
    ZxMachine::forceFailure({"CreateDevice"});
    EXPECT_FALSE(renderer->resize(300, 200));
    EXPECT_FALSE(renderer->isReady());
    EXPECT_FALSE(renderer->present());
    EXPECT_EQ(renderer->restoreSurfaces(), E_FAIL);
    // The forced failure was used up by the resize before, so the same size now succeeds and
    // brings back everything that present and restoreSurfaces refused to work without.
    EXPECT_TRUE(renderer->resize(300, 200));
    EXPECT_TRUE(renderer->isReady());
    EXPECT_EQ(surfaceWidth(renderer->getBackBuffer()), 300u);
}

TEST_F(KelD3DRendererTest, LayoutCutsTheBlitToTheScreen) {
    ASSERT_EQ(start(-50, 100, 200, 150), 0);
    // Init leaves the layout stale, so a scene is run before the rectangles are read.
    renderer->beginScene();
    renderer->endScene();
    // The window covers x from -50 to 150, and the part from 0 to 150 is on the screen. The source
    // then skips the 50 hidden columns and runs from 50 to 200. Both are 150 wide, so the blit
    // does not stretch the picture.
    EXPECT_TRUE(sameRect(renderer->getBlitDest(), 0, 100, 150, 250));
    EXPECT_TRUE(sameRect(renderer->getBlitSource(), 50, 0, 200, 150));
    EXPECT_TRUE(sameRect(renderer->getScreenRect(), 0, 0, 1920, 1080));

    // Moving the window wholly off the screen empties both.
    MoveWindow(window, 2000, 100, 200, 150, TRUE);
    // A new scene is needed for the move to be seen; 2000 lies beyond the 1920 wide screen.
    renderer->beginScene();
    renderer->endScene();
    EXPECT_TRUE(sameRect(renderer->getBlitDest(), 0, 0, 0, 0));
    EXPECT_TRUE(sameRect(renderer->getBlitSource(), 0, 0, 0, 0));
    ZxMachine::clearLog();
    // With nothing visible there is nothing to copy, and present reports success without a single
    // Blt.
    EXPECT_TRUE(renderer->present());
    EXPECT_EQ(calls("Blt"), 0);
}

TEST_F(KelD3DRendererTest, EndSceneWithoutBeginSceneOnlyWarns) {
    ASSERT_EQ(start(), 0);
    ZxMachine::clearLog();
    renderer->endScene();
    EXPECT_TRUE(warned("EndScene with no BeginScene"));
    // The call is stopped in the renderer: the device never sees an EndScene that has no partner.
    EXPECT_EQ(calls("EndScene"), 0);
    EXPECT_FALSE(renderer->isInScene());
}

TEST_F(KelD3DRendererTest, FrameReachesTheWindowAndSurvivesLostSurfaces) {
    ASSERT_EQ(start(), 0);
    // Draws into the back buffer only. Presenting is left to the test, so that surfaces can be
    // lost between the two steps.
    auto frame = [&](const float* rgb) {
        renderer->beginScene();
        renderer->setBackgroundColor(rgb);
        renderer->clear(KelD3DRenderer::kClearTarget | KelD3DRenderer::kClearDepth);
        renderer->endScene();
    };
    auto centre = [&] {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels = ZsTestDriver::readClient(window, w, h);
        // An unreadable window gives a marker that equals none of the expected colours. For a 200
        // x 150 client the index is 75 * 200 + 100 = 15100, the middle pixel.
        return pixels.empty() ? 0xDEADBEEFu : pixels[static_cast<size_t>(h / 2 * w + w / 2)];
    };
    const float red[3] = {1, 0, 0};
    frame(red);
    ASSERT_TRUE(renderer->present());
    EXPECT_EQ(centre(), 0xFF0000u);

    const float green[3] = {0, 1, 0};
    frame(green);
    // The surfaces are lost after drawing and before the copy, so present itself has to notice,
    // restore them and still deliver the green frame.
    ZxMachine::loseSurfaces();
    ZxMachine::clearLog();
    ASSERT_TRUE(renderer->present());
    EXPECT_EQ(calls("Restore"), 3);
    EXPECT_EQ(centre(), 0x00FF00u);

    // A display that stays busy is given up on rather than waited for forever.
    ZxMachine::setBusyBlts(1000);
    EXPECT_FALSE(renderer->present());
}

TEST_F(KelD3DRendererTest, ReleaseDeviceAllowsAnotherInit) {
    ASSERT_EQ(start(), 0);
    renderer->releaseDevice();
    // Only the low three bits must be clear; the other readiness bits are not checked here.
    EXPECT_EQ(renderer->getReadiness() & 7u, 0u);
    EXPECT_EQ(ZxMachine::liveObjects(), 0);
    HWND other = topLevel(300, 300, 120, 90, WS_POPUP | WS_VISIBLE);
    ASSERT_EQ(renderer->init(other, 0, true), 0);
    // The formats are gathered again by each init. A list carried over from the first one and
    // added to would hold more than two.
    EXPECT_EQ(renderer->getCurrentRecord()->formats.size(), 2u);
    // A second init without releaseDevice replaces the first set of objects.
    ASSERT_EQ(renderer->init(window, 0, true), 0);
    renderer.reset();
    // Objects left over from a replaced set would still be counted here, after the renderer is
    // gone.
    EXPECT_EQ(ZxMachine::liveObjects(), 0);
}

}  // namespace
