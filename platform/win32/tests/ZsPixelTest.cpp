/*
 * Checks window painting, GDI drawing and display-mode answers by reading pixels back and
 * comparing them with known colours. The drawing tests make windows through the fixture, mostly
 * give each one a colour, and pump until idle so that painting is done before a pixel is probed.
 * The blit test instead sends one row of colours through bitmaps of several layouts. The remaining
 * tests cover the mode list, the environment variables that choose a screen or display, and the
 * header of a saved PNG; the tests that set environment variables restore or clear them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "ZsHeadlessDisplay.h"
#include "ZsWindowFixture.h"
#include "ZsWindowPixels.h"

namespace {

// Pixels are written 0xRRGGBB, while a COLORREF has red in its low byte: RGB(0, 0, 255) is
// 0xff0000 as a number but paints what kBlue stands for. Use RGB() for GDI calls and these
// constants for comparisons.
constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00;

class ZsPixelTest : public ZsWindowFixture {
protected:
    // Copies the whole client area for one probe, then indexes it by rows: in a client 200 wide,
    // (30, 30) is element 6030. An index past the end throws, but an x beyond the width lands on a
    // later row unnoticed.
    static uint32_t at(HWND w, int x, int y) {
        int width, height;
        std::vector<uint32_t> pixels = ZsTestDriver::readClient(w, width, height);
        return pixels.at(static_cast<size_t>(y) * width + x);
    }
    // Makes a bitmap four pixels wide; a negative height stores the top row first. The caller
    // deletes the returned bitmap, and *data points into its memory, so it is no longer valid
    // after that.
    static HBITMAP dib(int bits, int height, void** data, const DWORD* masks = nullptr,
                       const std::vector<RGBQUAD>& colours = {}) {
        // BITMAPINFO has room for a single colour entry, so this layout puts a full 256-entry
        // table right behind the header.
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[256];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = 4;
        info.header.biHeight = height;
        info.header.biPlanes = 1;
        info.header.biBitCount = static_cast<WORD>(bits);
        info.header.biCompression = masks ? BI_BITFIELDS : BI_RGB;
        // With BI_BITFIELDS the three channel masks stand where the colour table would begin. They
        // take up entries 0 to 2, so a call that gave both masks and colours would overwrite them
        // in the loop below.
        if (masks) std::memcpy(info.colours, masks, 3 * sizeof(DWORD));
        for (size_t i = 0; i < colours.size(); ++i) info.colours[i] = colours[i];
        // A count of zero means the full table for the depth, 256 entries at 8 bits, so a shorter
        // palette has to state its length.
        info.header.biClrUsed = static_cast<DWORD>(colours.size());
        return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, data, nullptr, 0);
    }
};

TEST_F(ZsPixelTest, ChildrenComposeIntoTheirParent) {
    HWND parent = topLevel(0, 0, 200, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND a = child(parent, 20, 20, 80, 80);
    HWND b = child(parent, 60, 60, 80, 80);  // above a where they overlap
    // Left without WS_VISIBLE, so the parent must show through until ShowWindow.
    HWND hidden = child(parent, 150, 150, 30, 30, WS_CHILD);
    std::map<HWND, uint32_t> colours{{parent, kRed}, {a, kGreen}, {b, kBlue}, {hidden, kYellow}};
    paintInColours(colours);
    ZsTestDriver::pumpUntilIdle();

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // (70, 70) lies in both children and must show the upper one, (130, 130) lies in b alone, and
    // (160, 160) lies under the hidden child.
    for (Probe p : {Probe{5, 5, kRed}, Probe{30, 30, kGreen}, Probe{70, 70, kBlue}, Probe{130, 130, kBlue},
                    Probe{160, 160, kRed}, Probe{199, 0, kRed}})
        EXPECT_EQ(at(parent, p.x, p.y), p.colour) << p.x << "," << p.y;
    // The origin of b is (60, 60) in the parent, a point a covers too, so this reads the overlap
    // in b's own coordinates.
    EXPECT_EQ(at(b, 0, 0), kBlue);

    // The parent clips its children: drawing on it leaves them alone.
    HDC dc = GetDC(parent);
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(parent, dc);
    EXPECT_EQ(at(parent, 5, 5), 0xffffffu);
    EXPECT_EQ(at(parent, 30, 30), kGreen);

    ShowWindow(hidden, SW_SHOW);
    ZsTestDriver::pumpUntilIdle();
    EXPECT_EQ(at(parent, 160, 160), kYellow);
    ShowWindow(hidden, SW_HIDE);
    ZsTestDriver::pumpUntilIdle();
    // The white fill covered this spot while the child was hidden, so red means that the parent
    // has painted again.
    EXPECT_EQ(at(parent, 160, 160), kRed);  // the parent repaints what it uncovered
}

// The player's snapshots read the render window this way.
TEST_F(ZsPixelTest, ReadClientCopiesWhatTheSurfaceHoldsUnderTheClientArea) {
    HWND parent = topLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND a = child(parent, 20, 20, 40, 40);
    HWND cover = child(parent, 30, 30, 10, 10);  // above a
    // It starts at (80, 80) on a surface of 100 by 100, so just its first 20 rows and columns have
    // pixels behind them.
    HWND beyond = child(parent, 80, 80, 40, 40);  // half off the top-level surface
    std::map<HWND, uint32_t> colours{{parent, kRed}, {a, kGreen}, {cover, kBlue}, {beyond, kYellow}};
    paintInColours(colours);
    ZsTestDriver::pumpUntilIdle();

    // Starting from -1 shows that the call itself fills in both sizes.
    int width = -1, height = -1;
    std::vector<uint32_t> pixels = ZsWindowPixels::readClient(a, width, height);
    ASSERT_EQ(width, 40);
    ASSERT_EQ(height, 40);
    ASSERT_EQ(pixels.size(), 1600u);
    EXPECT_EQ(pixels[0], kGreen);
    // (15, 15) in a is (35, 35) in the parent, inside the cover's 30 to 39.
    EXPECT_EQ(pixels[15 * 40 + 15], kBlue);  // covered: what the surface shows there

    pixels = ZsWindowPixels::readClient(beyond, width, height);
    ASSERT_EQ(pixels.size(), 1600u);
    // (19, 19) is the surface's last pixel, (99, 99). The result keeps the full 40 by 40 layout,
    // with zeros for what lies outside.
    EXPECT_EQ(pixels[19 * 40 + 19], kYellow);
    EXPECT_EQ(pixels[20 * 40 + 20], 0u);  // no surface there
    EXPECT_EQ(pixels[39 * 40 + 39], 0u);

    DestroyWindow(cover);
    // Both sizes still hold 40 from the last call, so the zeros below prove that a destroyed
    // window resets them.
    pixels = ZsWindowPixels::readClient(cover, width, height);
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

// One thread writes 200 frames straight into the child's pixels while this thread, which owns the
// windows, keeps repainting the parent around it. The parent's painting must not reach the child,
// or the last frame would be lost.
TEST_F(ZsPixelTest, WindowPixelsFromAnotherThreadWhileTheOwnerPaints) {
    HWND parent = topLevel(0, 0, 120, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND render = child(parent, 10, 10, 64, 48);
    std::map<HWND, uint32_t> colours{{parent, kRed}, {render, kGreen}};
    paintInColours(colours);
    ZsTestDriver::pumpUntilIdle();

    std::atomic<bool> done{false};
    std::thread drawer([&] {
        // Each pixel encodes its frame and column, so the final check can tell a leftover of an
        // earlier frame from the last one.
        for (uint32_t frame = 1; frame <= 200; ++frame) {
            ZsWindowPixels pixels;
            ASSERT_TRUE(pixels.lock(render));
            // Writing stays within the visible rectangles, which are in the child's client
            // coordinates.
            for (const RECT& r : pixels.visible())
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) *pixels.pixel(x, y) = (frame << 8) | static_cast<uint32_t>(x);
            RECT changed{0, 0, pixels.width(), pixels.height()};
            pixels.unlock(&changed);
        }
        done = true;
    });
    while (!done) {
        InvalidateRect(parent, nullptr, TRUE);
        ZsTestDriver::pumpUntilIdle();
    }
    // Joining first makes sure that frame 200 is finished. Its pixel in column 5 is then 0xC805,
    // whatever the row.
    drawer.join();
    EXPECT_EQ(at(render, 5, 7), (200u << 8) | 5u);
    EXPECT_EQ(at(parent, 2, 2), kRed);
}

TEST_F(ZsPixelTest, BlitsAcrossDibDepthsAndRowOrders) {
    // Colours every depth holds exactly.
    const uint32_t pattern[4] = {kRed, kGreen, kBlue, 0xffffff};
    void* sourceBits = nullptr;
    HBITMAP source = dib(32, -1, &sourceBits);  // top-down
    ASSERT_NE(source, nullptr);
    std::memcpy(sourceBits, pattern, sizeof pattern);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    SelectObject(from, source);

    // Five bits of red, six of green and five of blue. The 16-bit case without masks is 5-5-5
    // instead, so the two cases take different conversions.
    const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
    // RGBQUAD lists blue first, so {0, 0, 255, 0} is red. Entries 1 to 4 match the pattern
    // exactly.
    std::vector<RGBQUAD> palette{{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    struct Case {
        int bits;
        int height;  // negative: top-down
        const DWORD* masks;
        std::vector<RGBQUAD> colours;
    };
    for (const Case& c : {Case{8, 1, nullptr, palette}, Case{16, 1, nullptr, {}}, Case{16, -1, masks565, {}},
                          Case{24, 1, nullptr, {}}, Case{32, 1, nullptr, {}}}) {
        void* bits = nullptr;
        HBITMAP target = dib(c.bits, c.height, &bits, c.masks, c.colours);
        ASSERT_NE(target, nullptr) << c.bits;
        HGDIOBJ old = SelectObject(to, target);
        ASSERT_TRUE(BitBlt(to, 0, 0, 4, 1, from, 0, 0, SRCCOPY));
        void* backBits = nullptr;
        // The pattern comes back through a second blit into 32 bits, so the comparison need not
        // know how the target stores its pixels.
        HBITMAP back = dib(32, -1, &backBits);
        HDC check = CreateCompatibleDC(nullptr);
        SelectObject(check, back);
        ASSERT_TRUE(BitBlt(check, 0, 0, 4, 1, to, 0, 0, SRCCOPY));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(static_cast<uint32_t*>(backBits)[i] & 0xffffff, pattern[i]) << c.bits << " bits, pixel " << i;
        // The round trip would also pass if both blits swapped red and blue, so the stored bytes
        // of the first pixel, red, are looked at directly.
        if (c.bits == 24) {  // blue, green, red order
            EXPECT_EQ(static_cast<uint8_t*>(bits)[0], 0u);
            EXPECT_EQ(static_cast<uint8_t*>(bits)[2], 0xffu);
        }
        DeleteDC(check);
        DeleteObject(back);
        // A bitmap cannot be deleted while a context holds it, so the old one goes back in first.
        SelectObject(to, old);
        EXPECT_TRUE(DeleteObject(target));
    }

    // Bottom-up storage: the top row of the picture is the last row in memory.
    void* upBits = nullptr;
    HBITMAP up = [&] {
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &upBits, nullptr, 0);
    }();
    SelectObject(to, up);
    RECT top{0, 0, 2, 1};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(to, &top, blue);
    // A row is two pixels, so element 2 begins the second row in memory, which is the picture's
    // top row. Element 0 belongs to the bottom row and keeps its initial zero.
    EXPECT_EQ(static_cast<uint32_t*>(upBits)[0], 0u);
    EXPECT_EQ(static_cast<uint32_t*>(upBits)[2] & 0xffffff, kBlue);

    // Nearest-neighbour stretch onto a window: each source pixel becomes a 2x2 block.
    HWND w = topLevel(0, 0, 16, 16);
    ZsTestDriver::pumpUntilIdle();
    HDC wdc = GetDC(w);
    // Source column i fills x from 2 + 2i to 3 + 2i: green, column 1, covers 4 and 5, and white,
    // column 3, covers 8 and 9. So x = 10 stays untouched.
    ASSERT_TRUE(StretchBlt(wdc, 2, 2, 8, 2, from, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(at(w, 2, 2), kRed);
    EXPECT_EQ(at(w, 3, 3), kRed);
    EXPECT_EQ(at(w, 4, 2), kGreen);
    EXPECT_EQ(at(w, 9, 3), 0xffffffu);
    EXPECT_EQ(at(w, 10, 2), 0u);
    EXPECT_FALSE(BitBlt(wdc, 0, 0, 4, 1, from, 0, 0, 0x00660046));  // no SRCINVERT
    ReleaseDC(w, wdc);

    EXPECT_FALSE(DeleteObject(source));  // still selected
    // Deleting the context releases the bitmap it held, which is why the same DeleteObject now
    // succeeds.
    DeleteDC(from);
    EXPECT_TRUE(DeleteObject(source));
    DeleteDC(to);
    DeleteObject(up);
    DeleteObject(blue);
}

TEST_F(ZsPixelTest, XorLineDrawnTwiceRestoresThePixels) {
    HWND w = topLevel(0, 0, 64, 64);
    // XOR with white flips every colour bit, turning 0x336699 into 0xcc9966, and a second pass
    // flips them back.
    std::map<HWND, uint32_t> colours{{w, 0x336699}};
    paintInColours(colours);
    ZsTestDriver::pumpUntilIdle();
    int width, height;
    std::vector<uint32_t> before = ZsTestDriver::readClient(w, width, height);

    HDC dc = GetDC(w);
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // SetROP2 returns the previous mode, which for a fresh context is R2_COPYPEN.
    EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
    MoveToEx(dc, 5, 5, nullptr);
    LineTo(dc, 40, 20);
    EXPECT_EQ(at(w, 5, 5), 0x336699u ^ 0xffffffu);
    EXPECT_EQ(at(w, 40, 20), 0x336699u);  // the end point is left out
    // LineTo left the current position at (40, 20), so the start must be set again to cover the
    // same pixels.
    MoveToEx(dc, 5, 5, nullptr);
    LineTo(dc, 40, 20);
    EXPECT_EQ(ZsTestDriver::readClient(w, width, height), before);
    SelectObject(dc, oldPen);
    EXPECT_TRUE(DeleteObject(pen));
    ReleaseDC(w, dc);
}

TEST_F(ZsPixelTest, ClipRegionsAndStaleHandles) {
    HWND w = topLevel(0, 0, 32, 32);
    std::map<HWND, uint32_t> colours{{w, kRed}};
    paintInColours(colours);
    ZsTestDriver::pumpUntilIdle();
    HDC dc = GetDC(w);
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    HRGN corner = CreateRectRgn(0, 0, 10, 10);
    // An empty region blocks all drawing, unlike a null region, which would remove the clip.
    EXPECT_EQ(SelectClipRgn(dc, empty), NULLREGION);
    RECT all{0, 0, 32, 32};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &all, green);
    EXPECT_EQ(at(w, 1, 1), kRed);
    // The new region replaces the empty one; intersecting the two would still let nothing through.
    EXPECT_EQ(SelectClipRgn(dc, corner), SIMPLEREGION);
    FillRect(dc, &all, green);
    EXPECT_EQ(at(w, 1, 1), kGreen);
    EXPECT_EQ(at(w, 20, 20), kRed);

    ASSERT_TRUE(DeleteObject(empty));
    EXPECT_EQ(SelectClipRgn(dc, empty), RGN_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    ReleaseDC(w, dc);
    EXPECT_EQ(FillRect(dc, &all, green), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Handles made after the deletions do not bring the old ones back.
    HRGN later = CreateRectRgn(0, 0, 1, 1);
    EXPECT_NE(later, empty);
    HDC other = GetDC(w);
    // A new context for the same window is live by now, yet the released handle must not reach it.
    EXPECT_EQ(SetROP2(dc, R2_XORPEN), 0);
    ReleaseDC(w, other);
    DeleteObject(later);
    DeleteObject(corner);
    DeleteObject(green);

    // A context on a destroyed window draws nothing.
    HDC orphan = GetDC(w);
    DestroyWindow(w);
    EXPECT_EQ(FillRect(orphan, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    ReleaseDC(nullptr, orphan);
}

TEST_F(ZsPixelTest, DisplayChangeFollowsTheModeList) {
    ZsTestDriver::setModes({{640, 480, 8}, {800, 600, 16}, {1024, 768, 32}});
    HWND a = topLevel(0, 0, 10, 10);
    HWND b = topLevel(20, 0, 10, 10, WS_POPUP);
    ZsTestDriver::pumpUntilIdle();
    // Drops what was heard while the windows were made, so later counts cover the mode changes
    // alone.
    take();

    DEVMODEA mode{};
    // Modes are numbered from 0, so 2 is the last of the three.
    EXPECT_TRUE(EnumDisplaySettingsA(nullptr, 2, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1024u);
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 3, &mode));

    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    mode.dmPelsWidth = 1024;
    mode.dmPelsHeight = 768;
    mode.dmBitsPerPel = 16;  // not a listed mode
    // The list has 1024x768 at 32 bits only. A refused mode must leave the metrics alone and send
    // no message.
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_TRUE(take({WM_DISPLAYCHANGE}).empty());

    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    std::vector<ZsHeard> heard = take({WM_DISPLAYCHANGE});  // sent: heard before the call returned
    ASSERT_EQ(heard.size(), 2u);
    // Both top-level windows must hear of it, in either order.
    EXPECT_TRUE((heard[0].window == a && heard[1].window == b) || (heard[0].window == b && heard[1].window == a));
    EXPECT_EQ(heard[0].wParam, 16u);
    EXPECT_EQ(heard[0].lParam, MAKELPARAM(800, 600));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    // This context and the registry key below stay open across the next change, and both must then
    // answer for the new mode.
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, nullptr), 0u);
    char depth[4] = {};
    DWORD size = sizeof depth;
    HKEY settings = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_CONFIG, "Display\\Settings", 0, KEY_READ, &settings), 0);
    ASSERT_EQ(RegQueryValueExA(settings, "BitsPerPixel", nullptr, nullptr, reinterpret_cast<BYTE*>(depth), &size), 0);
    EXPECT_STREQ(depth, "16");

    // A palette-indexed mode offers the system palette.
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = 8;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_NE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
    PALETTEENTRY entries[256];
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 256u);
    EXPECT_EQ(entries[255].peRed, 255);
    EXPECT_EQ(entries[0].peGreen, 0);
    // The last query replaced the buffer size with the data length, so it is set anew.
    size = sizeof depth;
    ASSERT_EQ(RegQueryValueExA(settings, "BitsPerPixel", nullptr, nullptr, reinterpret_cast<BYTE*>(depth), &size), 0);
    EXPECT_EQ(std::atoi(depth), 8);
    RegCloseKey(settings);

    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);  // back to the screen's own mode
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CXMIN), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CYMAXTRACK), 16384);
    ReleaseDC(nullptr, screen);
}

TEST_F(ZsPixelTest, ScreenFromTheEnvironment) {
    struct Case {
        const char* text;
        ZsScreenMode mode;
        bool logged;
    };
    // Malformed text, a zero side or a depth of 12 falls back to 1920x1080x32 and is logged; valid
    // text gives no log line.
    for (const Case& c : {Case{"800x600x8", {800, 600, 8}, false}, Case{"1024x768x4", {1024, 768, 4}, false},
                          Case{"800x600x12", {1920, 1080, 32}, true}, Case{"wide", {1920, 1080, 32}, true},
                          Case{"0x600x32", {1920, 1080, 32}, true}}) {
        ZsLogCapture log;
        setenv("HALVORN_SCREEN", c.text, 1);
        EXPECT_EQ(ZsHeadlessDisplay::screenFromEnvironment(), c.mode) << c.text;
        EXPECT_EQ(!log.lines().empty(), c.logged) << c.text;
    }
    unsetenv("HALVORN_SCREEN");
}

TEST_F(ZsPixelTest, UnopenableXDisplayRefusesTopLevelWindows) {
    const char* old = std::getenv("DISPLAY");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    setenv("DISPLAY", ":4321", 1);
    {
        ZsLogCapture log;
        // Choosing the back-end succeeds even when its display cannot be opened; the failure shows
        // in ready() and in window creation.
        ASSERT_TRUE(ZsDisplay::use("x11", nullptr));
        EXPECT_FALSE(ZsDisplay::current().ready());
        EXPECT_TRUE(log.contains("':4321' cannot be opened"));
        SetLastError(0);
        EXPECT_EQ(CreateWindowExA(0, kClass, "t", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    }
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // Later tests in this process need a display that works.
    EXPECT_TRUE(ZsDisplay::use("headless", nullptr));
    EXPECT_FALSE(ZsDisplay::use("wayland", nullptr));
}

TEST_F(ZsPixelTest, SavedPngHasTheClientSize) {
    // Unequal sides, so that swapped width and height would show.
    HWND w = topLevel(0, 0, 37, 21);
    std::map<HWND, uint32_t> colours{{w, kBlue}};
    paintInColours(colours);
    ZsTestDriver::pumpUntilIdle();
    std::string file = folder + "/client.png";
    ASSERT_TRUE(ZsTestDriver::saveClientPng(w, file));
    std::ifstream in(file, std::ios::binary);
    // Eight bytes of signature, four of length and four of chunk type come before the width at 16
    // and the height at 20; bytes 19 and 23 are their low ends.
    unsigned char header[24];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ(std::memcmp(header, "\x89PNG", 4), 0);
    EXPECT_EQ(header[19], 37);  // IHDR width and height, big-endian
    EXPECT_EQ(header[23], 21);
}

}  // namespace
