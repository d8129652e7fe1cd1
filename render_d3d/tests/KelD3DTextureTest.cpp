// Textures: conversion of the source layouts, format choice, the registry, packed texels
// and colour keys, binding, video-memory eviction and recovery after rebuilds and loss.
#include "KelD3DDeviceRecord.h"
#include "KelD3DRegistry.h"
#include "KelTextureFixture.h"
#include "KelTextureLayout.h"
#include "KelTextureOwner.h"
#include "ZxSurfaceFormat.h"

namespace {

using KelD3DTextureTest = KelTextureFixture;
using Bytes = std::vector<uint8_t>;

// Copies the converted pixels as tightly packed rows of width x height x components bytes. A
// texture without pixels gives an empty vector, so a comparison fails cleanly instead of reading
// through null.
Bytes pixelsOf(const KelD3DTexture& t) {
    const uint8_t* p = t.getPixels();
    // The cast comes first so that the whole product is computed in size_t rather than int.
    return p ? Bytes(p, p + static_cast<size_t>(t.getWidth()) * t.getHeight() * t.getComponents()) : Bytes{};
}

// One row of pixels in a source layout and the bytes it must become. The tests derive the width
// from the source length, so source has to hold a whole number of pixels.
struct Conversion {
    int format;
    Bytes source;  // one or more pixels
    Bytes expected;
};

// Both conversion tests run through this table, formats 0 to 13. Where alpha is reduced to two
// values the rows straddle the 128 passed in the image: in format 5 alpha 127 becomes 0 and 128
// becomes 255. In format 9 the fourth byte is ignored: a black pixel with 77 there gets alpha 0,
// and a non-black one with 0 there gets 255.
const Conversion kConversions[] = {
    {0, {7}, {7}},
    {1, {1, 2, 3}, {1, 2, 3}},
    {2, {1, 2, 3, 4}, {1, 2, 3, 4}},
    {3, {10, 20, 30, 40}, {20, 30, 40, 10}},
    {4, {9, 200}, {9, 200}},
    {5, {1, 1, 1, 0, 2, 2, 2, 127, 3, 3, 3, 128, 4, 4, 4, 255}, {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 255, 4, 4, 4, 255}},
    {6, {127, 1, 2, 3, 128, 4, 5, 6}, {1, 2, 3, 0, 4, 5, 6, 255}},
    {7, {5, 100, 6, 200}, {5, 0, 6, 255}},
    {8, {1, 2, 3, 4}, {3, 2, 1, 4}},
    {9, {0, 0, 0, 77, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 255}},
    {10, {1, 2, 3}, {3, 2, 1}},
    {11, {1, 2, 3, 100, 4, 5, 6, 200}, {3, 2, 1, 0, 6, 5, 4, 255}},
    {12, {0xFF}, {0, 0x1C, 0xF8}},
    {13, {0, 0xFF}, {0, 0, 0, 0, 0, 0x1C, 0xF8, 255}},
};

TEST(KelTextureConversionTest, SetImageConvertsEveryLayout) {
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(c.format);
        KelD3DTexture t;
        // Source bytes divided by bytes per source pixel give the width. Format 13 has two
        // one-byte pixels, so the width is 2 and eight bytes come out.
        const int width = static_cast<int>(c.source.size()) / KelTextureLayout::sourceBytes(c.format);
        KelTextureImage image{c.source.data(), width, 1, 0, c.format, 128};
        ASSERT_TRUE(t.setImage(image));
        // Checked apart from the pixels because pixelsOf sizes its copy by this count; a wrong
        // count would otherwise show up just as a length mismatch.
        EXPECT_EQ(t.getComponents(), KelTextureLayout::components(c.format));
        EXPECT_EQ(pixelsOf(t), c.expected);
    }
}

