// The golden scenes drawn by an outside OpenGL renderer (OSMesa) with matching state must
// agree with ours within 2 levels, away from primitive and texel edges.

#include "RasterScenes.h"
#include "ZxRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#ifdef ZX_HAVE_OSMESA
// Must precede the GL headers, since glext.h declares its function prototypes only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>
#endif

namespace {

using namespace ZxState;
using namespace ZxValue;

#ifdef ZX_HAVE_OSMESA

// Indexed by our comparison value: 4 gives GL_LEQUAL. Both 0 and 1 give GL_NEVER, and anything
// above 8 is held to GL_ALWAYS, which keeps the index inside the table.
GLenum glCompare(uint32_t f)
{
    static const GLenum map[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return map[std::min<uint32_t>(f, 8)];
}

// A factor without a case here is drawn as GL_ONE, so a scene that uses another one needs its case
// added first or the two pictures will differ.
GLenum glBlendFactor(uint32_t b)
{
    switch (b) {
    case BlendZero: return GL_ZERO;
    case BlendSrcColor: return GL_SRC_COLOR;
    case BlendSrcAlpha: return GL_SRC_ALPHA;
    case BlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;
    }
}

GLenum glPrimitive(ZxPrimitiveType t)
{
    switch (t) {
    case ZxPrimitiveType::PointList: return GL_POINTS;
    case ZxPrimitiveType::LineList: return GL_LINES;
    case ZxPrimitiveType::LineStrip: return GL_LINE_STRIP;
    case ZxPrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case ZxPrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Sets up GL for one draw. GL keeps its state from draw to draw, so each feature is switched off
// explicitly when the draw does not want it. The names stand in the order of the scene's textures,
// and a negative texture index means none.
void applyStates(const ZxRenderStateBlock& s, const RasterScene& scene, const SceneDraw& draw, const std::vector<GLuint>& names)
{
    if (s.flag(ZEnable)) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(glCompare(s.value(ZFunc)));
        glDepthMask(s.flag(ZWriteEnable) ? GL_TRUE : GL_FALSE);
    } else {
        // GL writes no depth while the test is disabled, so the depth mask can stay as it was.
        glDisable(GL_DEPTH_TEST);
    }
    glShadeModel(s.value(ShadeMode) == ShadeFlat ? GL_FLAT : GL_SMOOTH);
    // Our rows run downwards and GL's upwards, but the picture is the same one, and so
    // is every winding seen on it.
    if (s.value(CullMode) == CullNone) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        // GL drops back faces, so the winding to be dropped is made the back one: for CullCCW the
        // clockwise triangles are declared front.
        glCullFace(GL_BACK);
        glFrontFace(s.value(CullMode) == CullCCW ? GL_CW : GL_CCW);
    }
    if (draw.texture >= 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, names[size_t(draw.texture)]);
        auto filter = [](uint32_t f) { return GLint(f == FilterLinear ? GL_LINEAR : GL_NEAREST); };
        auto wrap = [](uint32_t a) { return GLint(a == AddressMirror ? GL_MIRRORED_REPEAT : a == AddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT); };
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(s.value(TextureMag)));
        // Has to be set even for plain filtering: GL's default minifying filter wants mipmaps, and
        // a texture with a single level would then count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(s.value(TextureMin)));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(s.value(TextureAddressU)));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(s.value(TextureAddressV)));
        GLint env = GL_MODULATE;
        if (s.value(TextureMapBlend) == TexDecal)
            env = GL_REPLACE;
        else if (s.value(TextureMapBlend) == TexDecalAlpha)
            env = GL_DECAL;
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    // The colour sum adds the secondary colour, our specular, after texturing.
    if (s.flag(SpecularEnable))
        glEnable(GL_COLOR_SUM);
    else
        glDisable(GL_COLOR_SUM);
    if (s.flag(FogEnable)) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        // With start 0 and end 1 the fog factor is 1 minus the coordinate. The draw loop passes 1
        // minus the specular alpha, so the factor equals that alpha: 255 leaves the pixel unfogged
        // and 0 gives the pure fog colour.
        glFogf(GL_FOG_START, 0.0f);
        glFogf(GL_FOG_END, 1.0f);
        // Takes the fog distance from glFogCoordf for each vertex instead of from the depth.
        glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
        uint32_t c = s.value(FogColor);
        GLfloat color[4] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f, 1.0f};
        glFogfv(GL_FOG_COLOR, color);
    } else {
        glDisable(GL_FOG);
    }
    if (s.flag(AlphaTestEnable)) {
        glEnable(GL_ALPHA_TEST);
        // llvmpipe rounds the reference to 8 bits (0.5 becomes 128/255); a tenth of a level
        // below keeps the comparison ours: alpha 128 passes GREATER 0.5, 127 does not.
        glAlphaFunc(glCompare(s.value(AlphaFunc)), float(s.value(AlphaRef)) / 65536.0f - 0.1f / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    if (s.flag(AlphaBlendEnable)) {
        glEnable(GL_BLEND);
        glBlendFunc(glBlendFactor(s.value(SrcBlend)), glBlendFactor(s.value(DestBlend)));
    } else {
        glDisable(GL_BLEND);
    }
    (void)scene;
}

// Draws a scene into memory with OSMesa and converts it to our pixel layout. Returns false if no
// context can be made or made current, and then leaves the image alone. The renderer's name is
// handed back for failure messages.
bool renderWithGl(const RasterScene& scene, PngImage& image, std::string& renderer)
{
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!context)
        return false;
    // GL draws straight into this buffer, so it must stay in place until the context is destroyed.
    std::vector<uint8_t> buffer(size_t(scene.width) * scene.height * 4);
    if (!OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, GLsizei(scene.width), GLsizei(scene.height))) {
        OSMesaDestroyContext(context);
        return false;
    }
    renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Flat shading in GL takes the last vertex's colour by default; this asks for the first. The
    // function is looked up at run time because a library may lack it.
    if (auto provoking = reinterpret_cast<void (*)(GLenum)>(OSMesaGetProcAddress("glProvokingVertex")))
        provoking(GL_FIRST_VERTEX_CONVENTION);
    glViewport(0, 0, GLsizei(scene.width), GLsizei(scene.height));
    // Vertices come in clip coordinates already, so both matrices stay at identity.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    uint32_t bg = scene.background;
    glClearColor(float((bg >> 16) & 0xFF) / 255.0f, float((bg >> 8) & 0xFF) / 255.0f, float(bg & 0xFF) / 255.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    std::vector<GLuint> names(scene.textures.size());
    if (!names.empty())
        glGenTextures(GLsizei(names.size()), names.data());
    for (size_t i = 0; i < scene.textures.size(); ++i) {
        const SceneTexture& t = scene.textures[i];
        std::vector<uint8_t> rgba;
        for (uint32_t texel : t.texels)
            rgba.insert(rgba.end(), {uint8_t(texel >> 16), uint8_t(texel >> 8), uint8_t(texel), uint8_t(t.alpha ? texel >> 24 : 255)});
        glBindTexture(GL_TEXTURE_2D, names[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, t.alpha ? GL_RGBA8 : GL_RGB8, GLsizei(t.width), GLsizei(t.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    for (size_t d = 0; d < scene.draws.size(); ++d) {
        const SceneDraw& draw = scene.draws[d];
        // State has to be set before glBegin, as GL rejects these calls between glBegin and glEnd.
        applyStates(sceneStates(scene, d), scene, draw, names);
        glBegin(glPrimitive(draw.type));
        for (const ZxClipVertex& v : draw.clip) {
            // Colours, fog and texture coordinates come before glVertex4f, which sends the vertex
            // off with the values current at that moment.
            glColor4ub(GLubyte(v.diffuse >> 16), GLubyte(v.diffuse >> 8), GLubyte(v.diffuse), GLubyte(v.diffuse >> 24));
            glSecondaryColor3ub(GLubyte(v.specular >> 16), GLubyte(v.specular >> 8), GLubyte(v.specular));
            glFogCoordf(1.0f - float(v.specular >> 24) / 255.0f);
            glTexCoord2f(v.u, v.v);
            // Our depth range is 0..w, GL's -w..w.
            glVertex4f(v.x, v.y, 2.0f * v.z - v.w, v.w);
        }
        glEnd();
    }
    // Drawing must be complete before the buffer is read.
    glFinish();
    image.width = scene.width;
    image.height = scene.height;
    image.pixels.assign(size_t(scene.width) * scene.height, 0);
    for (uint32_t row = 0; row < scene.height; ++row) {
        // GL's first row is the bottom one, so row 0 of the picture comes from row height - 1 of
        // the buffer. Alpha is dropped, leaving the top byte zero.
        const uint8_t* src = &buffer[size_t(scene.height - 1 - row) * scene.width * 4];
        for (uint32_t x = 0; x < scene.width; ++x)
            image.pixels[size_t(row) * scene.width + x] = uint32_t(src[x * 4]) << 16 | uint32_t(src[x * 4 + 1]) << 8 | src[x * 4 + 2];
    }
    // Textures belong to the context, so they are deleted while it is still current.
    if (!names.empty())
        glDeleteTextures(GLsizei(names.size()), names.data());
    OSMesaDestroyContext(context);
    return true;
}

#endif

// Pixels near an edge of any triangle (each drawn alone with our rasterizer), or where the
// reference jumps sharply (texel edges), are left out of the comparison.
std::vector<uint8_t> edgeMask(const RasterScene& scene, const PngImage& reference)
{
    const uint32_t w = scene.width, h = scene.height;
    // One byte per pixel, where 1 means left out. Both passes below only add marks.
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    // Marks pixels whose 3 x 3 neighbourhood is partly covered, which gives a band of one pixel on
    // either side of the edge. Neighbours beyond the border are clamped to it, so the picture's
    // own border does not count as an edge.
    auto markMixed = [&](const std::vector<uint32_t>& coverage) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                bool any = false, all = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int xx = std::clamp(int(x) + dx, 0, int(w) - 1), yy = std::clamp(int(y) + dy, 0, int(h) - 1);
                        bool covered = coverage[size_t(yy) * w + size_t(xx)] != 0;
                        any |= covered;
                        all &= covered;
                    }
                if (any && !all)
                    mask[size_t(y) * w + x] = 1;
            }
    };
    for (const SceneDraw& draw : scene.draws) {
        std::vector<ZxClipVertex> triangles;
        const auto& v = draw.clip;
        // A list moves on by three vertices, strips and fans by one: five strip vertices give
        // three triangles. Fewer than three vertices give none, and leftovers at the end of a list
        // are ignored.
        for (size_t i = 0; i + 2 < v.size(); i += draw.type == ZxPrimitiveType::TriangleList ? 3 : 1) {
            if (draw.type == ZxPrimitiveType::TriangleFan)
                triangles.insert(triangles.end(), {v[0], v[i + 1], v[i + 2]});
            else
                triangles.insert(triangles.end(), {v[i], v[i + 1], v[i + 2]});
        }
        for (size_t t = 0; t < triangles.size(); t += 3) {
            // Each triangle gets a blank picture of its own, so an edge shared by two triangles is
            // found too, although together they would cover it without a gap.
            std::vector<uint32_t> coverage(size_t(w) * h, 0);
            ZxRasterTarget target;
            target.pixels = reinterpret_cast<uint8_t*>(coverage.data());
            target.pitch = ptrdiff_t(w) * 4;
            target.width = w;
            target.height = h;
            ZxRasterizer raster(1);
            raster.setTarget(target);
            // Every second triangle of a strip is wound the other way here, so culling would lose
            // some of them.
            raster.setRenderState(CullMode, CullNone);
            // The target has no depth buffer, and coverage must not depend on depth.
            raster.setRenderState(ZEnable, 0);
            ZxClipVertex tri[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
            for (auto& vertex : tri)
                vertex.diffuse = 0xFFFFFFFFu;
            raster.drawClip(ZxPrimitiveType::TriangleList, tri, 3);
            // Coverage is read right afterwards, so the drawing has to be finished first.
            raster.flush();
            markMixed(coverage);
        }
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            for (int shift = 0; shift < 24; shift += 8) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int xx = std::clamp(int(x) + dx, 0, int(w) - 1), yy = std::clamp(int(y) + dy, 0, int(h) - 1);
                        int c = int((reference.pixels[size_t(yy) * w + size_t(xx)] >> shift) & 0xFF);
                        lo = std::min(lo, c);
                        hi = std::max(hi, c);
                    }
                // A channel that ranges from 100 to 149 around a pixel masks it, while 100 to 148
                // does not. One channel is enough.
                if (hi - lo > 48)
                    mask[size_t(y) * w + x] = 1;
            }
        }
    return mask;
}

