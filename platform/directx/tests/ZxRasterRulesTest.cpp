/*
 * Pins down which pixels and colours the rasterizer must produce, by drawing a few primitives into
 * a small in-memory image and reading the result back. Each test builds one or more canvases, sets
 * render states and perhaps a texture, submits vertices, then compares single pixels or the number
 * of pixels that are not black. Draws are queued, so results may be read only after a flush: the
 * canvas helper for screen vertices flushes by itself, while a test that calls the rasterizer
 * directly has to do it. Expected values follow from coverage, interpolation and format
 * arithmetic, not from stored images.
 */
#include "ZxPixelCodec.h"
#include "ZxRasterizer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace ZxState;
using namespace ZxValue;

// A small XRGB8888 target with a depth buffer, drawn by one thread.
class Canvas {
public:
    // Rows take width * 4 bytes whatever the format, so a 16-bit target of width 4 uses 8 of its
    // 16 row bytes and row 1 still starts at byte 16. Depth starts at 0xFFFFFFFF, the farthest
    // value, so a first draw passes the default LESSEQUAL test.
    Canvas(uint32_t width, uint32_t height, ZxPixelFormat format = {})
        : width_(width), height_(height), pixels_(size_t(width) * 4 * height, 0), depth_(size_t(width) * height, 0xFFFFFFFFu),
          raster_(1)
    {
        target_.pixels = pixels_.data();
        target_.pitch = ptrdiff_t(width) * 4;
        target_.width = width;
        target_.height = height;
        target_.format = format;
        target_.depth = depth_.data();
        target_.depthPitch = ptrdiff_t(width) * 4;
        EXPECT_TRUE(raster_.setTarget(target_));
        // The default state culls one winding. With culling off, the tests may list corners in
        // either order.
        raster_.setRenderState(CullMode, CullNone);
    }

    ZxRasterizer& raster() { return raster_; }
    // Reads four bytes per pixel and drops the top one, so it suits 32-bit targets only. Narrower
    // formats are read through bytes() and a codec instead.
    uint32_t at(uint32_t x, uint32_t y) const
    {
        uint32_t v = 0;
        std::memcpy(&v, &pixels_[size_t(y) * width_ * 4 + x * 4], 4);
        return v & 0x00FFFFFFu;
    }
    const uint8_t* bytes() const { return pixels_.data(); }
    // Counts pixels that are not black, so a pixel drawn in black is missed. That is why the
    // vertex helpers default to 0x010101.
    size_t lit() const
    {
        size_t n = 0;
        for (uint32_t y = 0; y < height_; ++y)
            for (uint32_t x = 0; x < width_; ++x)
                n += at(x, y) != 0;
        return n;
    }
    // Flushes before it returns, so the vertices need not outlive the call and the pixels can be
    // read at once.
    void screen(ZxPrimitiveType type, std::vector<ZxScreenVertex> v)
    {
        raster_.drawScreen(type, v.data(), uint32_t(v.size()));
        raster_.flush();
    }
    // Turns the image into a coverage counter: each draw of the default colour adds 0x010101 to a
    // pixel, so 0x020202 means it was drawn twice. The depth test is off so that it cannot hide a
    // second draw.
    void additive()
    {
        raster_.setRenderState(AlphaBlendEnable, 1);
        raster_.setRenderState(SrcBlend, BlendOne);
        raster_.setRenderState(DestBlend, BlendOne);
        raster_.setRenderState(ZEnable, 0);
    }

private:
    uint32_t width_, height_;
    std::vector<uint8_t> pixels_;
    std::vector<uint32_t> depth_;
    ZxRasterTarget target_;
    // Declared after the buffers it points into, so it is destroyed before them.
    ZxRasterizer raster_;
};

// Note the order of the optional arguments: rhw comes before u and v, and z comes last although
// the vertex stores it third.
ZxScreenVertex sv(float x, float y, uint32_t color = 0xFF010101u, float rhw = 1.0f, float u = 0, float v = 0, float z = 0.5f)
{
    return ZxScreenVertex{x, y, z, rhw, color, 0xFF000000u, u, v};
}

// Lists the corners around the outline, as a triangle fan needs; the two triangles share the
// diagonal from (x0, y0) to (x1, y1).
std::vector<ZxScreenVertex> rect(float x0, float y0, float x1, float y1, uint32_t color = 0xFF010101u)
{
    return {sv(x0, y0, color), sv(x1, y0, color), sv(x1, y1, color), sv(x0, y1, color)};
}