// Sends the same table through createEmpty, lock and unlock, so both ways of filling a texture are
// held to identical results.
TEST(KelTextureConversionTest, DynamicTexturesConvertOnUnlock) {
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(c.format);
        KelD3DTexture t;
        const int width = static_cast<int>(c.source.size()) / KelTextureLayout::sourceBytes(c.format);
        // There are no pixels yet: createEmpty takes the shape and format from the image and
        // accepts null data, which setImage refuses.
        KelTextureImage image{nullptr, width, 1, 0, c.format, 128};
        ASSERT_TRUE(t.createEmpty(image));
        EXPECT_TRUE(t.isDynamic());
        uint8_t* buffer = nullptr;
        ASSERT_TRUE(t.lock(&buffer));
        // The locked buffer is in the source layout, not the converted one, so the raw source
        // bytes go in unchanged and the converted pixels must be there once unlock returns.
        std::memcpy(buffer, c.source.data(), c.source.size());
        EXPECT_TRUE(t.unlock());
        EXPECT_EQ(pixelsOf(t), c.expected);
    }
}

TEST(KelTextureConversionTest, RefusedImagesLeaveTheTextureEmpty) {
    const uint8_t data[16] = {};
    // One reason for refusal per entry: a format past the last one, a negative format, zero width,
    // zero height, null data, and a size of 2^30 x 2^30, whose 2^60 texels overflow a 32-bit int.
    const KelTextureImage refused[] = {
        {data, 2, 2, 0, 14, 128}, {data, 2, 2, 0, -1, 128}, {data, 0, 2, 0, 1, 128},
        {data, 2, 0, 0, 1, 128},  {nullptr, 2, 2, 0, 1, 128}, {data, 1 << 30, 1 << 30, 0, 2, 128},
    };
    for (const KelTextureImage& image : refused) {
        KelD3DTexture t;
        EXPECT_FALSE(t.setImage(image));
        EXPECT_EQ(t.getComponents(), 0);
        EXPECT_EQ(t.getPixels(), nullptr);
        // Starts as a non-null junk pointer, so the check below proves that a refused lock writes
        // null and does not merely leave the argument alone.
        uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
        EXPECT_FALSE(t.lock(&buffer));
        EXPECT_EQ(buffer, nullptr);
    }
    KelD3DTexture t;
    // Null data is allowed here, so these two calls can fail just for the format and for the size.
    EXPECT_FALSE(t.createEmpty({nullptr, 4, 4, 0, 14, 128}));
    EXPECT_FALSE(t.createEmpty({nullptr, 1 << 30, 1 << 30, 0, 13, 128}));
    EXPECT_EQ(t.getComponents(), 0);
}

