// Display modes from the window layer: enumeration, and the full-screen switch that changes
// the emulated mode, loses video memory and is undone by RestoreDisplayMode or the release.
#include <tuple>

#include "ZxDirectDrawFixture.h"

namespace {

class ZxDisplayModeTest : public ZxDirectDrawFixture {
protected:
    // Asks GDI for the depth through a window's DC, so the mode is checked independently of what
    // DirectDraw reports.
    static DWORD depthNow(HWND window) {
        HDC dc = GetDC(window);
        int bits = GetDeviceCaps(dc, BITSPIXEL);
        ReleaseDC(window, dc);
        return static_cast<DWORD>(bits);
    }
    static DDSURFACEDESC describeSurface(IDirectDrawSurface* s) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        EXPECT_EQ(s->GetSurfaceDesc(&d), DD_OK);
        return d;
    }
};

TEST_F(ZxDisplayModeTest, ModesAreTheWindowLayersAndEnumerationStopsOnCancel) {
    // The checks below depend on this order and on two of the modes being 1024 wide.
    ZsTestDriver::setModes({{640, 480, 8}, {640, 480, 16}, {1024, 768, 16}, {1024, 768, 32}});
    IDirectDraw* dd = makeDirectDraw();
    struct Seen {
        std::vector<std::tuple<DWORD, DWORD, DWORD>> modes;
        // The default lies above the number of modes, so a fresh Seen lets the enumeration run to
        // its end.
        size_t stopAfter = 100;
    } seen;
    auto collect = [](DDSURFACEDESC* d, LPVOID context) -> HRESULT {
        auto* s = static_cast<Seen*>(context);
        s->modes.emplace_back(d->dwWidth, d->dwHeight, d->ddpfPixelFormat.dwRGBBitCount);
        // The mode is stored before the test, so a limit of 2 gives exactly two entries: the first
        // call sees 1 and goes on, the second sees 2 and cancels.
        return s->modes.size() >= s->stopAfter ? DDENUMRET_CANCEL : DDENUMRET_OK;
    };
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &seen, collect), DD_OK);
    ASSERT_EQ(seen.modes.size(), 4u);
    EXPECT_EQ(seen.modes[0], std::make_tuple(640u, 480u, 8u));
    EXPECT_EQ(seen.modes[3], std::make_tuple(1024u, 768u, 32u));
    seen = Seen{{}, 2};
    // Cancelling from the callback is a normal end, so the enumeration still answers DD_OK.
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &seen, collect), DD_OK);
    EXPECT_EQ(seen.modes.size(), 2u);
    DDSURFACEDESC filter{};
    filter.dwSize = sizeof filter;
    // Only the width is flagged, so both 1024x768 modes match whatever their depth.
    filter.dwFlags = DDSD_WIDTH;
    filter.dwWidth = 1024;
    // This also puts stopAfter back to 100, so the count of two comes from the filter and not from
    // a cancel.
    seen = Seen{};
    ASSERT_EQ(dd->EnumDisplayModes(0, &filter, &seen, collect), DD_OK);
    EXPECT_EQ(seen.modes.size(), 2u);

    DDSURFACEDESC now{};
    now.dwSize = sizeof now;
    ASSERT_EQ(dd->GetDisplayMode(&now), DD_OK);
    // The current mode is not one of the four listed above; replacing the list leaves it alone.
    EXPECT_EQ(now.dwWidth, 1920u);
    EXPECT_EQ(now.ddpfPixelFormat.dwRGBBitCount, 32u);
    // 800x600 is missing from the list, so the switch is refused.
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 16), DDERR_INVALIDMODE);
    dd->Release();
}

TEST_F(ZxDisplayModeTest, FullScreenSwitchChangesTheModeUntilRestoredOrReleased) {
    HWND first = topLevel(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    HWND second = topLevel(400, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    ZsTestDriver::pumpUntilIdle();
    IDirectDraw* view = nullptr;  // the view's object, making the switch
    // Created directly, because makeDirectDraw would already set a cooperative level.
    ASSERT_EQ(DirectDrawCreate(nullptr, &view, nullptr), DD_OK);
    IDirectDraw* backEnd = makeDirectDraw(first);  // a renderer's, with its surfaces
    IDirectDrawSurface* primary = makePrimary(backEnd);
    DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface* video = makeSurface(backEnd, 16, 16, DDSCAPS_VIDEOMEMORY, &x888);
    IDirectDrawSurface* system = makeSurface(backEnd, 16, 16, DDSCAPS_SYSTEMMEMORY, &x888);
    // Drops the messages heard so far, so the counts below cover only the mode switches.
    take();

    // The first pass uses the view created above and the second makes its own. The surfaces live
    // through both passes, so each pass must leave them restored.
    for (bool byRelease : {false, true}) {
        SCOPED_TRACE(byRelease ? "undone by the release" : "undone by RestoreDisplayMode");
        if (byRelease) {
            ASSERT_EQ(DirectDrawCreate(nullptr, &view, nullptr), DD_OK);
        }
        ASSERT_EQ(view->SetCooperativeLevel(first, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(view->SetDisplayMode(1024, 768, 16), DD_OK);
        // Leaving exclusive mode does not undo the switch: the checks below still find the 16-bit
        // mode.
        ASSERT_EQ(view->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);

        std::vector<ZsHeard> changes = take({WM_DISPLAYCHANGE});
        ASSERT_EQ(changes.size(), 2u);
        // Two messages could both have gone to one window; this makes sure each window heard one.
        EXPECT_NE(changes[0].window, changes[1].window);
        for (const ZsHeard& h : changes) {
            EXPECT_TRUE(h.window == first || h.window == second);
            // WM_DISPLAYCHANGE carries the depth in wParam, and the width and height in the low
            // and high words of lParam.
            EXPECT_EQ(h.wParam, 16u);
            EXPECT_EQ(h.lParam, MAKELPARAM(1024, 768));
        }
        EXPECT_EQ(depthNow(first), 16u);
        EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
        EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
        EXPECT_EQ(system->IsLost(), DD_OK);
        // The primary describes the new mode while it is still lost, before Restore is called.
        DDSURFACEDESC d = describeSurface(primary);
        EXPECT_EQ(d.dwWidth, 1024u);
        EXPECT_EQ(d.dwHeight, 768u);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
        // A green mask of 0x07E0 covers six bits, which tells 5-6-5 from 5-5-5 with its mask of
        // 0x03E0.
        EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, 0x07E0u);
        for (IDirectDrawSurface* s : {primary, video}) EXPECT_EQ(s->Restore(), DD_OK);

        if (byRelease)
            view->Release();
        else
            ASSERT_EQ(view->RestoreDisplayMode(), DD_OK);
        EXPECT_EQ(depthNow(first), 32u);
        EXPECT_EQ(take({WM_DISPLAYCHANGE}).size(), 2u);
        d = describeSurface(primary);
        EXPECT_EQ(d.dwWidth, 1920u);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 32u);
        for (IDirectDrawSurface* s : {primary, video}) EXPECT_EQ(s->Restore(), DD_OK);
        // Restoring twice changes nothing more.
        if (!byRelease) {
            ASSERT_EQ(view->RestoreDisplayMode(), DD_OK);
            EXPECT_TRUE(take({WM_DISPLAYCHANGE}).empty());
            view->Release();
        }
    }
    for (IDirectDrawSurface* s : {primary, video, system}) s->Release();
    backEnd->Release();
}

}  // namespace