TEST(ZxRasterOracleTest, AgreesWithAnOutsideRendererAwayFromEdges)
{
#ifndef ZX_HAVE_OSMESA
    GTEST_SKIP() << "OSMesa was not found (pkg-config osmesa): the outside comparison is skipped";
#else
    size_t compared = 0;
    for (const RasterScene& scene : goldenScenes()) {
        // Scenes opt in to this comparison through their oracle flag.
        if (!scene.oracle)
            continue;
        PngImage theirs;
        std::string renderer;
        // The skip returns from the test at once, so the remaining scenes are not tried either.
        if (!renderWithGl(scene, theirs, renderer))
            GTEST_SKIP() << "OSMesa could not make a context";
        PngImage ours = renderScene(scene, 2);
        std::vector<uint8_t> mask = edgeMask(scene, theirs);
        size_t checked = 0, bad = 0;
        int largest = 0;
        for (size_t i = 0; i < ours.pixels.size(); ++i) {
            if (mask[i])
                continue;
            ++checked;
            int worst = 0;
            // Compares blue, green and red. The top byte is left out, since the GL picture holds
            // zero there.
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int((ours.pixels[i] >> shift) & 0xFF) - int((theirs.pixels[i] >> shift) & 0xFF)));
            largest = std::max(largest, worst);
            if (worst > 2) {
                // Prints the first three differing pixels of a scene; later ones are just counted,
                // which keeps a badly wrong scene readable.
                if (bad < 3)
                    ADD_FAILURE() << scene.name << " (" << renderer << "): pixel " << i % scene.width << "," << i / scene.width
                                  << " ours " << std::hex << ours.pixels[i] << " theirs " << theirs.pixels[i] << std::dec;
                ++bad;
            }
        }
        EXPECT_EQ(bad, 0u) << scene.name << ": " << bad << " of " << checked << " pixels differ by more than 2 (largest " << largest << ")";
        // A mask that covers nearly everything would let any picture pass, so more than half of
        // the pixels must have been compared.
        EXPECT_GT(checked, ours.pixels.size() / 2) << scene.name << ": too few pixels away from edges";
        ++compared;
    }
    // At least 16 scenes must have taken part, or the test could pass with hardly anything
    // compared.
    EXPECT_GT(compared, 15u);
#endif
}

} // namespace