// Describes a texture surface by its bit count and channel masks. An alpha mask of 0 means that
// the format has no alpha.
DDSURFACEDESC formatDesc(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.ddpfPixelFormat = ZxSurfaceFormat::rgb(bits, r, g, b, a);
    return d;
}
// The descriptions come in near pairs: k555 and k1555 differ in the alpha mask alone, and so do
// kX888 and k8888. This lets the tests tell whether alpha is read from the mask and not from the
// bit count.
const DDSURFACEDESC k555 = formatDesc(16, 0x7C00, 0x03E0, 0x001F, 0);
const DDSURFACEDESC k565 = formatDesc(16, 0xF800, 0x07E0, 0x001F, 0);
const DDSURFACEDESC k4444 = formatDesc(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
const DDSURFACEDESC k1555 = formatDesc(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
const DDSURFACEDESC k8888 = formatDesc(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const DDSURFACEDESC kX888 = formatDesc(32, 0xFF0000, 0xFF00, 0xFF, 0);

// A divisor scales an 8-bit value down to its channel and the shift moves it into place, so 255
// divided by the divisor must be the largest value the channel can hold.
TEST(KelTextureFormatTest, ChannelsPackTheirFullValue) {
    KelD3DTextureFormat f;
    ASSERT_TRUE(KelD3DTextureFormat::fromDescription(k565, f));
    // Five bits hold 31 at most and only a divisor of 8 gives that from 255; the six green bits
    // need 4 to reach 63.
    EXPECT_EQ(255 / f.redDivisor, 31);
    EXPECT_EQ(255 / f.greenDivisor, 63);
    // The shift is the position of the mask's lowest set bit: 0x07E0 starts at bit 5, and the
    // alpha mask 0xF000 below at bit 12.
    EXPECT_EQ(f.greenShift, 5);
    ASSERT_TRUE(KelD3DTextureFormat::fromDescription(k4444, f));
    EXPECT_EQ(255 / f.alphaDivisor, 15);
    EXPECT_EQ(f.alphaShift, 12);
    ASSERT_TRUE(KelD3DTextureFormat::fromDescription(k8888, f));
    EXPECT_EQ(255 / f.blueDivisor, 255);
    ASSERT_TRUE(KelD3DTextureFormat::fromDescription(k1555, f));
    EXPECT_EQ(255 / f.alphaDivisor, 1);
    // Together with the line above this pins the one-bit divisor to 255: any smaller one would
    // already set the bit for an alpha of 254.
    EXPECT_EQ(254 / f.alphaDivisor, 0);

    DDSURFACEDESC alphaOnly = k8888;
    // The masks stay valid, so the refusal must come from the DDPF_ALPHA flag itself.
    alphaOnly.ddpfPixelFormat.dwFlags |= DDPF_ALPHA;
    DDSURFACEDESC noGreen = k565;
    noGreen.ddpfPixelFormat.dwGBitMask = 0;
    EXPECT_FALSE(KelD3DTextureFormat::fromDescription(alphaOnly, f));
    EXPECT_FALSE(KelD3DTextureFormat::fromDescription(noGreen, f));
}

TEST(KelTextureFormatTest, ChoosesOpaqueOneBitAndAlphaFormats) {
    // The expected values are indices into formats in the order they were added; -1 means that no
    // format serves.
    struct Case {
        const char* name;
        std::vector<DDSURFACEDESC> formats;
        bool keys;
        int opaque, oneBit, alpha;
    };
    // With 555, 565 and 4444 the opaque choice is 565 at index 1. One-bit alpha goes to 4444 at
    // index 2 without colour keys, but to the opaque 565 with them, since a key needs no alpha
    // bits. The last case has no alpha format at all: one-bit alpha finds none, while full alpha
    // falls back on the opaque choice.
    const Case cases[] = {
        {"555 565 4444", {k555, k565, k4444}, false, 1, 2, 2},
        {"555 565 4444 with keys", {k555, k565, k4444}, true, 1, 1, 2},
        {"8888 565 with keys", {k8888, k565}, true, 1, 1, 0},
        {"X888 8888", {kX888, k8888}, false, 0, 1, 1},
        {"1555 only", {k1555}, false, 0, 0, 0},
        {"555 then X888, no keys", {k555, kX888}, false, 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KelD3DDeviceRecord record;
        // Has to be set before chooseTextureFormats runs, because the one-bit choice depends on
        // it.
        record.colourKeyTextures = c.keys;
        for (const DDSURFACEDESC& d : c.formats) record.addFormat(d);
        record.chooseTextureFormats();
        EXPECT_EQ(record.opaqueFormat, c.opaque);
        EXPECT_EQ(record.oneBitAlphaFormat, c.oneBit);
        EXPECT_EQ(record.alphaFormat, c.alpha);
    }
}

TEST(KelTextureRegistryTest, GrowsByDoublingAndReusesEmptySlots) {
    KelD3DRegistry<int> registry;
    int items[25];
    for (int i = 0; i < 25; ++i) EXPECT_EQ(registry.add(&items[i]), i);
    // After 25 entries a capacity of 40 is one doubling from 20.
    EXPECT_EQ(registry.capacity(), 40);
    // Emptying a slot leaves the other indices as they are, which matters because textures
    // remember their own. New entries then fill the lowest hole first: 3, then 7, and 25 once no
    // hole is left.
    registry.empty(3);
    registry.empty(7);
    EXPECT_EQ(registry.at(3), nullptr);
    EXPECT_EQ(registry.add(&items[0]), 3);
    EXPECT_EQ(registry.add(&items[0]), 7);
    EXPECT_EQ(registry.add(&items[0]), 25);
    // Index 40 is the first past the capacity and -1 lies below it; both must answer null instead
    // of reading outside the array.
    EXPECT_EQ(registry.at(40), nullptr);
    EXPECT_EQ(registry.at(-1), nullptr);
}

// The default device with its triangle caps changed.
ZxDeviceEntry deviceWith(void (*change)(D3DDEVICEDESC&)) {
    // Works on a copy of the default entry and changes its software description, leaving the
    // hardware one alone. The parameter is a plain function pointer, so a lambda passed here
    // cannot capture anything.
    ZxDeviceEntry entry = ZxDeviceCatalog::defaultDevice();
    change(entry.software);
    return entry;
}

TEST_F(KelD3DTextureTest, DevicesRefuseSizesTheyCannotTake) {
    ZxMachine::setDevices({deviceWith([](D3DDEVICEDESC& d) { d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_POW2; })});
    ASSERT_EQ(startView(), 0);
    // 100 is not a power of two. The refusal must not use up a slot either: the next texture still
    // gets index 0.
    EXPECT_EQ(device()->addTexture(solidTexture(100, 64, 1, 2, 3)), -1);
    EXPECT_EQ(device()->addTexture(solidTexture(64, 32, 1, 2, 3)), 0);
    // The first view and its textures go before the machine gets another device. Resetting the
    // pointer and the list keeps the released objects from being used or released again.
    view->release();
    view = nullptr;
    for (KelD3DTexture* t : textures) t->release();
    textures.clear();

    ZxMachine::setDevices({deviceWith([](D3DDEVICEDESC& d) { d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; })});
    ASSERT_EQ(startView(), 0);
    // Both sides are powers of two, so it is the unequal sides that are refused here; the 32 x 32
    // texture then takes slot 0 of the new device.
    EXPECT_EQ(device()->addTexture(solidTexture(64, 32, 1, 2, 3)), -1);
    EXPECT_EQ(device()->addTexture(solidTexture(32, 32, 1, 2, 3)), 0);
}

TEST_F(KelD3DTextureTest, AlphaWithoutAlphaTestIsCutAtTheReference) {
    // Colour-keyed textures, no alpha compare.
    ZxMachine::setDevices({deviceWith([](D3DDEVICEDESC& d) {
        d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_TRANSPARENCY;
        d.dpcTriCaps.dwAlphaCmpCaps = 0;
    })});
    ASSERT_EQ(startView(), 0);
    // Four texels of a grey value and an alpha, on both sides of the cut: alpha 0 and 127 must
    // become the key, 128 and 255 fully opaque greys. 30 is 0x1E and 40 is 0x28.
    KelD3DTexture* t = makeTexture(4, 4, 1, {10, 0, 20, 127, 30, 128, 40, 255});
    ASSERT_GE(device()->addTexture(t), 0);
    const uint32_t key = 0x00FF00FF;
    EXPECT_EQ(texels(t->getSystemSurface()), (std::vector<uint32_t>{key, key, 0xFF1E1E1E, 0xFF282828}));
    EXPECT_EQ(t->getColourKey(), key);
    DDCOLORKEY ck{};
    // The key must also be set on the surface itself, with equal low and high values so that it
    // matches a single colour and not a range.
    ASSERT_EQ(t->getSystemSurface()->GetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);
    EXPECT_EQ(ck.dwColorSpaceLowValue, key);
    EXPECT_EQ(ck.dwColorSpaceHighValue, key);
}

TEST_F(KelD3DTextureTest, ColourKeyHidesEveryTransparentColourAndOnlyThem) {
    ZxMachine::setDevices({deviceWith([](D3DDEVICEDESC& d) { d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_TRANSPARENCY; })});
    ASSERT_EQ(startView(), 0);
    // Without colour keys the rest would test another path, so the device's choice is confirmed
    // first.
    ASSERT_TRUE(device()->getCurrentRecord()->colourKeyTextures);
    // Red and green transparent, magenta and white opaque.
    KelD3DTexture* t = makeTexture(5, 2, 2, {255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255});
    drawQuad(t);
    // Red and green both have alpha 0 and collapse into the key. Opaque magenta would be equal to
    // the key and vanish, so its blue is lowered by one to 0xFE; white does not collide and stays
    // exact.
    EXPECT_EQ(texels(t->getSystemSurface()), (std::vector<uint32_t>{0x00FF00FF, 0x00FF00FF, 0x00FF00FE, 0x00FFFFFF}));
    // The four points lie in the middle of the quarters of the 64 x 64 window, one per texel. The
    // keyed texels in the upper row let the blue behind the quad through.
    EXPECT_EQ(pixel(16, 16), 0x0000FFu);
    EXPECT_EQ(pixel(48, 16), 0x0000FFu);
    EXPECT_EQ(pixel(16, 48), 0xFF00FEu);
    EXPECT_EQ(pixel(48, 48), 0xFFFFFFu);
}

// Keeps the events in the order they arrive, so a test can check both their number and their
// values.
class CountingOwner : public KelTextureOwner {
public:
    void notify(int event) override { events.push_back(event); }
    std::vector<int> events;
};

TEST_F(KelD3DTextureTest, StaticTextureLoadsOnceAndTellsItsOwner) {
    ASSERT_EQ(startView(), 0);
    KelD3DTexture* t = solidTexture(8, 8, 200, 100, 50);
    CountingOwner owner8;
    t->setOwner(&owner8);
    // Cleared after the view has started, so the counts below cover the binds alone.
    ZxMachine::clearLog();
    t->bind(view);
    t->bind(view);
    // The handle is fetched on the first bind and reused on the second, yet the render state is
    // sent both times.
    EXPECT_EQ(calls("GetHandle"), 1);
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREHANDLE), (std::vector<DWORD>{t->getHandle(), t->getHandle()}));
    EXPECT_NE(t->getHandle(), 0u);
    EXPECT_EQ(owner8.events, std::vector<int>{8});
    // A reload repeats the upload and the owner's event 8, but the texture keeps registry slot 0
    // and is not entered twice.
    t->markForReload();
    t->bind(view);
    EXPECT_EQ(owner8.events, (std::vector<int>{8, 8}));
    EXPECT_EQ(t->getRegistryIndex(), 0);
    EXPECT_EQ(device()->getTextureRegistry().count(), 1);
}

TEST_F(KelD3DTextureTest, RefusedTextureDrawsUntextured) {
    ZxMachine::setDevices({deviceWith([](D3DDEVICEDESC& d) { d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_POW2; })});
    ASSERT_EQ(startView(), 0);
    KelD3DTexture* good = solidTexture(8, 8, 255, 0, 0);
    KelD3DTexture* refused = solidTexture(6, 8, 0, 255, 0);
    // The red texture is drawn first so that a handle left over from it would show. The refused
    // one must send handle 0 and come out white, neither red nor green.
    drawQuad(good);
    EXPECT_EQ(pixel(32, 32), 0xFF0000u);
    ZxMachine::clearLog();
    drawQuad(refused);
    EXPECT_EQ(refused->getRegistryIndex(), -1);
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREHANDLE), std::vector<DWORD>{0});
    EXPECT_EQ(pixel(32, 32), 0xFFFFFFu);
}

