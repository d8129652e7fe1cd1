/*
 * Builds a fixed list of small named scenes and renders them with the rasterizer into memory. The
 * helpers at the top make vertices, textures and draws, and goldenScenes combines them so that
 * most scenes isolate one feature. renderScene sets up a target, replays the draws in order and
 * decodes the result into a PngImage. Each draw starts from the base states plus its own, and
 * sceneStates gives that same combination as a block without rendering. Textures are referred to
 * by their index in the scene's own list.
 */
#include "RasterScenes.h"

#include "ZxPixelCodec.h"
#include "ZxRasterizer.h"

#include <cmath>
#include <cstring>

namespace {

using namespace ZxState;
using namespace ZxValue;

// A left-handed perspective: 60 degree field of view, 4:3, near 1, far 100.
ZxClipVertex eyeVertex(float x, float y, float z, uint32_t diffuse, float u, float v, uint32_t specular = 0xFF000000u)
{
    // f is the cotangent of half the field of view, about 1.732. With q = 100/99, a vertex at z =
    // 1 gets clip z 0 and one at z = 100 gets clip z 100, equal to its w, so depth after the
    // divide runs from 0 to 1. A vertex behind the eye keeps its negative w.
    const float f = 1.0f / std::tan(3.14159265f / 6.0f);
    const float near = 1.0f, far = 100.0f;
    float q = far / (far - near);
    return ZxClipVertex{x * f / (4.0f / 3.0f), y * f, z * q - near * q, z, diffuse, specular, u, v};
}

// The top left texel is a, and neighbours in either direction alternate.
SceneTexture checker(uint32_t size, uint32_t a, uint32_t b)
{
    SceneTexture t;
    t.width = t.height = size;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            t.texels.push_back(((x ^ y) & 1) ? b : a);
    return t;
}

// Texels whose red grows with u and green with v: shows addressing and filtering.
SceneTexture ramp(uint32_t size)
{
    // The size must be at least 2, because of the division by size - 1. A size of 4 gives the
    // levels 0, 85, 170 and 255, so each texel can be told from its colour.
    SceneTexture t;
    t.width = t.height = size;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            t.texels.push_back(0xFF000000u | (x * 255 / (size - 1)) << 16 | (y * 255 / (size - 1)) << 8 | 0x40);
    return t;
}

// Alpha falls from opaque at the top to clear at the bottom.
SceneTexture alphaStripes(uint32_t size)
{
    SceneTexture t;
    t.width = t.height = size;
    // Without this flag formatOf declares no alpha mask for the texels.
    t.alpha = true;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // For 8 rows alpha goes 255, 219 and so on down to 0, which again needs a size of at
            // least 2. The colour changes every two columns, so the stripes stay visible at a
            // constant alpha.
            uint32_t alpha = 255 - y * 255 / (size - 1);
            uint32_t rgb = (x / 2) & 1 ? 0xFFE020u : 0x20C0FFu;
            t.texels.push_back(alpha << 24 | rgb);
        }
    return t;
}

// The ground: a quad on y = -1 from z = 1.5 to 12, texture repeated `repeat` times.
std::vector<ZxClipVertex> ground(float uFrom, float uTo, uint32_t near = 0xFFFFFFFFu, uint32_t far = 0xFFFFFFFFu)
{
    // Strip order: near left, far left, near right, far right. The range uFrom to uTo serves v as
    // well, with uTo at the near edge. The range 0 to 4 repeats the texture four times each way,
    // and -1 to 2 covers three tiles including negative coordinates.
    return {eyeVertex(-3, -1, 1.5f, near, uFrom, uTo), eyeVertex(-3, -1, 12, far, uFrom, uFrom),
            eyeVertex(3, -1, 1.5f, near, uTo, uTo), eyeVertex(3, -1, 12, far, uTo, uFrom)};
}

// Clip space y points up, so y1 is the top edge and gets v0. The colours go round from the top
// left: c0 top left, c1 top right, c2 bottom right, c3 bottom left.
std::vector<ZxClipVertex> quad(float x0, float y0, float x1, float y1, float z, uint32_t c0, uint32_t c1,
                               uint32_t c2, uint32_t c3, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
                               uint32_t specular = 0xFF000000u)
{
    // Two triangles of a list, clockwise on the screen.
    ZxClipVertex a = clipVertex(x0, y1, z, c0, u0, v0, specular);
    ZxClipVertex b = clipVertex(x1, y1, z, c1, u1, v0, specular);
    ZxClipVertex c = clipVertex(x1, y0, z, c2, u1, v1, specular);
    ZxClipVertex d = clipVertex(x0, y0, z, c3, u0, v1, specular);
    return {a, b, c, a, c, d};
}