// A pixel is covered when its centre, at x + 0.5 and y + 0.5, lies inside the shape or on a top or
// left edge. Centres on a right or bottom edge belong to the neighbour.
TEST(ZxRasterRulesTest, PixelCentresAndTheTopLeftRule)
{
    Canvas a(4, 4);
    // The centres (0.5, 0.5) and (1.5, 1.5) both lie on the outline, but only the first is on a
    // top and a left edge.
    a.screen(ZxPrimitiveType::TriangleFan, rect(0.5f, 0.5f, 1.5f, 1.5f));
    EXPECT_EQ(a.lit(), 1u);
    EXPECT_NE(a.at(0, 0), 0u); // its centre lies on the top and left edges

    Canvas b(4, 4);
    b.screen(ZxPrimitiveType::TriangleFan, rect(0.0f, 0.0f, 2.0f, 2.0f));
    EXPECT_EQ(b.lit(), 4u);

    // Less than half a sixteenth moves nothing.
    Canvas c(4, 4);
    // Positions snap to sixteenths: 0.52 * 16 = 8.32 and 0.48 * 16 = 7.68 both round to 8, which
    // is 0.5 again. Unsnapped, the square would still light one pixel, but it would be (1, 0),
    // hence the check of (0, 0) as well as the count.
    c.screen(ZxPrimitiveType::TriangleFan, rect(0.5f + 0.02f, 0.5f - 0.02f, 1.5f + 0.02f, 1.5f - 0.02f));
    EXPECT_EQ(c.lit(), 1u);
    EXPECT_NE(c.at(0, 0), 0u);
}

// Draws a distorted grid that fills the whole target and counts coverage by additive blending. A
// gap along a shared edge would leave 0 and an overlap would give 0x020202.
TEST(ZxRasterRulesTest, TrianglesSharingEdgesCoverEachPixelOnce)
{
    const uint32_t w = 96, h = 80, cells = 8;
    Canvas canvas(w, h);
    canvas.additive();
    // The fixed seed repeats the same mesh on every run. Cells are 12 by 10 pixels and the jitter
    // stays within 4, so neighbours in a row keep at least 4 pixels between them in x.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-4.0f, 4.0f);
    float px[cells + 1][cells + 1], py[cells + 1][cells + 1];
    for (uint32_t j = 0; j <= cells; ++j)
        for (uint32_t i = 0; i <= cells; ++i) {
            // Border vertices may slide along their border but not leave it, so the mesh still
            // reaches every edge pixel of the target.
            bool edgeX = i == 0 || i == cells, edgeY = j == 0 || j == cells;
            px[j][i] = float(i) * float(w) / cells + (edgeX ? 0.0f : jitter(random));
            py[j][i] = float(j) * float(h) / cells + (edgeY ? 0.0f : jitter(random));
        }
    std::vector<ZxScreenVertex> v;
    for (uint32_t j = 0; j < cells; ++j)
        for (uint32_t i = 0; i < cells; ++i) {
            ZxScreenVertex a = sv(px[j][i], py[j][i]), b = sv(px[j][i + 1], py[j][i + 1]);
            ZxScreenVertex c = sv(px[j + 1][i + 1], py[j + 1][i + 1]), d = sv(px[j + 1][i], py[j + 1][i]);
            // Both triangles of a cell use the diagonal from a to c, so diagonals are tested as
            // shared edges along with the cell sides.
            v.insert(v.end(), {a, b, c, a, c, d});
        }
    canvas.screen(ZxPrimitiveType::TriangleList, v);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(canvas.at(x, y), 0x010101u) << x << "," << y;
}

