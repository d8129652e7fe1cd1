// Blits to the primary surface, read back from the windows' pixels: through a clipper they
// land in the window's visible part only; without one in the top-level windows under them.
#include <map>

#include "ZsDisplay.h"
#include "ZxDirectDrawFixture.h"

namespace {

// Parent, sibling and target each get a colour of their own, so a pixel read back tells which
// window it came from.
constexpr uint32_t kParent = 0x204060;
constexpr uint32_t kSibling = 0x0000C0;
// The column goes to red and the row to green, so pattern(10, 10) is 0x0A0A40. Within 64 x 48 no
// two pixels are equal, and a shifted or scaled copy shows up.
uint32_t pattern(int x, int y) { return static_cast<uint32_t>((x << 16) | (y << 8) | 0x40); }

// Keeps the windows and DirectDraw objects of one test. The pointers start as null so that
// TearDown can release just what the test got round to making.
class ZxPresenterTest : public ZxDirectDrawFixture {
protected:
    // A painted top-level window with a child; pixels settle before the blit.
    void makeWindows(int topX, int topY, int childX, int childY) {
        top = topLevel(topX, topY, 300, 200, WS_POPUP | WS_VISIBLE);
        target = child(top, childX, childY, 64, 48);
        colours[top] = kParent;
        colours[target] = 0x808080;
        paintInColours(colours);
        ZsTestDriver::pumpUntilIdle();
    }
    // A 64x48 X888 back buffer with pattern(), a primary and a clipper on `window`.
    void makeSurfaces(HWND window) {
        dd = makeDirectDraw();
        DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
        back = makeSurface(dd, 64, 48, DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN, &x888);
        fill(back, pattern);
        primary = makePrimary(dd);
        // A null window leaves the primary without a clipper, the case where top-level windows are
        // written directly.
        if (window) {
            ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
            ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
            ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
        }
    }
    void TearDown() override {
        if (clipper) clipper->Release();
        if (primary) primary->Release();
        if (back) back->Release();
        if (dd) dd->Release();
        // The base class cleans up last, when the objects made here have been released.
        ZxDirectDrawFixture::TearDown();
    }
    // Client area in screen coordinates, which blits to the primary use. With the top-level at
    // (100, 50) and the child at (20, 30) in it, the result is {120, 80, 184, 128}. GetClientRect
    // gives zero for left and top, so right and bottom serve as width and height.
    static RECT onScreen(HWND w) {
        POINT p{0, 0};
        ClientToScreen(w, &p);
        RECT client;
        GetClientRect(w, &client);
        return RECT{p.x, p.y, p.x + client.right, p.y + client.bottom};
    }
    // Reads the whole client area for one pixel, addressed by row and then column. A position past
    // the end of the vector throws, but an x beyond the width would land in a later row.
    static uint32_t at(HWND w, int x, int y) {
        int width, height;
        std::vector<uint32_t> pixels = ZsTestDriver::readClient(w, width, height);
        return pixels.at(static_cast<size_t>(y) * width + x);
    }

