// Surface formats: descriptions, pitches, bytes kept between locks, refused sizes and
// layouts, lock rules, and the primary's description on screens of every depth.
#include "ZxDirectDrawFixture.h"

namespace {

// One format to create and what its description must report. The masks are in the order red,
// green, blue, alpha, and the flags must match exactly.
struct FormatCase {
    const char* name;
    DDPIXELFORMAT format;
    bool zBuffer;
    DWORD bits;
    DWORD masks[4];
    DWORD flags;
};

// The depth shares storage with dwRGBBitCount in this DirectX structure, which is why the test can
// compare the bit count of colour and depth formats in the same way.
DDPIXELFORMAT zFormat(DWORD bits) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_ZBUFFER;
    f.dwZBufferBitDepth = bits;
    return f;
}

class ZxSurfaceFormatTest : public ZxDirectDrawFixture {};

// Creates a surface in each format, checks its description, then fills it under one lock and reads
// part of it back under a second lock to show that the bytes are kept.
TEST_F(ZxSurfaceFormatTest, EachFormatDescribesItselfPadsRowsAndKeepsItsBytes) {
    const FormatCase cases[] = {
        {"8-bit indexed", indexed8(), false, 8, {0, 0, 0, 0}, DDPF_RGB | DDPF_PALETTEINDEXED8},
        {"565", rgbFormat(16, 0xF800, 0x07E0, 0x001F), false, 16, {0xF800, 0x07E0, 0x001F, 0}, DDPF_RGB},
        {"555", rgbFormat(16, 0x7C00, 0x03E0, 0x001F), false, 16, {0x7C00, 0x03E0, 0x001F, 0}, DDPF_RGB},
        {"1555", rgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000), false, 16, {0x7C00, 0x03E0, 0x001F, 0x8000},
         DDPF_RGB | DDPF_ALPHAPIXELS},
        {"4444", rgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000), false, 16, {0x0F00, 0x00F0, 0x000F, 0xF000},
         DDPF_RGB | DDPF_ALPHAPIXELS},
        {"888", rgbFormat(24, 0xFF0000, 0xFF00, 0xFF), false, 24, {0xFF0000, 0xFF00, 0xFF, 0}, DDPF_RGB},
        {"X888", rgbFormat(32, 0xFF0000, 0xFF00, 0xFF), false, 32, {0xFF0000, 0xFF00, 0xFF, 0}, DDPF_RGB},
        {"8888", rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), false, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         DDPF_RGB | DDPF_ALPHAPIXELS},
        {"z16", zFormat(16), true, 16, {0, 0, 0, 0}, DDPF_ZBUFFER},
        {"z24", zFormat(24), true, 24, {0, 0, 0, 0}, DDPF_ZBUFFER},
        {"z32", zFormat(32), true, 32, {0, 0, 0, 0}, DDPF_ZBUFFER},
    };
    IDirectDraw* dd = makeDirectDraw();
    // An odd width leaves every row short of a multiple of 16 bytes, so each format needs padding.
    constexpr DWORD kWidth = 7, kHeight = 3;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD caps = DDSCAPS_SYSTEMMEMORY | (c.zBuffer ? DDSCAPS_ZBUFFER : DDSCAPS_OFFSCREENPLAIN);
        IDirectDrawSurface* s = makeSurface(dd, kWidth, kHeight, caps, &c.format);
        ASSERT_NE(s, nullptr);
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
        EXPECT_EQ(d.dwWidth, kWidth);
        EXPECT_EQ(d.dwHeight, kHeight);
        EXPECT_EQ(d.ddpfPixelFormat.dwFlags, c.flags);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, c.bits);
        EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, c.masks[0]);
        EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, c.masks[1]);
        EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, c.masks[2]);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, c.masks[3]);
        // Checks that the requested capabilities are present; the surface may report more.
        EXPECT_EQ(d.ddsCaps.dwCaps & caps, caps);
        if (c.zBuffer) {
            EXPECT_TRUE(d.dwFlags & DDSD_ZBUFFERBITDEPTH);
            EXPECT_EQ(d.dwZBufferBitDepth, c.bits);
        }

        // Rounds the row up to 16 bytes: 7 pixels take 7, 14, 21 or 28 bytes at 8, 16, 24 or 32
        // bits, which gives pitches of 16, 16, 32 and 32.
        LONG pitch = static_cast<LONG>((kWidth * c.bits / 8 + 15) / 16 * 16);
        DDSURFACEDESC locked{};
        locked.dwSize = sizeof locked;
        ASSERT_EQ(s->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(locked.lPitch, pitch);
        auto* bytes = static_cast<uint8_t*>(locked.lpSurface);
        // Touches only the bytes of pixels and leaves the padding at the end of each row alone.
        for (DWORD y = 0; y < kHeight; ++y)
            for (DWORD x = 0; x < kWidth * c.bits / 8; ++x) {
                EXPECT_EQ(bytes[y * pitch + x], 0) << "new surfaces are zero-filled";
                // Gives every byte its own non-zero value. Rows are at most 28 bytes, so steps of
                // 50 never meet, and the largest value, 2 * 50 + 27 + 1 = 128, fits a byte.
                bytes[y * pitch + x] = static_cast<uint8_t>(y * 50 + x + 1);
            }
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
        // A rectangle lock points at its corner, with the same pitch.
        RECT r{2, 1, 5, 3};
        ASSERT_EQ(s->Lock(&r, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        bytes = static_cast<uint8_t*>(locked.lpSurface);
        EXPECT_EQ(locked.lPitch, pitch);
        // The rectangle is 3 pixels wide and 2 high, since right and bottom are exclusive. At 24
        // bits its first byte was written at row 1, byte 6, so it must hold 50 + 6 + 1 = 57.
        for (DWORD y = 0; y < 2; ++y)
            for (DWORD x = 0; x < 3 * c.bits / 8; ++x)
                EXPECT_EQ(bytes[y * pitch + x], static_cast<uint8_t>((y + 1) * 50 + (x + 2 * c.bits / 8) + 1));
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
        s->Release();
    }
    dd->Release();
}

// Each request breaks one rule and must return the error code for that kind of mistake: parameters
// for sizes, pixel format for layouts, caps for contradictory memory flags.
TEST_F(ZxSurfaceFormatTest, SizesAndLayoutsOutsideTheSubsetAreRefused) {
    IDirectDraw* dd = makeDirectDraw();
    DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    const DWORD sizes[][2] = {{0, 8}, {8, 0}, {16385, 8}, {8, 16385}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        EXPECT_EQ(makeSurface(dd, size[0], size[1], DDSCAPS_SYSTEMMEMORY, &x888, DDERR_INVALIDPARAMS), nullptr);
    }
    // Red 0xFC00 and green 0x07E0 both claim bit 10.
    DDPIXELFORMAT overlapping = rgbFormat(16, 0xFC00, 0x07E0, 0x001F);
    // Red starts at bit 16, beyond the 16 bits of the pixel.
    DDPIXELFORMAT tooWide = rgbFormat(16, 0x1F0000, 0x07E0, 0x001F);
    // Red has a gap between bit 0 and bit 12. Blue gives up bit 0, so the masks do not overlap and
    // the gap is what gets refused.
    DDPIXELFORMAT split = rgbFormat(16, 0xF000 | 0x0001, 0x07E0, 0x001E);
    DDPIXELFORMAT fourcc = x888;
    fourcc.dwFlags |= DDPF_FOURCC;
    DDPIXELFORMAT z12 = zFormat(12);
    for (const DDPIXELFORMAT* f : {&overlapping, &tooWide, &split, &fourcc})
        EXPECT_EQ(makeSurface(dd, 4, 4, DDSCAPS_SYSTEMMEMORY, f, DDERR_INVALIDPIXELFORMAT), nullptr);
    EXPECT_EQ(makeSurface(dd, 4, 4, DDSCAPS_SYSTEMMEMORY | DDSCAPS_ZBUFFER, &z12, DDERR_INVALIDPIXELFORMAT), nullptr);
    // System memory and video memory exclude each other, although the format itself is fine.
    EXPECT_EQ(makeSurface(dd, 4, 4, DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY, &x888, DDERR_INVALIDCAPS), nullptr);
    // Without a pixel format, the screen's.
    IDirectDrawSurface* s = makeSurface(dd, 4, 4, DDSCAPS_SYSTEMMEMORY, nullptr);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 32u);
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0xFF0000u);
    s->Release();
    dd->Release();
}