// A hardware device that textures from video memory only.
ZxDeviceEntry videoTextureDevice() {
    // Turns the default software device into a hardware one. Its capabilities are copied to the
    // hardware description before the software one is cleared; in the other order the copy would
    // be empty.
    ZxDeviceEntry entry = ZxDeviceCatalog::defaultDevice();
    entry.guid = IID_IDirect3DHALDevice;
    entry.hardware = entry.software;
    entry.hardware.dwDevCaps = (entry.hardware.dwDevCaps & ~D3DDEVCAPS_TEXTURESYSTEMMEMORY) | D3DDEVCAPS_TEXTUREVIDEOMEMORY;
    entry.software = D3DDEVICEDESC{};
    return entry;
}

TEST_F(KelD3DTextureTest, FullVideoMemoryEvictsTheLeastRecentlyUsedUntilEnoughIsFree) {
    // Room for the 64 x 64 render surfaces and eight 128 x 64 textures, nothing more.
    constexpr uint64_t kRender = 64 * 64 * 8, kSmall = 128 * 64 * 4;
    ZxMachine::setDevices({ZxDeviceCatalog::defaultDevice(), videoTextureDevice()});
    ZxMachine::setVideoMemory(kRender + 8 * kSmall);
    ASSERT_EQ(startView(), 0);
    ASSERT_TRUE(device()->getCurrentRecord()->texturesInVideoMemory);

    std::vector<KelD3DTexture*> small;
    for (int i = 0; i < 8; ++i) {
        small.push_back(solidTexture(128, 64, static_cast<uint8_t>(i), 0, 0));
        // The clock moves on before each bind, so no two textures share a time of last use and the
        // eviction order is fixed.
        ZsTestDriver::advanceClock(10);
        small.back()->bind(view);
        ASSERT_TRUE(small.back()->isResident()) << i;
    }
    // Used again: no longer the least recent.
    ZsTestDriver::advanceClock(10);
    small[0]->bind(view);

    // 256 x 128 = 32768 texels: four small ones must go, oldest first.
    KelD3DTexture* big = solidTexture(256, 128, 9, 9, 9);
    // The bind happens inside an open scene, where draws may still be waiting that use the
    // textures about to go. The batch must therefore be flushed, and once is enough for the four
    // evictions.
    device()->beginScene();
    ZxMachine::clearLog();
    big->bind(view);
    device()->endScene();
    EXPECT_TRUE(big->isResident());
    EXPECT_EQ(sent(D3DRENDERSTATE_FLUSHBATCH), std::vector<DWORD>{0});
    // The new texture takes 131072 bytes, four units. Texture 0 was used again, so the oldest are
    // 1 to 4, and no more than these may go.
    const bool expectResident[8] = {true, false, false, false, false, true, true, true};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(small[i]->isResident(), expectResident[i]) << i;

    // An evicted texture comes back when bound (evicting another).
    small[1]->bind(view);
    EXPECT_TRUE(small[1]->isResident());
    drawQuad(small[1]);
    // The red value 1 is the colour of texture 1 alone, so this shows that its own pixels were
    // uploaded again.
    EXPECT_EQ(pixel(32, 32), 0x010000u);
}

