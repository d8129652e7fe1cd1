// Blt between memory surfaces: copies, sub-rectangles, colour keys, mirrors, stretching,
// fills, destinations cut at the edges, and the refusals.
#include <functional>
#include <optional>

#include "ZxDirectDrawFixture.h"

namespace {

// Above every value s gives for the 4 by 4 source, so an untouched pixel cannot pass for a copied
// one.
constexpr uint32_t kUntouched = 0xEE;
// The source's pixel at (x, y): distinct values 0x01 .. 0x34.
uint32_t s(int x, int y) { return static_cast<uint32_t>(0x10 * y + x + 1); }

// Each test starts with a source holding the s values and a destination of the same 565 format
// filled with kUntouched.
class ZxBltTest : public ZxDirectDrawFixture {
protected:
    void SetUp() override {
        ZxDirectDrawFixture::SetUp();
        dd = makeDirectDraw();
        rgb565 = rgbFormat(16, 0xF800, 0x07E0, 0x001F);
        source = makeSurface(dd, 4, 4, DDSCAPS_SYSTEMMEMORY, &rgb565);
        dest = makeSurface(dd, 4, 4, DDSCAPS_SYSTEMMEMORY, &rgb565);
        fill(source, [](int x, int y) { return s(x, y); });
        fill(dest, [](int, int) { return kUntouched; });
    }
    // The surfaces go before the DirectDraw object that made them, and the base fixture is torn
    // down last.
    void TearDown() override {
        source->Release();
        dest->Release();
        dd->Release();
        ZxDirectDrawFixture::TearDown();
    }
    // Compares all 16 pixels, so a stray write outside the expected area fails too.
    void expectDest(const std::function<uint32_t(int, int)>& expected) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(dest, x, y), expected(x, y)) << "at " << x << "," << y;
    }

    IDirectDraw* dd = nullptr;
    DDPIXELFORMAT rgb565{};
    IDirectDrawSurface* source = nullptr;
    IDirectDrawSurface* dest = nullptr;
};

// One row of the table. A rectangle left empty is passed to Blt as null, meaning the whole
// surface; expected gives the destination's pixels afterwards.
struct BltCase {
    const char* name;
    std::optional<RECT> destRect;
    std::optional<RECT> sourceRect;
    DWORD flags;
    DWORD effects;
    std::optional<DDCOLORKEY> key;  // set on the source
    HRESULT result;
    std::function<uint32_t(int, int)> expected;
};