// Lines follow the diamond rule: a pixel is drawn when the line leaves the diamond around its
// centre, so the pixel where the line ends is left out. Points take the pixel that contains them.
TEST(ZxRasterRulesTest, LinesLeaveTheirEndPixelAndPointsTakeOne)
{
    Canvas a(8, 4);
    // Runs from the centre of pixel 0 to the centre of pixel 4, so pixels 0 to 3 are lit and pixel
    // 4 is not.
    a.screen(ZxPrimitiveType::LineList, {sv(0.5f, 1.5f), sv(4.5f, 1.5f)});
    EXPECT_EQ(a.lit(), 4u);
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_NE(a.at(x, 1), 0u) << x;

    // A strip draws its shared vertices once.
    Canvas b(8, 8);
    b.additive();
    // A closed square with sides 6 pixels long: each side draws its start but not its end, which
    // gives 4 * 6 = 24 pixels with every corner drawn by one side.
    b.screen(ZxPrimitiveType::LineStrip, {sv(0.5f, 0.5f), sv(6.5f, 0.5f), sv(6.5f, 6.5f), sv(0.5f, 6.5f), sv(0.5f, 0.5f)});
    EXPECT_EQ(b.lit(), 24u);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_LE(b.at(x, y), 0x010101u);

    // Starting inside a pixel's diamond draws that pixel.
    Canvas c(8, 4);
    // The start is 0.2 from the centre of pixel 0, inside its diamond. The end is 0.3 from the
    // centre of pixel 3, also inside, so the line never leaves that diamond and pixel 3 stays
    // dark.
    c.screen(ZxPrimitiveType::LineList, {sv(0.7f, 1.5f), sv(3.2f, 1.5f)});
    EXPECT_NE(c.at(0, 1), 0u);
    EXPECT_EQ(c.at(3, 1), 0u);

    Canvas d(8, 8);
    d.screen(ZxPrimitiveType::PointList, {sv(2.7f, 3.2f)});
    EXPECT_EQ(d.lit(), 1u);
    EXPECT_NE(d.at(2, 3), 0u);
}

// Draws the same three corners once as a triangle in point fill and once as a point list, and
// expects identical pixels. The three colours show that each point keeps the colour of its own
// vertex.
TEST(ZxRasterRulesTest, PointFillAndPointListsDrawTheirVerticesAlone)
{
    const std::vector<ZxScreenVertex> corners = {sv(2.5f, 2.5f, 0xFFFF0000u), sv(13.5f, 3.5f, 0xFF00FF00u),
                                                 sv(6.5f, 12.5f, 0xFF0000FFu)};
    struct Case {
        const char* name;
        ZxPrimitiveType type;
        uint32_t fill;
    };
    for (Case c : {Case{"point fill", ZxPrimitiveType::TriangleList, FillPoint},
                   Case{"point list", ZxPrimitiveType::PointList, FillSolid}}) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16);
        canvas.raster().setRenderState(FillMode, c.fill);
        canvas.screen(c.type, corners);
        EXPECT_EQ(canvas.lit(), 3u);
        EXPECT_EQ(canvas.at(2, 2), 0xFF0000u);
        EXPECT_EQ(canvas.at(13, 3), 0x00FF00u);
        EXPECT_EQ(canvas.at(6, 12), 0x0000FFu);
        // Nothing between them: the inside of the triangle stays clear.
        EXPECT_EQ(canvas.at(7, 6), 0u);
    }

    // A fan in point fill draws the vertices of its triangles and nothing else.
    Canvas fan(16, 16);
    fan.raster().setRenderState(FillMode, FillPoint);
    // The hub belongs to all three triangles of the fan, yet the image shows five distinct pixels,
    // one for each vertex.
    fan.screen(ZxPrimitiveType::TriangleFan,
               {sv(8.5f, 8.5f), sv(14.5f, 8.5f), sv(8.5f, 14.5f), sv(2.5f, 8.5f), sv(8.5f, 2.5f)});
    EXPECT_EQ(fan.lit(), 5u);
    for (auto [x, y] : {std::pair{8u, 8u}, std::pair{14u, 8u}, std::pair{8u, 14u}, std::pair{2u, 8u}, std::pair{8u, 2u}})
        EXPECT_NE(fan.at(x, y), 0u) << x << ", " << y;
}