    std::map<HWND, uint32_t> colours;
    HWND top = nullptr;
    HWND target = nullptr;
    IDirectDraw* dd = nullptr;
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* primary = nullptr;
    IDirectDrawClipper* clipper = nullptr;
};

TEST_F(ZxPresenterTest, BackBufferLandsOnTheClippersChildWindow) {
    makeWindows(100, 50, 20, 30);
    makeSurfaces(target);
    RECT dest = onScreen(target);
    ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    int width, height;
    std::vector<uint32_t> pixels = ZsTestDriver::readClient(target, width, height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ASSERT_EQ(pixels[y * width + x], pattern(x, y)) << x << "," << y;
    // The parent around it keeps its paint, even where the rectangle would reach.
    EXPECT_EQ(at(top, 19, 30), kParent);
    // The child covers columns 20 to 83 and rows 30 to 77 of the parent, so these two points lie
    // one pixel left and one pixel right of it.
    EXPECT_EQ(at(top, 84, 77), kParent);
    RECT wide{dest.left - 10, dest.top - 10, dest.right + 10, dest.bottom + 10};
    ASSERT_EQ(primary->Blt(&wide, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Parent point (15, 25) is (115, 75) on the screen: inside the widened rectangle, which starts
    // at (110, 70), but outside the child.
    EXPECT_EQ(at(top, 15, 25), kParent);
}

TEST_F(ZxPresenterTest, WindowPartlyOffTheScreenGetsItsOnScreenPart) {
    makeWindows(-40, -30, 10, 10);  // the child's client starts at (-30, -20)
    makeSurfaces(target);
    RECT dest = onScreen(target);
    ASSERT_EQ(dest.left, -30);
    ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Client (29, 19) is (-1, -1) on the screen and (30, 20) is (0, 0). The first visible pixel
    // must show pattern(30, 20): the picture is cut at the screen's edge, not moved or squeezed
    // into the visible part.
    EXPECT_EQ(at(target, 29, 19), 0x808080u) << "off the screen: untouched";
    EXPECT_EQ(at(target, 29, 30), 0x808080u);
    EXPECT_EQ(at(target, 30, 20), pattern(30, 20));
    EXPECT_EQ(at(target, 63, 47), pattern(63, 47));
}

TEST_F(ZxPresenterTest, SiblingAboveIsNotOverwritten) {
    makeWindows(100, 50, 20, 30);
    HWND above = child(top, 50, 50, 60, 60);  // covers the target from (30, 20) of its client
    colours[above] = kSibling;
    // The new window's paint is handled while pumping, so its colour has to be in the map by then.
    ZsTestDriver::pumpUntilIdle();
    makeSurfaces(target);
    RECT dest = onScreen(target);
    ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(at(above, 0, 0), kSibling);
    // The sibling's (33, 27) is the target's (63, 47), the last pixel the two windows share.
    EXPECT_EQ(at(above, 33, 27), kSibling);
    EXPECT_EQ(at(target, 29, 19), pattern(29, 19));
    EXPECT_EQ(at(target, 10, 40), pattern(10, 40));
    // Reading the target's client area gives what is seen there, so a covered pixel has the
    // sibling's colour.
    EXPECT_EQ(at(target, 30, 20), kSibling);
}

TEST_F(ZxPresenterTest, HiddenOrDestroyedWindowGetsNothing) {
    makeWindows(100, 50, 20, 30);
    makeSurfaces(target);
    RECT dest = onScreen(target);
    ShowWindow(target, SW_HIDE);
    // A hidden window leaves nothing to draw on, yet the blit succeeds. Once the window is
    // destroyed the same call fails with DDERR_INVALIDCLIPLIST.
    EXPECT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // What the hidden child had painted stays.
    EXPECT_EQ(at(top, 20, 30), 0x808080u);
    EXPECT_EQ(at(top, 50, 50), 0x808080u);
    DestroyWindow(target);
    EXPECT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDCLIPLIST);
    EXPECT_EQ(at(top, 50, 50), 0x808080u);
}

TEST_F(ZxPresenterTest, WithoutAClipperTheTopLevelWindowsUnderTheRectangleAreWritten) {
    makeWindows(100, 50, 20, 30);
    makeSurfaces(nullptr);
    RECT dest{90, 40, 154, 88};  // the top-level's client starts at (100, 50)
    ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(at(top, 0, 0), pattern(10, 10));
    // Screen (153, 87), the last pixel of the rectangle. It also lies within the child, which
    // starts at (20, 30): without a clipper the child's area is written as well. Column 54 is the
    // first one past the right edge.
    EXPECT_EQ(at(top, 53, 37), pattern(63, 47));
    EXPECT_EQ(at(top, 54, 10), kParent);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00FF00;
    // A colour fill takes its colour from the DDBLTFX and needs no source surface. Point (5, 5)
    // held pattern(15, 15) before.
    ASSERT_EQ(primary->Blt(&dest, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(at(top, 5, 5), 0x00FF00u);
}

TEST_F(ZxPresenterTest, EightBitScreenShowsThePalettesColours) {
    // The screen changes depth before any window or DirectDraw object exists, so all of them start
    // out on 8 bits.
    ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(1024, 768, 8));
    makeWindows(100, 50, 20, 30);
    dd = makeDirectDraw();
    primary = makePrimary(dd);
    DDPIXELFORMAT format = indexed8();
    back = makeSurface(dd, 64, 48, DDSCAPS_SYSTEMMEMORY, &format);
    // Indices rise along the rows and start again every four rows, as 4 * 64 = 256. Pixel (63, 3)
    // has index 63 + 192 = 255, the palette entry checked below.
    fill(back, [](int x, int y) { return static_cast<uint32_t>((x + y * 64) & 0xFF); });
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, target), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    RECT dest = onScreen(target);

    // Without a palette of its own, the system's colours.
    ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    const PALETTEENTRY& white = ZsDisplay::systemPalette()[255];
    EXPECT_EQ(at(target, 63, 3), uint32_t(white.peRed) << 16 | uint32_t(white.peGreen) << 8 | white.peBlue);

    PALETTEENTRY entries[256];
    // Red rises with the index while green falls, so a wrong index or swapped channels cannot give
    // the right colour. Pixel (17, 2) has index 145 and must read 0x916E07.
    for (int i = 0; i < 256; ++i) entries[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), 7, 0};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr), DD_OK);
    ASSERT_EQ(primary->SetPalette(palette), DD_OK);
    // Source and primary share one palette, so an index means the same colour on both.
    ASSERT_EQ(back->SetPalette(palette), DD_OK);
    ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    for (int x : {0, 17, 63})
        for (int y : {0, 2, 47}) {
            int i = (x + y * 64) & 0xFF;
            EXPECT_EQ(at(target, x, y), static_cast<uint32_t>(i << 16 | (255 - i) << 8 | 7));
        }
    IDirectDrawPalette* got = nullptr;
    ASSERT_EQ(primary->GetPalette(&got), DD_OK);
    EXPECT_EQ(got, palette);
    // GetPalette hands out a reference of its own, to be released besides the one from
    // CreatePalette.
    got->Release();
    palette->Release();
}

}  // namespace