TEST_F(ZxBltTest, Table) {
    auto untouched = [](int, int) { return kUntouched; };
    // Right and bottom are exclusive, as usual for a RECT.
    auto inside = [](int x, int y, RECT r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    // Scaled reads follow pixel centres: shrinking 4 to 2 reads source column 1 at x = 0, since
    // 0.5 * 2 = 1. Cuts must not shift the mapping: mirroring into columns 2 to 5 shows source
    // column 3 at x = 2, and the 8 by 8 stretch from -4 shows column (0 + 4) / 2 = 2 at x = 0. The
    // key range 0x12 to 0x21 holds back 0x12, 0x13, 0x14 and 0x21. A destination wholly outside
    // succeeds and draws nothing, while a source reaching outside is refused.
    const BltCase cases[] = {
        {"copy", {}, {}, DDBLT_WAIT, 0, {}, DD_OK, s},
        {"sub-rectangles", RECT{0, 0, 2, 2}, RECT{1, 1, 3, 3}, DDBLT_WAIT, 0, {}, DD_OK,
         [&](int x, int y) { return inside(x, y, {0, 0, 2, 2}) ? s(x + 1, y + 1) : kUntouched; }},
        {"source key range keeps the destination", {}, {}, DDBLT_WAIT | DDBLT_KEYSRC, 0, DDCOLORKEY{0x12, 0x21},
         DD_OK, [](int x, int y) { return s(x, y) >= 0x12 && s(x, y) <= 0x21 ? kUntouched : s(x, y); }},
        {"mirror up-down", {}, {}, DDBLT_WAIT | DDBLT_DDFX, DDBLTFX_MIRRORUPDOWN, {}, DD_OK,
         [](int x, int y) { return s(x, 3 - y); }},
        {"mirror left-right", {}, {}, DDBLT_WAIT | DDBLT_DDFX, DDBLTFX_MIRRORLEFTRIGHT, {}, DD_OK,
         [](int x, int y) { return s(3 - x, y); }},
        {"stretch by nearest texel", {}, RECT{0, 0, 2, 2}, DDBLT_WAIT, 0, {}, DD_OK,
         [](int x, int y) { return s(x / 2, y / 2); }},
        {"shrink by nearest texel", RECT{0, 0, 2, 2}, {}, DDBLT_WAIT, 0, {}, DD_OK,
         [&](int x, int y) { return inside(x, y, {0, 0, 2, 2}) ? s(2 * x + 1, 2 * y + 1) : kUntouched; }},
        {"destination partly outside cuts the source with it", RECT{-2, -1, 2, 3}, {}, DDBLT_WAIT, 0, {}, DD_OK,
         [&](int x, int y) { return inside(x, y, {0, 0, 2, 3}) ? s(x + 2, y + 1) : kUntouched; }},
        {"mirrored and cut", RECT{2, 0, 6, 4}, {}, DDBLT_WAIT | DDBLT_DDFX, DDBLTFX_MIRRORLEFTRIGHT, {}, DD_OK,
         [](int x, int y) { return x >= 2 ? s(5 - x, y) : kUntouched; }},
        {"stretched and cut", RECT{-4, 0, 4, 8}, RECT{0, 0, 4, 4}, DDBLT_WAIT, 0, {}, DD_OK,
         [](int x, int y) { return s((x + 4) / 2, y / 2); }},
        {"destination wholly outside", RECT{10, 10, 14, 14}, {}, DDBLT_WAIT, 0, {}, DD_OK, untouched},
        {"source rectangle outside its surface", {}, RECT{0, 0, 5, 4}, DDBLT_WAIT, 0, {}, DDERR_INVALIDRECT,
         untouched},
        {"negative source rectangle", {}, RECT{-1, 0, 3, 4}, DDBLT_WAIT, 0, {}, DDERR_INVALIDRECT, untouched},
        {"empty source rectangle", {}, RECT{1, 1, 1, 3}, DDBLT_WAIT, 0, {}, DDERR_INVALIDRECT, untouched},
        {"empty destination rectangle", RECT{2, 2, 1, 3}, {}, DDBLT_WAIT, 0, {}, DDERR_INVALIDRECT, untouched},
        {"source key asked without one", {}, {}, DDBLT_WAIT | DDBLT_KEYSRC, 0, {}, DDERR_NOCOLORKEY, untouched},
        {"effects without their structure", {}, {}, DDBLT_WAIT | DDBLT_DDFX, ~0u, {}, DDERR_INVALIDPARAMS,
         untouched},
    };
    for (const BltCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share both surfaces, so pixels from the previous case have to be wiped first.
        fill(dest, [](int, int) { return kUntouched; });
        DDCOLORKEY key = c.key.value_or(DDCOLORKEY{});
        // A null key removes the one an earlier case left on the source; the DDERR_NOCOLORKEY row
        // depends on that.
        ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, c.key ? &key : nullptr), DD_OK);
        RECT d = c.destRect.value_or(RECT{}), r = c.sourceRect.value_or(RECT{});
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwDDFX = c.effects;
        // ~0 marks a case that leaves the effects structure out.
        DDBLTFX* effects = c.effects == ~0u ? nullptr : &fx;
        EXPECT_EQ(dest->Blt(c.destRect ? &d : nullptr, source, c.sourceRect ? &r : nullptr, c.flags, effects),
                  c.result);
        expectDest(c.expected);
    }
}