// Checks that colours and texture coordinates are divided by w before they are interpolated, and
// that texture coordinates become plain screen-linear when TexturePerspective is off.
TEST(ZxRasterRulesTest, ColoursAndTextureCoordinatesInterpolateInPerspective)
{
    // Red 0 at the left (w 1), 255 at the right (w 4): the middle shows 255 * 0.2 = 51.
    Canvas colours(64, 4);
    colours.screen(ZxPrimitiveType::TriangleFan, {sv(0, 0, 0xFF000000u, 1.0f), sv(64, 0, 0xFFFF0000u, 0.25f),
                                                  sv(64, 4, 0xFFFF0000u, 0.25f), sv(0, 4, 0xFF000000u, 1.0f)});
    // Pixel 31's centre lies at 31.5 of 64.
    float t = 31.5f / 64.0f;
    // Interpolates red / w and 1 / w separately and divides. With t = 0.492 this gives 31.38 /
    // 0.631, about 49.7, where plain linear interpolation would give about 125.5.
    float expected = 255.0f * t * 0.25f / ((1 - t) + t * 0.25f);
    EXPECT_NEAR(float(colours.at(31, 1) >> 16), expected, 1.0f);

    std::vector<uint32_t> ramp(256);
    // Texel i holds red i, so the red value read back is the texture column that was sampled.
    for (uint32_t i = 0; i < 256; ++i)
        ramp[i] = 0xFF000000u | i << 16;
    ZxRasterTexture texture;
    texture.pixels = reinterpret_cast<const uint8_t*>(ramp.data());
    texture.pitch = 1024;
    texture.width = 256;
    texture.height = 1;
    for (uint32_t perspective : {1u, 0u}) {
        Canvas c(64, 4);
        c.raster().setTexture(&texture);
        c.raster().setRenderState(TextureMapBlend, TexDecal);
        c.raster().setRenderState(TexturePerspective, perspective);
        c.screen(ZxPrimitiveType::TriangleFan, {sv(0, 0, 0xFFFFFFFFu, 1.0f, 0, 0), sv(64, 0, 0xFFFFFFFFu, 0.25f, 1, 0),
                                                sv(64, 4, 0xFFFFFFFFu, 0.25f, 1, 1), sv(0, 4, 0xFFFFFFFFu, 1.0f, 0, 1)});
        // With perspective u is about 0.195, which is column 49; without it u is t, which is
        // column 126. The two results lie far beyond the tolerance of 1.
        float u = perspective ? t * 0.25f / ((1 - t) + t * 0.25f) : t;
        EXPECT_NEAR(float(c.at(31, 1) >> 16), std::floor(u * 256.0f), 1.0f) << perspective;
    }
}