// texture is an index into the scene's textures, and a negative value means none.
SceneDraw draw(std::vector<ZxClipVertex> vertices, ZxPrimitiveType type = ZxPrimitiveType::TriangleList,
               std::vector<std::pair<uint32_t, uint32_t>> states = {}, int texture = -1)
{
    SceneDraw d;
    d.clip = std::move(vertices);
    d.type = type;
    d.states = std::move(states);
    d.texture = texture;
    return d;
}

// Fields not passed here keep RasterScene's defaults; goldenScenes changes them afterwards on the
// finished scene.
RasterScene scene(std::string name, std::vector<SceneDraw> draws, std::vector<SceneTexture> textures = {})
{
    RasterScene s;
    s.name = std::move(name);
    s.draws = std::move(draws);
    s.textures = std::move(textures);
    return s;
}

std::vector<ZxClipVertex> gouraudTriangle()
{
    return {clipVertex(0.0f, 0.85f, 0.5f, 0xFFFF0000u), clipVertex(0.85f, -0.8f, 0.5f, 0xFF00FF00u),
            clipVertex(-0.85f, -0.8f, 0.5f, 0xFF0000FFu)};
}

// The red triangle comes first at depth z0 and the blue one second at z1. As w is 1, these values
// are the depths themselves.
std::vector<ZxClipVertex> overlapping(float z0, float z1)
{
    std::vector<ZxClipVertex> v = {clipVertex(-0.8f, 0.7f, z0, 0xFFE03030u), clipVertex(0.4f, 0.7f, z0, 0xFFE03030u),
                                   clipVertex(-0.2f, -0.8f, z0, 0xFFE03030u), clipVertex(-0.4f, 0.5f, z1, 0xFF3060E0u),
                                   clipVertex(0.8f, 0.5f, z1, 0xFF3060E0u), clipVertex(0.2f, -0.7f, z1, 0xFF3060E0u)};
    return v;
}

} // namespace

// With w = 1 the divide changes nothing, so x, y and z are final positions and texture coordinates
// interpolate linearly.
ZxClipVertex clipVertex(float x, float y, float z, uint32_t diffuse, float u, float v, uint32_t specular)
{
    return ZxClipVertex{x, y, z, 1.0f, diffuse, specular, u, v};
}

// Only the alpha mask varies; the rest is the default format. An opaque texture gets mask 0 even
// though its texels carry 0xFF in the top byte.
ZxPixelFormat formatOf(const SceneTexture& texture)
{
    ZxPixelFormat f;
    f.alphaMask = texture.alpha ? 0xFF000000u : 0;
    return f;
}

// Culling is off so that a scene's winding matters only where it sets CullMode itself. A draw's
// own states are applied after these and win, as in checker_affine.
std::vector<std::pair<uint32_t, uint32_t>> sceneBaseStates()
{
    return {{CullMode, CullNone}, {TexturePerspective, 1}};
}