TEST_F(KelD3DTextureTest, EvictionGoesOnWhenTheFreedTexelsAreSmaller) {
    // Opaque textures in 565, alpha ones in 8888: freeing as many texels as the new texture
    // has frees only half its bytes.
    constexpr uint64_t kRender = 64 * 64 * 8, kSmall = 128 * 64 * 2;
    ZxMachine::setDevices({ZxDeviceCatalog::defaultDevice(), videoTextureDevice()});
    ZxMachine::setTextureFormats({k565, k8888});
    ZxMachine::setVideoMemory(kRender + 8 * kSmall);
    ASSERT_EQ(startView(), 0);
    std::vector<KelD3DTexture*> small;
    for (int i = 0; i < 8; ++i) {
        small.push_back(solidTexture(128, 64, static_cast<uint8_t>(i), 0, 0));
        ZsTestDriver::advanceClock(10);
        small.back()->bind(view);
        ASSERT_TRUE(small.back()->isResident()) << i;
    }
    // 128 x 128 RGBA: 16384 texels, 65536 bytes.
    KelD3DTexture* big = makeTexture(2, 128, 128, Bytes(128 * 128 * 4, 200));
    big->bind(view);
    EXPECT_TRUE(big->isResident());
    // Nothing was bound a second time, so the four oldest are simply 0 to 3.
    const bool expectResident[8] = {false, false, false, false, true, true, true, true};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(small[i]->isResident(), expectResident[i]) << i;
}