// Unusable vertices make their primitive vanish but do not make the call fail; among these cases
// only an unknown primitive type is refused. Very large finite positions are valid and must still
// be clipped and drawn.
TEST(ZxRasterRulesTest, BadInputIsDroppedWithoutHarm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        ZxPrimitiveType type;
        std::vector<ZxClipVertex> vertices;
        // The expected return value of the draw call, which is separate from whether pixels
        // change: a NaN triangle is accepted and draws nothing.
        bool accepted;
        bool drawsSomething;
    };
    // With the default w of 1, x and y from -1 to 1 span the viewport.
    auto v = [](float x, float y, float z = 0.5f, float w = 1.0f) { return ZxClipVertex{x, y, z, w, 0xFFFFFFFFu, 0xFF000000u, 0, 0}; };
    // 3e38 is close to the largest float, about 3.4e38, so merely subtracting two such corners
    // overflows. In the five-vertex list the last two are NaN but form no whole triangle, so they
    // must not spoil the first.
    const Case cases[] = {
        {"NaN", ZxPrimitiveType::TriangleList, {v(nan, 0), v(1, 0), v(0, 1)}, true, false},
        {"infinite w", ZxPrimitiveType::TriangleList, {v(0, 0), v(1, 0), v(0, 1, 0.5f, inf)}, true, false},
        {"1e30", ZxPrimitiveType::TriangleList, {v(-1e30f, -1e30f), v(1e30f, -1e30f), v(0, 1e30f)}, true, true},
        {"3e38", ZxPrimitiveType::TriangleList, {v(-3e38f, -3e38f), v(3e38f, -3e38f), v(0, 3e38f)}, true, true},
        {"w 1e-30 behind the far plane", ZxPrimitiveType::TriangleList, {v(-1, -1), v(1, -1), v(0, 1, 0.5f, 1e-30f)}, true, true},
        {"zero area", ZxPrimitiveType::TriangleList, {v(0, 0), v(0.5f, 0.5f), v(1, 1)}, true, false},
        {"count 0", ZxPrimitiveType::TriangleList, {}, true, false},
        {"five of a list", ZxPrimitiveType::TriangleList, {v(-1, -1), v(1, -1), v(-1, 1), v(nan, nan), v(nan, nan)}, true, true},
        {"one of a line list", ZxPrimitiveType::LineList, {v(0, 0)}, true, false},
        {"unknown type", ZxPrimitiveType(7), {v(-1, -1), v(1, -1), v(-1, 1)}, false, false},
        {"type 0", ZxPrimitiveType(0), {v(-1, -1), v(1, -1), v(-1, 1)}, false, false},
        {"huge line", ZxPrimitiveType::LineList, {v(-1e30f, 0.1f), v(1e30f, 0.1f)}, true, true},
        {"NaN point", ZxPrimitiveType::PointList, {v(nan, 0)}, true, false},
    };
    for (const Case& c : cases) {
        Canvas canvas(32, 32);
        EXPECT_EQ(canvas.raster().drawClip(c.type, c.vertices.data(), uint32_t(c.vertices.size())), c.accepted) << c.name;
        canvas.raster().flush();
        EXPECT_EQ(canvas.lit() != 0, c.drawsSomething) << c.name;
    }

    // Screen-space vertices: rhw 0 or negative, NaN texture coordinates, enormous positions.
    Canvas canvas(32, 32);
    // Three triangles, each with one bad corner: rhw 0, rhw -1 and a NaN u. One such corner drops
    // its whole triangle, even with no texture set.
    canvas.screen(ZxPrimitiveType::TriangleList, {sv(0, 0, 0xFFFFFFFFu, 0.0f), sv(30, 0), sv(0, 30), sv(0, 0, 0xFFFFFFFFu, -1.0f), sv(30, 0), sv(0, 30),
                                                  sv(0, 0, 0xFFFFFFFFu, 1.0f, nan), sv(30, 0), sv(0, 30)});
    EXPECT_EQ(canvas.lit(), 0u);
    canvas.screen(ZxPrimitiveType::TriangleList, {sv(-1e30f, -1e30f, 0xFFFFFFFFu), sv(1e30f, 0, 0xFFFFFFFFu), sv(0, 1e30f, 0xFFFFFFFFu, 1e-30f)});
    EXPECT_GT(canvas.lit(), 0u);

    // Huge texture coordinates fold into the texture.
    uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    ZxRasterTexture texture;
    texture.pixels = reinterpret_cast<const uint8_t*>(texels);
    texture.pitch = 8;
    texture.width = texture.height = 2;
    // Only U changes its mode; V keeps the default wrap. The check asks for lit pixels, not for
    // particular colours, at coordinates this large.
    for (uint32_t mode : {AddressWrap, AddressMirror, AddressClamp}) {
        Canvas c(16, 16);
        c.raster().setTexture(&texture);
        c.raster().setRenderState(TextureAddressU, mode);
        c.raster().setRenderState(TextureMag, FilterLinear);
        c.screen(ZxPrimitiveType::TriangleList, {sv(0, 0, 0xFFFFFFFFu, 1, 1e30f, -3e38f), sv(16, 0, 0xFFFFFFFFu, 1, -1e38f, 2e9f),
                                                 sv(0, 16, 0xFFFFFFFFu, 1, 7e20f, 1.0f)});
        EXPECT_GT(c.lit(), 0u) << mode;
    }
}