std::vector<RasterScene> goldenScenes()
{
    std::vector<RasterScene> all;
    const uint32_t white = 0xFFFFFFFFu;
    all.push_back(scene("gouraud", {draw(gouraudTriangle())}));
    {
        // A fan of four coloured vertices: each triangle takes its first vertex's colour.
        std::vector<ZxClipVertex> v = {clipVertex(-0.8f, 0.8f, 0.5f, 0xFFFF4040u), clipVertex(0.8f, 0.8f, 0.5f, 0xFF40FF40u),
                                       clipVertex(0.8f, -0.8f, 0.5f, 0xFF4040FFu), clipVertex(-0.8f, -0.8f, 0.5f, 0xFFFFFF40u)};
        all.push_back(scene("flat", {draw(v, ZxPrimitiveType::TriangleFan, {{ShadeMode, ShadeFlat}})}));
    }
    // Red is at 0.3 and blue, drawn later, at 0.6, so the order of drawing opposes the order of
    // depth. Without depth writes red leaves nothing for blue to be tested against. In depth_equal
    // both lie at 0.5, so the overlap shows how ties are decided.
    all.push_back(scene("depth_write_on", {draw(overlapping(0.3f, 0.6f))}));
    all.push_back(scene("depth_write_off", {draw(overlapping(0.3f, 0.6f), ZxPrimitiveType::TriangleList, {{ZWriteEnable, 0}})}));
    all.push_back(scene("depth_equal", {draw(overlapping(0.5f, 0.5f))}));

    SceneTexture board = checker(8, 0xFFF0F0F0u, 0xFF304080u);
    all.push_back(scene("checker_perspective", {draw(ground(0, 4), ZxPrimitiveType::TriangleStrip, {}, 0)}, {board}));
    all.push_back(scene("checker_affine", {draw(ground(0, 4), ZxPrimitiveType::TriangleStrip, {{TexturePerspective, 0}}, 0)}, {board}));
    // Alters the scene pushed just before, so this line must stay directly behind its push_back.
    // The same holds for the other uses of back() below.
    all.back().oracle = false;
    // One repeat over the whole ground magnifies the texels near the eye, where the filters differ
    // most. This scene sets no filter and so also pins the default one.
    all.push_back(scene("checker_nearest", {draw(ground(0, 1), ZxPrimitiveType::TriangleStrip, {}, 0)}, {board}));
    all.push_back(scene("checker_bilinear", {draw(ground(0, 1), ZxPrimitiveType::TriangleStrip,
                                                  {{TextureMag, FilterLinear}, {TextureMin, FilterLinear}}, 0)}, {board}));
    SceneTexture steps = ramp(4);
    // Coordinates from -1 to 2 leave the texture on both sides, so each mode must handle negative
    // values too. Wrapping is not set explicitly and rests on the default.
    all.push_back(scene("address_wrap", {draw(ground(-1, 2), ZxPrimitiveType::TriangleStrip, {}, 0)}, {steps}));
    all.push_back(scene("address_mirror", {draw(ground(-1, 2), ZxPrimitiveType::TriangleStrip,
                                                {{TextureAddressU, AddressMirror}, {TextureAddressV, AddressMirror}}, 0)}, {steps}));
    all.push_back(scene("address_clamp", {draw(ground(-1, 2), ZxPrimitiveType::TriangleStrip,
                                               {{TextureAddressU, AddressClamp}, {TextureAddressV, AddressClamp}}, 0)}, {steps}));

    // Texture blends over a backdrop so that alpha shows.
    SceneTexture glass = alphaStripes(8);
    // Covers the full target at depth 0.9, behind the quads at 0.5, and goes from dark grey at the
    // top to light grey at the bottom. It must be drawn first, as blending reads what is already
    // there.
    auto backdrop = [] { return draw(quad(-1, -1, 1, 1, 0.9f, 0xFF606060u, 0xFF606060u, 0xFFA0A0A0u, 0xFFA0A0A0u)); };
    std::vector<std::pair<uint32_t, uint32_t>> blending = {{AlphaBlendEnable, 1}, {SrcBlend, BlendSrcAlpha}, {DestBlend, BlendInvSrcAlpha}};
    // Works on a copy, so the mode of one scene does not pile up in the list used by the next.
    auto withBlend = [&](uint32_t mode) {
        auto s = blending;
        s.push_back({TextureMapBlend, mode});
        return s;
    };
    // Vertex alpha is 0xFF at all four corners, so with the glass texture any transparency comes
    // from the texels.
    std::vector<ZxClipVertex> tinted = quad(-0.8f, -0.8f, 0.8f, 0.8f, 0.5f, 0xFFFF8080u, 0xFF80FF80u, 0xFF8080FFu, white);
    all.push_back(scene("modulate_rgb", {draw(tinted, ZxPrimitiveType::TriangleList, {}, 0)}, {board}));
    all.push_back(scene("modulate_rgba", {backdrop(), draw(tinted, ZxPrimitiveType::TriangleList, withBlend(TexModulate), 0)}, {glass}));
    all.push_back(scene("decal", {backdrop(), draw(tinted, ZxPrimitiveType::TriangleList, withBlend(TexDecal), 0)}, {glass}));
    {
        // The colours of tinted with alpha 0x80, so that the vertex alpha's part in the result
        // becomes visible.
        std::vector<ZxClipVertex> half = quad(-0.8f, -0.8f, 0.8f, 0.8f, 0.5f, 0x80FF8080u, 0x8080FF80u, 0x808080FFu, 0x80FFFFFFu);
        all.push_back(scene("modulate_alpha", {backdrop(), draw(half, ZxPrimitiveType::TriangleList, withBlend(TexModulateAlpha), 0)}, {glass}));
    }
    {
        // Specular is black at the top, grey at the bottom right and blue at the bottom left. At
        // the bottom left blue adds up to 0x30 + 0xF0 = 0x120, past a byte, so the scene also
        // exercises saturation.
        std::vector<ZxClipVertex> v = {clipVertex(0.0f, 0.85f, 0.5f, 0xFF603020u, 0, 0, 0xFF000000u),
                                       clipVertex(0.85f, -0.8f, 0.5f, 0xFF203060u, 0, 0, 0xFFC0C0C0u),
                                       clipVertex(-0.85f, -0.8f, 0.5f, 0xFF206030u, 0, 0, 0xFF0000F0u)};
        all.push_back(scene("specular", {draw(v, ZxPrimitiveType::TriangleList, {{SpecularEnable, 1}})}));
    }
    {
        // Three quads with fog factors 0 (all fog), 128 and 255 (no fog).
        std::vector<SceneDraw> draws;
        const uint32_t factors[3] = {0, 128, 255};
        for (int i = 0; i < 3; ++i) {
            // The quads start at -0.95, -0.30 and 0.35 and are 0.55 wide, which leaves a gap of
            // 0.1 between them.
            float x0 = -0.95f + 0.65f * float(i);
            // The fog factor travels in the top byte of the specular colour, so factor 128 becomes
            // 0x80000000 with no specular colour.
            draws.push_back(draw(quad(x0, -0.8f, x0 + 0.55f, 0.8f, 0.5f, white, white, white, white, 0, 0, 2, 2, factors[i] << 24),
                                 ZxPrimitiveType::TriangleList, {{FogEnable, 1}, {FogColor, 0xFFC08040u}}, 0));
        }
        all.push_back(scene("fog_levels", draws, {board}));
    }
    {
        // The two quads have alpha 128 and 127, one step apart around the middle of the range, so
        // a small error in scaling or comparing the reference changes which of them appears.
        std::vector<std::pair<uint32_t, uint32_t>> test = {{AlphaTestEnable, 1}, {AlphaFunc, CmpGreater}, {AlphaRef, 32768}};
        all.push_back(scene("alpha_test", {draw(quad(-0.9f, -0.8f, -0.05f, 0.8f, 0.5f, 0x80FF8000u, 0x80FF8000u, 0x80FF8000u, 0x80FF8000u), ZxPrimitiveType::TriangleList, test),
                                           draw(quad(0.05f, -0.8f, 0.9f, 0.8f, 0.5f, 0x7F00FF80u, 0x7F00FF80u, 0x7F00FF80u, 0x7F00FF80u), ZxPrimitiveType::TriangleList, test)}));
    }
    {
        // The second triangle is nearer here, 0.4 against 0.5, so it blends over the first where
        // they overlap. Alpha 0xA0 weighs the source by 160/255, about 0.63, and the destination
        // by the remaining 0.37.
        std::vector<ZxClipVertex> v = overlapping(0.5f, 0.4f);
        for (auto& vertex : v)
            vertex.diffuse = (vertex.diffuse & 0x00FFFFFFu) | 0xA0000000u;
        v[3].diffuse = 0x20FFFF00u; // fading in across the second triangle
        all.push_back(scene("blend_source_alpha", {draw(v, ZxPrimitiveType::TriangleList, blending)}));
    }
    {
        SceneTexture keyed = checker(8, 0xFFFF00FFu, 0xFF40C040u);
        keyed.colorKey = true;
        // Equal bounds select one exact colour, the magenta half of the board. The key has a zero
        // top byte, unlike the texels, whose alpha is not declared in the format.
        keyed.keyLow = keyed.keyHigh = 0x00FF00FFu;
        all.push_back(scene("color_key", {draw(tinted, ZxPrimitiveType::TriangleList, {{ColorKeyEnable, 1}}, 0)}, {keyed}));
        all.back().oracle = false;
    }
    {
        // A centre and seven rim points 2 pi / 7 apart give six triangles, leaving one wedge open.
        // The rim runs counter-clockwise, so the fan relies on culling being off.
        std::vector<ZxClipVertex> fan = {clipVertex(0, 0, 0.5f, 0xFFFFFFFFu)};
        for (int i = 0; i <= 6; ++i) {
            float angle = float(i) * 3.14159265f / 3.5f;
            // The shift binds tighter than the or, so full red, green and blue take turns. From i
            // = 5 the product carries out of its 24 bits (0x303030 * 6 = 0x1212120), but the top
            // byte is already 0xFF and alpha stays opaque.
            fan.push_back(clipVertex(0.8f * std::cos(angle), 0.9f * std::sin(angle), 0.5f, 0xFF000000u | (0x303030u * uint32_t(i + 1)) | 0xFF0000u >> (i % 3 * 8)));
        }
        all.push_back(scene("wireframe", {draw(fan, ZxPrimitiveType::TriangleFan, {{FillMode, FillWireframe}})}));
        all.back().oracle = false;
        all.push_back(scene("fill_points", {draw(fan, ZxPrimitiveType::TriangleFan, {{FillMode, FillPoint}})}));
        all.back().oracle = false;
        std::vector<ZxClipVertex> dots;
        // A grid of 13 by 9 points. The largest colour terms are 12 * 19 = 228 and 8 * 28 = 224,
        // so neither spills into the next channel.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x)
                dots.push_back(clipVertex(-0.9f + 0.15f * float(x), -0.85f + 0.2f * float(y), 0.5f, 0xFF000000u | uint32_t(x * 19) << 16 | uint32_t(y * 28) << 8 | 0xC0));
        all.push_back(scene("points", {draw(dots, ZxPrimitiveType::PointList)}));
        all.back().oracle = false;
        std::vector<ZxClipVertex> zigzag;
        // Odd points stay at 0.7 while even ones climb from -0.6 to -0.2, so the eight segments
        // have varying slopes.
        for (int i = 0; i < 9; ++i)
            zigzag.push_back(clipVertex(-0.9f + 0.225f * float(i), (i & 1) ? 0.7f : -0.6f + 0.05f * float(i), 0.5f, (i & 1) ? 0xFFFFFF00u : 0xFF00FFFFu));
        all.push_back(scene("line_strip", {draw(zigzag, ZxPrimitiveType::LineStrip)}));
        all.back().oracle = false;
    }
    {
        // Left: clockwise on the screen; right: counter-clockwise.
        std::vector<ZxClipVertex> v = {clipVertex(-0.9f, 0.7f, 0.5f, 0xFFFF6040u), clipVertex(-0.1f, 0.7f, 0.5f, 0xFFFF6040u),
                                       clipVertex(-0.5f, -0.7f, 0.5f, 0xFFFFC040u), clipVertex(0.1f, 0.7f, 0.5f, 0xFF40A0FFu),
                                       clipVertex(0.5f, -0.7f, 0.5f, 0xFF40FFC0u), clipVertex(0.9f, 0.7f, 0.5f, 0xFF40A0FFu)};
        // The same vertices three times, so the pictures differ only by the cull mode. CullCW
        // drops the left triangle and CullCCW the right one.
        all.push_back(scene("cull_none", {draw(v)}));
        all.push_back(scene("cull_cw", {draw(v, ZxPrimitiveType::TriangleList, {{CullMode, CullCW}})}));
        all.push_back(scene("cull_ccw", {draw(v, ZxPrimitiveType::TriangleList, {{CullMode, CullCCW}})}));
    }
    {
        std::vector<ZxClipVertex> strip, fan;
        // The strip ends at x = -0.11 and the fan starts no further left than 0.1, so they never
        // overlap. Triangles of a strip alternate in vertex order, which makes it a check on how
        // the strip is split up.
        for (int i = 0; i < 8; ++i)
            strip.push_back(clipVertex(-0.95f + 0.12f * float(i), (i & 1) ? -0.6f : 0.6f, 0.5f, 0xFF000000u | uint32_t(255 - i * 30) << 16 | uint32_t(i * 30) << 8 | 0x80));
        fan.push_back(clipVertex(0.5f, -0.1f, 0.5f, 0xFFFFFFFFu));
        for (int i = 0; i < 6; ++i) {
            float angle = 0.3f + float(i) * 0.9f;
            fan.push_back(clipVertex(0.5f + 0.4f * std::cos(angle), -0.1f + 0.7f * std::sin(angle), 0.5f,
                                     0xFF000000u | uint32_t(i * 40) << 16 | 0x4000u | uint32_t(255 - i * 40)));
        }
        all.push_back(scene("strip_and_fan", {draw(strip, ZxPrimitiveType::TriangleStrip), draw(fan, ZxPrimitiveType::TriangleFan)}));
    }
    {
        // Screen-space vertices, cut to a viewport smaller than the target.
        SceneDraw d;
        d.type = ZxPrimitiveType::TriangleFan;
        d.texture = 0;
        d.screen = {ZxScreenVertex{-20.5f, 10.0f, 0.5f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 0, 0},
                    ZxScreenVertex{140.0f, 20.0f, 0.5f, 0.5f, 0xFFFFC0C0u, 0xFF000000u, 1, 0},
                    ZxScreenVertex{150.0f, 130.0f, 0.5f, 0.25f, 0xFFC0FFC0u, 0xFF000000u, 1, 1},
                    ZxScreenVertex{10.0f, 100.0f, 0.5f, 1.0f, 0xFFC0C0FFu, 0xFF000000u, 0, 1}};
        // The viewport spans x 10 to 139 and y 8 to 107. The quad reaches from x = -20.5 to 150
        // and down to y = 130, so it is cut on the left, right and bottom.
        ZxRasterViewport vp;
        vp.x = 10;
        vp.y = 8;
        vp.width = 130;
        vp.height = 100;
        d.viewport = vp;
        all.push_back(scene("screen_quad", {d}, {board}));
        all.back().oracle = false;
    }
    {
        // One vertex behind the eye: the clipped triangle must stay inside its wedge.
        std::vector<ZxClipVertex> v = {eyeVertex(-2.0f, -1.0f, 4.0f, 0xFFFF8080u, 0, 0), eyeVertex(2.0f, -1.0f, 4.0f, 0xFF80FF80u, 4, 0),
                                       eyeVertex(0.5f, -1.0f, -3.0f, 0xFF8080FFu, 2, 6)};
        // The third vertex has w = -3. Dividing by that would mirror it to the opposite side, so
        // the triangle has to be clipped before the divide.
        all.push_back(scene("near_clip", {draw(v, ZxPrimitiveType::TriangleList, {}, 0)}, {board}));
    }
    // The same content goes to both formats, so the pictures differ only by how colours are
    // stored. The quad at 0.4 lies in front of the triangle at 0.5.
    for (SceneTarget target : {SceneTarget::Rgb565, SceneTarget::Palette8}) {
        RasterScene s = scene(target == SceneTarget::Rgb565 ? "target_565" : "target_8bit",
                              {draw(gouraudTriangle()), draw(quad(-0.9f, 0.2f, -0.3f, 0.9f, 0.4f, white, 0xFFFF8080u, white, 0xFF8080FFu), ZxPrimitiveType::TriangleList, {}, 0)},
                              {board});
        s.target = target;
        s.oracle = false;
        all.push_back(s);
    }
    return all;
}