// Walks one surface through its lock states. The order matters: each expected error depends on
// whether the surface is locked at that point.
TEST_F(ZxSurfaceFormatTest, LockRules) {
    IDirectDraw* dd = makeDirectDraw();
    DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface* s = makeSurface(dd, 8, 8, DDSCAPS_SYSTEMMEMORY, &x888);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
    // The right edge 9 passes the width of 8; the second rectangle has equal left and right edges
    // and so no area.
    RECT outside{4, 4, 9, 8};
    RECT empty{2, 2, 2, 5};
    EXPECT_EQ(s->Lock(&outside, &d, 0, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(s->Lock(&empty, &d, 0, nullptr), DDERR_INVALIDRECT);
    // Succeeds because the two refused locks above left the surface unlocked. The next call then
    // fails, as a surface takes one whole-surface lock at a time.
    ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    DDSURFACEDESC wrongSize{};
    // Tried after the unlock, so the structure size is what gets refused and not a busy surface.
    wrongSize.dwSize = 12;
    EXPECT_EQ(s->Lock(nullptr, &wrongSize, 0, nullptr), DDERR_INVALIDPARAMS);

    IDirectDrawSurface* primary = makePrimary(dd);
    EXPECT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_CANTLOCKSURFACE);
    primary->Release();
    s->Release();
    dd->Release();
}

// Creates a primary on screens from 1 to 32 bits and expects it to take its size and format from
// the screen. Palette depths report no red mask; at 16 bits 0xF800 tells a 565 layout from a 555
// one, whose red is 0x7C00.
TEST_F(ZxSurfaceFormatTest, PrimaryHasTheScreensModeAtEveryDepth) {
    const struct {
        int bits;
        DWORD flags;
        DWORD red;
    } screens[] = {
        {1, DDPF_RGB | DDPF_PALETTEINDEXED1, 0}, {2, DDPF_RGB | DDPF_PALETTEINDEXED2, 0},
        {4, DDPF_RGB | DDPF_PALETTEINDEXED4, 0}, {8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0},
        {16, DDPF_RGB, 0xF800},                  {24, DDPF_RGB, 0xFF0000},
        {32, DDPF_RGB, 0xFF0000},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.bits);
        // Set before the DirectDraw object is made, so that each round starts on its own screen
        // depth.
        ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(800, 600, screen.bits));
        IDirectDraw* dd = makeDirectDraw();
        // The 32-bit layout's size is taken too.
        DDSURFACEDESC d{};
        d.dwSize = kZxSurfaceDescSize32;
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface* primary = nullptr;
        ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
        DDSURFACEDESC out{};
        out.dwSize = sizeof out;
        ASSERT_EQ(primary->GetSurfaceDesc(&out), DD_OK);
        EXPECT_EQ(out.dwWidth, 800u);
        EXPECT_EQ(out.dwHeight, 600u);
        EXPECT_EQ(out.ddpfPixelFormat.dwRGBBitCount, static_cast<DWORD>(screen.bits));
        EXPECT_EQ(out.ddpfPixelFormat.dwFlags, screen.flags);
        EXPECT_EQ(out.ddpfPixelFormat.dwRBitMask, screen.red);
        EXPECT_TRUE(out.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);
        // One primary per object.
        IDirectDrawSurface* second = nullptr;
        // Refused while the first primary is alive. After its release the same request must
        // succeed, so the limit concerns living surfaces and not the number ever created.
        EXPECT_EQ(dd->CreateSurface(&d, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
        primary->Release();
        ASSERT_EQ(dd->CreateSurface(&d, &second, nullptr), DD_OK);
        second->Release();
        dd->Release();
    }
}

}  // namespace