// Each channel is cut out by its mask and widened to 8 bits so that a full field becomes 255. In
// the 4444 case green 8 of 15 becomes 8 * 17 = 0x88.
TEST(ZxRasterRulesTest, TexelsDecodeThroughTheirMasks)
{
    static const ZxPaletteEntry palette[256] = {{0, 0, 0, 0}, {10, 200, 30, 0}};
    struct Case {
        const char* name;
        ZxPixelFormat format;
        uint32_t raw;
        uint32_t expected; // XRGB after DECAL over black
    };
    const Case cases[] = {
        {"565", {16, 0xF800, 0x07E0, 0x001F, 0, nullptr}, 0xF81F, 0xFF00FF},
        {"555", {16, 0x7C00, 0x03E0, 0x001F, 0, nullptr}, 0x03E0, 0x00FF00},
        {"1555 opaque", {16, 0x7C00, 0x03E0, 0x001F, 0x8000, nullptr}, 0x8000 | 0x7C00, 0xFF0000},
        {"4444", {16, 0x0F00, 0x00F0, 0x000F, 0xF000, nullptr}, 0xF08F, 0x0088FF},
        {"888", {24, 0xFF0000, 0xFF00, 0xFF, 0, nullptr}, 0x123456, 0x123456},
        {"8888", {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, nullptr}, 0xFF654321u, 0x654321},
        {"palette", {8, 0, 0, 0, 0, palette}, 1, 0x0AC81E},
    };
    for (const Case& c : cases) {
        uint8_t texel[4];
        // Copies the low bytes first on a little-endian machine, so 8, 16 and 24-bit texels sit at
        // the start of the array.
        std::memcpy(texel, &c.raw, 4);
        ZxRasterTexture texture;
        texture.pixels = texel;
        texture.pitch = 4;
        texture.width = texture.height = 1;
        texture.format = c.format;
        Canvas canvas(4, 4);
        EXPECT_TRUE(canvas.raster().setTexture(&texture)) << c.name;
        canvas.raster().setRenderState(TextureMapBlend, TexDecal);
        canvas.screen(ZxPrimitiveType::TriangleFan, rect(0, 0, 4, 4, 0xFFFFFFFFu));
        EXPECT_EQ(canvas.at(1, 1), c.expected) << c.name;
    }

    // Without an alpha mask a texel is opaque: MODULATE keeps the vertex alpha, and the
    // alpha test sees it.
    uint32_t opaque = 0x00FFFFFFu;
    ZxRasterTexture texture;
    texture.pixels = reinterpret_cast<const uint8_t*>(&opaque);
    texture.pitch = 4;
    texture.width = texture.height = 1;
    Canvas canvas(4, 4);
    canvas.raster().setTexture(&texture);
    canvas.raster().setRenderState(AlphaTestEnable, 1);
    canvas.raster().setRenderState(AlphaFunc, CmpGreater);
    // AlphaRef runs to 65536, so this is one half. The vertex alpha 0x10 is about 0.06 and fails
    // the test; lit pixels would mean that the texel's alpha of 1 had replaced it.
    canvas.raster().setRenderState(AlphaRef, 32768);
    canvas.screen(ZxPrimitiveType::TriangleFan, rect(0, 0, 4, 4, 0x10FFFFFFu));
    EXPECT_EQ(canvas.lit(), 0u);
}

// The reverse of decoding: 8-bit channels are reduced to the width of their masks. In 565, green
// 64 becomes 16 of 63, and 16 << 5 = 0x200 joins the full red 0xF800 to give 0xFA00.
TEST(ZxRasterRulesTest, TargetsAreWrittenThroughTheirMasks)
{
    // Entry i is (i, 255 - i, 0). Against the cell middle (252, 68, 4), entries 219 and 220 tie
    // with red and green differences of 33 and 32, and the lower index is expected. The exact
    // colour (255, 64, 0) would pick 223 instead.
    static ZxPaletteEntry palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = ZxPaletteEntry{uint8_t(i), uint8_t(255 - i), 0, 0};
    struct Case {
        const char* name;
        ZxPixelFormat format;
        uint32_t expected;
    };
    // The colour 0x80FF4000 (alpha 0x80).
    const Case cases[] = {
        {"565", {16, 0xF800, 0x07E0, 0x001F, 0, nullptr}, 0xFA00},
        {"555", {16, 0x7C00, 0x03E0, 0x001F, 0, nullptr}, 0x7D00},
        {"1555", {16, 0x7C00, 0x03E0, 0x001F, 0x8000, nullptr}, 0x8000 | 0x7D00},
        {"4444", {16, 0x0F00, 0x00F0, 0x000F, 0xF000, nullptr}, 0x8F40},
        {"888", {24, 0xFF0000, 0xFF00, 0xFF, 0, nullptr}, 0xFF4000},
        {"8888", {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, nullptr}, 0x80FF4000u},
        // Nearest to the middle of the colour's table cell (252, 68, 4).
        {"palette nearest", {8, 0, 0, 0, 0, palette}, 219},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 4, c.format);
        canvas.screen(ZxPrimitiveType::TriangleFan, rect(0, 0, 4, 4, 0x80FF4000u));
        ZxPixelCodec codec(c.format);
        // Byte 16 starts row 1 in every format, because a canvas row is 16 bytes here. Adding one
        // pixel size selects pixel 1.
        EXPECT_EQ(codec.read(canvas.bytes() + 16 + codec.bytesPerPixel()), c.expected) << c.name;
        // The next pixel of the row holds the same: nothing spilled over.
        EXPECT_EQ(codec.read(canvas.bytes() + 16 + 2 * codec.bytesPerPixel()), c.expected) << c.name;
    }
}