TEST_F(KelD3DTextureTest, SoftwareEvictionKeepsABackupCopy) {
    ASSERT_EQ(startView(), 0);
    KelD3DTexture* first = solidTexture(16, 16, 255, 0, 0);
    first->bind(view);
    ASSERT_TRUE(first->isResident());
    // The next texture's handle fails once: the first one is evicted to its backup.
    ZxMachine::forceFailure({"GetHandle", DDSCAPS_TEXTURE, 0, 1});
    KelD3DTexture* second = solidTexture(16, 16, 0, 255, 0);
    second->bind(view);
    // The bind must succeed in spite of the failure: evicting the first texture is followed by
    // another try for the handle.
    EXPECT_TRUE(second->isResident());
    EXPECT_FALSE(first->isResident());
    // The first texture gives up its system surface but has a backup surface, from which the draw
    // below can bring it back.
    EXPECT_EQ(first->getSystemSurface(), nullptr);
    EXPECT_NE(first->getBackupSurface(), nullptr);
    drawQuad(first);
    EXPECT_TRUE(first->isResident());
    EXPECT_EQ(pixel(32, 32), 0xFF0000u);
}

TEST_F(KelD3DTextureTest, TexturesDrawAgainAfterDeviceSwitchLossAndReinit) {
    ZxMachine::setDevices({ZxDeviceCatalog::defaultDevice(), videoTextureDevice()});
    // Fits the 64 x 64 render surfaces (32768 bytes) and the one texture (1024 bytes), with 100
    // bytes to spare. At 128 x 128 the render surfaces alone need 131072 bytes, which forces the
    // change of device below.
    ZxMachine::setVideoMemory(64 * 64 * 8 + 16 * 16 * 4 + 100);
    ASSERT_EQ(startView(), 0);
    ASSERT_TRUE(device()->getCurrentRecord()->isHardware);
    KelD3DTexture* t = solidTexture(16, 16, 0, 200, 0);
    drawQuad(t);
    EXPECT_EQ(pixel(32, 32), 0x00C800u);

    // Too big for video memory: the software device, and the texture registers again.
    ASSERT_TRUE(device()->resize(128, 128));
    ASSERT_FALSE(device()->getCurrentRecord()->isHardware);
    // An index belongs to the registry of one device. It must be dropped with that device, or the
    // texture would look registered on the new one.
    EXPECT_EQ(t->getRegistryIndex(), -1);
    drawQuad(t);
    EXPECT_EQ(pixel(32, 32), 0x00C800u);
    ASSERT_TRUE(device()->resize(64, 64));
    ASSERT_TRUE(device()->getCurrentRecord()->isHardware);
    drawQuad(t);
    EXPECT_EQ(pixel(32, 32), 0x00C800u);

    // Lost surfaces, the texture's video copy among them: the frame drawn while they were
    // lost is gone, the next one is whole.
    ZxMachine::loseSurfaces();
    drawQuad(t);
    drawQuad(t);
    EXPECT_TRUE(t->isResident());
    EXPECT_EQ(pixel(32, 32), 0x00C800u);

    device()->releaseDevice();
    // Releasing the device takes the registration and the surface, but not the converted pixels
    // that the texture holds itself, so it can draw again after init.
    EXPECT_EQ(t->getRegistryIndex(), -1);
    EXPECT_EQ(t->getSystemSurface(), nullptr);
    ASSERT_EQ(device()->init(window, 0, true), 0);
    drawQuad(t);
    EXPECT_EQ(pixel(32, 32), 0x00C800u);
}