namespace {

struct Palette332 {
    ZxPaletteEntry entries[256];
    Palette332()
    {
        // The index splits into 3, 3 and 2 bits, each stretched to the full 0 to 255. Index 181 is
        // binary 101 101 01 and gives 182, 182 and 85.
        for (uint32_t i = 0; i < 256; ++i)
            entries[i] = ZxPaletteEntry{uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7) * 255 / 7), uint8_t((i & 3) * 255 / 3), 0};
    }
};

} // namespace

// The later set wins, so the order must stay as in renderScene: base states first, then the draw's
// own. States of other draws are left out, as renderScene resets them in between. draw must be a
// valid index.
ZxRenderStateBlock sceneStates(const RasterScene& scene, size_t draw)
{
    ZxRenderStateBlock block;
    for (const auto& [state, value] : sceneBaseStates())
        block.set(state, value);
    for (const auto& [state, value] : scene.draws[draw].states)
        block.set(state, value);
    return block;
}

// The thread count and fastPaths go only to the rasterizer and do not change the scene, so renders
// with different settings can be compared with each other.
PngImage renderScene(const RasterScene& s, int threads, bool fastPaths)
{
    // Static because the target format holds only a pointer to the entries; it is built once and
    // then shared.
    static const Palette332 palette;
    ZxRasterTarget target;
    target.width = s.width;
    target.height = s.height;
    switch (s.target) {
    case SceneTarget::Rgb565:
        target.format = ZxPixelFormat{16, 0xF800, 0x07E0, 0x001F, 0, nullptr};
        break;
    case SceneTarget::Palette8:
        target.format = ZxPixelFormat{8, 0, 0, 0, 0, palette.entries};
        break;
    default:
        break;
    }
    // The formula below leaves 16 to 31 spare bytes per row and keeps the pitch a multiple of 16.
    // A width of 160 at 2 bytes gives 320 + 31 = 351, rounded down to 336.
    uint32_t bytes = target.format.bitsPerPixel / 8;
    // Rows padded beyond the width, so that code ignoring the pitch shows.
    target.pitch = ptrdiff_t((s.width * bytes + 16 + 15) & ~15u);
    std::vector<uint8_t> pixels(size_t(target.pitch) * s.height, 0);
    // Eight extra words per row give depth its own padding, separate from that of the colour rows.
    // The target holds raw pointers into both vectors, so neither may be resized while drawing.
    std::vector<uint32_t> depth(size_t(s.width + 8) * s.height, 0);
    target.pixels = pixels.data();
    target.depth = depth.data();
    target.depthPitch = ptrdiff_t(s.width + 8) * 4;

    // Filled completely before the first draw, because setTexture receives addresses of its
    // elements and a later push_back could move them. The texel pointers lead into s, which must
    // stay alive for the whole call.
    std::vector<ZxRasterTexture> textures;
    for (const SceneTexture& t : s.textures) {
        ZxRasterTexture rt;
        rt.pixels = reinterpret_cast<const uint8_t*>(t.texels.data());
        rt.pitch = ptrdiff_t(t.width) * 4;
        rt.width = t.width;
        rt.height = t.height;
        rt.format = formatOf(t);
        rt.hasColorKey = t.colorKey;
        rt.keyLow = t.keyLow;
        rt.keyHigh = t.keyHigh;
        textures.push_back(rt);
    }

    ZxRasterizer raster(threads);
    raster.setFastPaths(fastPaths);
    raster.setTarget(target);
    ZxRect all{0, 0, int32_t(s.width), int32_t(s.height)};
    // Replaces the zeros the depth buffer was allocated with by the largest 32-bit value.
    raster.clear(&all, 1, ZxClear::Target | ZxClear::Depth, s.background, 0xFFFFFFFFu);
    for (const auto& [state, value] : sceneBaseStates())
        raster.setRenderState(state, value);
    for (const SceneDraw& d : s.draws) {
        // Unlike the states, a viewport is not undone after the draw and carries over to later
        // ones. The one scene that sets it has a single draw.
        if (d.viewport)
            raster.setViewport(*d.viewport);
        for (const auto& [state, value] : d.states)
            raster.setRenderState(state, value);
        // Set for every draw, with null for a negative index, so an untextured draw does not
        // inherit the texture before it.
        raster.setTexture(d.texture >= 0 ? &textures[size_t(d.texture)] : nullptr);
        // Screen vertices take precedence: clip is used only when screen is empty.
        if (d.screen.empty())
            raster.drawClip(d.type, d.clip.data(), uint32_t(d.clip.size()));
        else
            raster.drawScreen(d.type, d.screen.data(), uint32_t(d.screen.size()));
        // States of one draw do not leak into the next.
        for (const auto& [state, value] : d.states) {
            ZxRenderStateBlock defaults;
            raster.setRenderState(state, defaults.value(state));
        }
        // Needed after the reset, because a default may differ from the base value of the same
        // state. After checker_affine's draw this restores TexturePerspective to 1.
        for (const auto& [state, value] : sceneBaseStates())
            raster.setRenderState(state, value);
    }
    // Must come before the pixels are read, as drawing may still be pending until then.
    raster.flush();

    PngImage image;
    image.width = s.width;
    image.height = s.height;
    image.pixels.resize(size_t(s.width) * s.height);
    // Decoding with the target's own format brings 565, palette and 32-bit results to the same
    // 0x00RRGGBB words, the form PngImage::read produces. The fourth decoded byte is dropped.
    ZxPixelCodec codec(target.format);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) {
            uint8_t c[4];
            codec.decode(codec.read(pixels.data() + ptrdiff_t(y) * target.pitch + ptrdiff_t(x) * bytes), c);
            image.pixels[size_t(y) * s.width + x] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
    return image;
}