TEST_F(ZxBltTest, ColourFillAndOverlappingCopyWithinOneSurface) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x1234;
    // Two pixels wide and one high: only (1,1) and (2,1) take the colour.
    RECT r{1, 1, 3, 2};
    ASSERT_EQ(dest->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    expectDest([](int x, int y) { return y == 1 && (x == 1 || x == 2) ? 0x1234u : kUntouched; });
    // The fill colour comes from the effects structure, so a fill without one is refused.
    EXPECT_EQ(dest->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);

    // Shifting a surface right by one reads the pixels as they were before.
    RECT to{1, 0, 4, 4}, from{0, 0, 3, 4};
    // The rectangles overlap in columns 1 and 2. A plain left-to-right copy in place would spread
    // column 0 across the row, whereas each pixel must get its old left neighbour. Column 0 is
    // outside the target rectangle and is not compared.
    ASSERT_EQ(source->Blt(&to, source, &from, DDBLT_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 1; x < 4; ++x) EXPECT_EQ(pixelAt(source, x, y), s(x - 1, y));
}

TEST_F(ZxBltTest, MismatchedFormatsLockedAndBusySurfacesAreRefused) {
    // Also 16 bits per pixel; only the masks differ from the destination's, so comparing bit
    // counts would not be enough to refuse it.
    DDPIXELFORMAT rgb555 = rgbFormat(16, 0x7C00, 0x03E0, 0x001F);
    IDirectDrawSurface* other = makeSurface(dd, 4, 4, DDSCAPS_SYSTEMMEMORY, &rgb555);
    EXPECT_EQ(dest->Blt(nullptr, other, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
    other->Release();

    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    // A lock on either surface blocks the blit, so the source and then the destination are locked
    // in turn.
    ASSERT_EQ(source->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(dest->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(source->Unlock(nullptr), DD_OK);
    ASSERT_EQ(dest->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(dest->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(dest->Unlock(nullptr), DD_OK);
    // None of the refused blits may have written a pixel.
    expectDest([](int, int) { return kUntouched; });

    // Busy blits answer so even when asked to wait, then the blit goes through.
    ZxMachine::setBusyBlts(2);
    // Two busy answers are set up, so the first two calls fail without drawing and the third one
    // copies.
    EXPECT_EQ(dest->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(dest->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    expectDest([](int, int) { return kUntouched; });
    EXPECT_EQ(dest->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    expectDest(s);
}

TEST_F(ZxBltTest, ColourKeysAreKeptAndReported) {
    DDCOLORKEY key{};
    // Asking a new surface for its key is an error, not an empty range.
    EXPECT_EQ(source->GetColorKey(DDCKEY_SRCBLT, &key), DDERR_NOCOLORKEY);
    DDCOLORKEY set{5, 9};
    ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &set), DD_OK);
    ASSERT_EQ(source->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    EXPECT_EQ(key.dwColorSpaceLowValue, 5u);
    EXPECT_EQ(key.dwColorSpaceHighValue, 9u);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(source->GetSurfaceDesc(&d), DD_OK);
    // The description has to carry both the key and the flag that marks the field as filled.
    EXPECT_TRUE(d.dwFlags & DDSD_CKSRCBLT);
    EXPECT_EQ(d.ddckCKSrcBlt.dwColorSpaceHighValue, 9u);
    // The same range is refused as a destination key.
    EXPECT_EQ(source->SetColorKey(DDCKEY_DESTBLT, &set), DDERR_INVALIDPARAMS);

    // A key override on the blit wins over the surface's key.
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // 0x01 to 0x04 is exactly the first source row. The surface's own key, 5 to 9, matches no
    // source pixel, so an untouched first row can only come from the override.
    fx.ddckSrcColorkey = DDCOLORKEY{0x01, 0x04};
    ASSERT_EQ(dest->Blt(nullptr, source, nullptr, DDBLT_KEYSRCOVERRIDE, &fx), DD_OK);
    expectDest([](int x, int y) { return y == 0 ? kUntouched : s(x, y); });
}

}  // namespace