TEST_F(KelD3DTextureTest, LockedDynamicTextureShowsItsLastFrame) {
    ASSERT_EQ(startView(), 0);
    KelD3DTexture* movie = new KelD3DTexture();
    textures.push_back(movie);
    ASSERT_TRUE(movie->createEmpty({nullptr, 4, 4, 0, 1, 128}));
    KelD3DTexture* other = solidTexture(4, 4, 255, 255, 0);

    uint8_t* frame = nullptr;
    ASSERT_TRUE(movie->lock(&frame));
    // Locked before any upload: untextured, not the previous shape's texture.
    drawQuad(other);
    ZxMachine::clearLog();
    drawQuad(movie);
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREHANDLE), std::vector<DWORD>{0});
    EXPECT_EQ(pixel(32, 32), 0xFFFFFFu);
    // Format 1 has three bytes per pixel, so the sixteen pixels start at multiples of 3.
    for (int i = 0; i < 16; ++i) frame[i * 3] = 255, frame[i * 3 + 1] = 0, frame[i * 3 + 2] = 0;
    ASSERT_TRUE(movie->unlock());
    drawQuad(movie);
    EXPECT_EQ(pixel(32, 32), 0xFF0000u);

    // The next frame is half written: the last one stays.
    ASSERT_TRUE(movie->lock(&frame));
    // Green is not written and relies on the buffer still holding the last frame: (255, 0, 0)
    // becomes (0, 0, 255), the pure blue expected after the unlock.
    for (int i = 0; i < 16; ++i) frame[i * 3] = 0, frame[i * 3 + 2] = 255;
    // Another texture in between forces the movie to be bound anew while it is locked; it must
    // show its uploaded red frame and not the half-written one.
    drawQuad(other);
    drawQuad(movie);
    EXPECT_EQ(pixel(32, 32), 0xFF0000u);
    ASSERT_TRUE(movie->unlock());
    drawQuad(movie);
    EXPECT_EQ(pixel(32, 32), 0x0000FFu);
}