TEST(ZxRasterRulesTest, FogBlendStippleAndDepthRules)
{
    // Table fog, linear from 0 to 10: w = 5 is half fog.
    Canvas fog(4, 4);
    fog.raster().setRenderState(FogEnable, 1);
    fog.raster().setRenderState(FogTableMode, FogLinear);
    // Float states travel as their bit pattern in a 32-bit value. The start keeps its default of
    // 0, so the fog factor is (10 - w) / 10.
    fog.raster().setRenderState(FogTableEnd, std::bit_cast<uint32_t>(10.0f));
    fog.raster().setRenderState(FogColor, 0x000000FFu);
    fog.raster().setRenderState(SpecularEnable, 0);
    std::vector<ZxScreenVertex> quad = rect(0, 0, 4, 4, 0xFFFF0000u);
    for (auto& vertex : quad)
        vertex.rhw = 0.2f;
    fog.screen(ZxPrimitiveType::TriangleFan, quad);
    EXPECT_NEAR(double(fog.at(1, 1) >> 16), 127.5, 1.0);
    EXPECT_NEAR(double(fog.at(1, 1) & 0xFF), 127.5, 1.0);

    // Source colour times itself, destination dropped.
    Canvas blend(4, 4);
    blend.raster().setRenderState(AlphaBlendEnable, 1);
    blend.raster().setRenderState(SrcBlend, BlendSrcColor);
    blend.raster().setRenderState(DestBlend, BlendZero);
    blend.screen(ZxPrimitiveType::TriangleFan, rect(0, 0, 4, 4, 0xFF804000u));
    // Red is 128 * 128 / 255, about 64 or 0x40; green is 64 * 64 / 255, about 16 or 0x10.
    EXPECT_EQ(blend.at(1, 1), 0x401000u);

    // Stipple rows: only odd columns of even rows.
    Canvas stipple(4, 4);
    stipple.raster().setRenderState(StippleEnable, 1);
    // In 0xAAAAAAAA bit 0 is clear and bit 1 is set, so the result also fixes bit 0 as column 0.
    // Odd rows keep the default pattern 0 and draw nothing, which leaves two pixels in each of
    // rows 0 and 2.
    for (uint32_t row = 0; row < 32; row += 2)
        stipple.raster().setRenderState(StipplePattern00 + row, 0xAAAAAAAAu);
    stipple.screen(ZxPrimitiveType::TriangleFan, rect(0, 0, 4, 4, 0xFFFFFFFFu));
    EXPECT_EQ(stipple.lit(), 4u);
    EXPECT_NE(stipple.at(1, 0), 0u);
    EXPECT_EQ(stipple.at(0, 0), 0u);
    EXPECT_EQ(stipple.at(1, 1), 0u);

    // Depth 1 meets the cleared far value: LESSEQUAL draws, LESS does not.
    for (uint32_t func : {CmpLessEqual, CmpLess}) {
        Canvas depth(4, 4);
        depth.raster().setRenderState(ZFunc, func);
        std::vector<ZxScreenVertex> far = rect(0, 0, 4, 4, 0xFFFFFFFFu);
        for (auto& vertex : far)
            vertex.sz = 1.0f;
        depth.screen(ZxPrimitiveType::TriangleFan, far);
        EXPECT_EQ(depth.lit(), func == CmpLessEqual ? 16u : 0u) << func;
    }
}

// Submits without the canvas helper, because that one flushes. Until the flush the rasterizer
// reports both the texture and the target memory as in use, and the image is unchanged.
TEST(ZxRasterRulesTest, DrawsWaitForTheFlush)
{
    Canvas canvas(8, 8);
    std::vector<ZxScreenVertex> quad = rect(0, 0, 8, 8, 0xFFFFFFFFu);
    uint32_t texel = 0xFFFFFFFFu;
    ZxRasterTexture texture;
    texture.pixels = reinterpret_cast<const uint8_t*>(&texel);
    texture.pitch = 4;
    texture.width = texture.height = 1;
    canvas.raster().setTexture(&texture);
    canvas.raster().drawScreen(ZxPrimitiveType::TriangleFan, quad.data(), 4);
    EXPECT_TRUE(canvas.raster().pending());
    EXPECT_TRUE(canvas.raster().usesMemory(&texel));
    EXPECT_TRUE(canvas.raster().usesMemory(canvas.bytes()));
    EXPECT_EQ(canvas.lit(), 0u);
    canvas.raster().flush();
    EXPECT_FALSE(canvas.raster().pending());
    // A flush ends the use of the texture memory, even though the texture is still set.
    EXPECT_FALSE(canvas.raster().usesMemory(&texel));
    EXPECT_EQ(canvas.lit(), 64u);
}

} // namespace