TEST_F(KelD3DTextureTest, FailedRefillRegistersTheMovieAgain) {
    ASSERT_EQ(startView(), 0);
    KelD3DTexture* movie = new KelD3DTexture();
    textures.push_back(movie);
    ASSERT_TRUE(movie->createEmpty({nullptr, 4, 4, 0, 1, 128}));
    uint8_t* frame = nullptr;
    // An assertion that fails in here leaves the lambda and not the test, so the test body goes on
    // after it.
    auto write = [&](uint8_t r, uint8_t g, uint8_t b) {
        ASSERT_TRUE(movie->lock(&frame));
        for (int i = 0; i < 16; ++i) frame[i * 3] = r, frame[i * 3 + 1] = g, frame[i * 3 + 2] = b;
        ASSERT_TRUE(movie->unlock());
    };
    write(255, 0, 0);
    drawQuad(movie);
    ASSERT_EQ(movie->getRegistryIndex(), 0);

    write(0, 255, 0);
    // The movie already has a surface, so this failure strikes while the green frame is copied
    // into it, not while the texture is first registered.
    ZxMachine::forceFailure({"Lock", DDSCAPS_TEXTURE});
    drawQuad(movie);
    // After a failed refill the texture must not keep showing red. It leaves the registry, its
    // slot becomes null, and this one frame is drawn untextured in white.
    EXPECT_EQ(movie->getRegistryIndex(), -1);
    EXPECT_EQ(device()->getTextureRegistry().at(0), nullptr);
    EXPECT_EQ(pixel(32, 32), 0xFFFFFFu);
    // The green frame is still in the texture's own pixels, so the next draw registers it again
    // without another write.
    drawQuad(movie);
    EXPECT_EQ(pixel(32, 32), 0x00FF00u);
}

}  // namespace
