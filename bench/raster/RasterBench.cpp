// 100,000 lit, textured, z-buffered triangles in perspective at 640x480, drawn by our
// rasterizer (one thread, then all cores) and by llvmpipe through OSMesa (LP_NUM_THREADS=1,
// then all cores), in 65535-vertex calls; prints frames per second for each and checks that
// the pictures agree. llvmpipe reads LP_NUM_THREADS once per process, so each of its runs
// happens in a child process.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "ZxRasterizer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr uint32_t kGridX = 250, kGridZ = 200; // 2 * 250 * 200 = 100,000 triangles
// A multiple of 3 (21,845 triangles), so no call cuts a triangle in two. The scene's 600,000
// vertices take ten calls: nine full ones and a last one of 10,185.
constexpr uint32_t kBatch = 65535;
// The shortest time each measurement runs; framesPerSecond may run longer to complete three
// frames.
constexpr double kSeconds = 2.0;

// The vertices form a plain triangle list without indices, six for each grid cell, so both
// renderers can draw any range that starts at a multiple of 3.
struct Scene {
    std::vector<ZxClipVertex> vertices;
    std::vector<uint32_t> texture; // 256x256 ARGB
};

// The two waves add up to at most 0.5 either way. With the -1.5 added in makeScene, the ground
// stays between y = -2 and y = -1, below the eye at 0.
float height(float x, float z)
{
    return 0.35f * std::sin(x * 0.9f) * std::cos(z * 0.7f) + 0.15f * std::sin(z * 2.3f + x * 0.4f);
}

// Packs as ARGB with alpha in the top byte. Values are clamped first, so bright sums cannot spill
// into the next channel, and 0.5 is added to round: 0.5 becomes 128.
uint32_t pack(float r, float g, float b, float a)
{
    auto c = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

Scene makeScene()
{
    Scene scene;
    scene.texture.resize(256 * 256);
    // Smooth colours: far away many texels fall into one pixel, and sharp texel edges would
    // turn tiny sampling differences into large colour differences.
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // s repeats every 128 texels and t every 256, so the texture joins itself without a
            // seam where the landscape repeats it.
            float s = std::sin(float(x) * 6.2831853f / 128.0f), t = std::cos(float(y) * 6.2831853f / 256.0f);
            scene.texture[y * 256 + x] = pack(0.6f + 0.35f * s, 0.55f + 0.3f * t, 0.5f + 0.25f * s * t, 0.8f + 0.2f * t);
        }
    // Eye space: a rolling landscape below the eye, x in -8..8, z in 2..40.
    const float f = 1.0f / std::tan(3.14159265f / 6.0f), aspect = 4.0f / 3.0f, near = 1.0f, far = 60.0f;
    // Maps depth so that z / w runs from 0 at the near plane to 1 at the far one. Here q is 60/59:
    // z = 1 gives 0, and z = 60 gives 60, equal to w.
    const float q = far / (far - near);
    const float light[3] = {0.4f, 0.8f, -0.45f};
    float ll = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
    // The half vector is the unit light direction plus (0, 0, -1), the direction back to the eye.
    // It is the same for every vertex, as for a viewer infinitely far away.
    float half[3] = {light[0] / ll, light[1] / ll + 0.0f, light[2] / ll - 1.0f};
    float hl = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    // Computes one lit clip-space vertex from its grid position alone. Cells that share a corner
    // therefore get identical values, and no cracks open between them.
    auto vertex = [&](uint32_t i, uint32_t j) {
        float x = -8.0f + 16.0f * float(i) / kGridX;
        float z = 2.0f + 38.0f * float(j) / kGridZ;
        float y = -1.5f + height(x, z);
        float e = 0.01f;
        // Slopes come from heights 0.01 to either side. A surface y = h(x, z) has the upward
        // normal (-dh/dx, 1, -dh/dz), which is scaled to unit length below.
        float nx = -(height(x + e, z) - height(x - e, z)) / (2 * e), nz = -(height(x, z + e) - height(x, z - e)) / (2 * e), ny = 1.0f;
        float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= nl, ny /= nl, nz /= nl;
        float diffuse = std::max(0.0f, (nx * light[0] + ny * light[1] + nz * light[2]) / ll);
        float spec = std::pow(std::max(0.0f, (nx * half[0] + ny * half[1] + nz * half[2]) / hl), 24.0f);
        float d = 0.15f + 0.85f * diffuse;
        // w is the eye-space depth, which perspective division and perspective-correct texturing
        // need. The texture coordinates reach 10 across and 8 in depth, so the texture repeats
        // that often.
        return ZxClipVertex{x * f / aspect, y * f, z * q - near * q, z, pack(d, d, d * 0.95f, 1.0f),
                            pack(spec * 0.7f, spec * 0.7f, spec * 0.6f, 1.0f), float(i) / 25.0f, float(j) / 25.0f};
    };
    for (uint32_t j = 0; j < kGridZ; ++j)
        for (uint32_t i = 0; i < kGridX; ++i) {
            // Both triangles of a cell share the diagonal from a to c and turn the same way.
            ZxClipVertex a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            scene.vertices.insert(scene.vertices.end(), {a, b, c, a, c, d});
        }
    return scene;
}

// Frames per second of frame(), after one untimed frame (the first compiles shaders and
// touches every page).
template <typename Frame>
double framesPerSecond(Frame frame)
{
    frame();
    int frames = 0;
    auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    // Stops only when both limits are met. Frames of 1.5 seconds would run three times, for 4.5
    // seconds, so that a slow renderer is not judged by a single frame.
    do {
        frame();
        ++frames;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < kSeconds || frames < 3);
    return frames / elapsed;
}

struct Result {
    double framesPerSecond = 0;
    std::vector<uint32_t> image; // XRGB, top row first
    std::string renderer;
};

Result runOurs(const Scene& scene, int threads)
{
    Result result;
    // Declared before the rasterizer, which gets raw pointers to them, so they are destroyed after
    // it.
    std::vector<uint32_t> pixels(kWidth * kHeight), depth(kWidth * kHeight);
    ZxRasterTarget target;
    target.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    target.pitch = kWidth * 4;
    target.width = kWidth;
    target.height = kHeight;
    target.depth = depth.data();
    target.depthPitch = kWidth * 4;
    ZxRasterTexture texture;
    texture.pixels = reinterpret_cast<const uint8_t*>(scene.texture.data());
    texture.pitch = 256 * 4;
    texture.width = texture.height = 256;
    texture.format.alphaMask = 0xFF000000u;
    ZxRasterizer raster(threads);
    raster.setTarget(target);
    raster.setTexture(&texture);
    raster.setRenderState(ZxState::TexturePerspective, 1);
    // Linear filtering without mipmaps, matching the GL_LINEAR filters on the other side. A
    // different filter here would show up as picture differences.
    raster.setRenderState(ZxState::TextureMag, ZxValue::FilterLinear);
    raster.setRenderState(ZxState::TextureMin, ZxValue::FilterLinear);
    // The GL side never enables face culling, so it is switched off here too and both draw the
    // same triangles.
    raster.setRenderState(ZxState::CullMode, ZxValue::CullNone);
    ZxRect all{0, 0, int32_t(kWidth), int32_t(kHeight)};
    auto frame = [&] {
        // The colour equals the one given to glClearColor, and depth starts at its largest value,
        // as GL's default clear depth of 1.0 does.
        raster.clear(&all, 1, ZxClear::Target | ZxClear::Depth, 0xFF405070u, 0xFFFFFFFFu);
        for (size_t first = 0; first < scene.vertices.size(); first += kBatch) {
            uint32_t count = uint32_t(std::min<size_t>(kBatch, scene.vertices.size() - first));
            raster.drawClip(ZxPrimitiveType::TriangleList, scene.vertices.data() + first, count);
        }
        // Part of the timed frame, in the same place as glFinish in the GL frame.
        raster.flush();
    };
    result.framesPerSecond = framesPerSecond(frame);
    // The top byte is cleared in both renderers' images, so comparisons see colour only.
    result.image.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        result.image[i] = pixels[i] & 0x00FFFFFFu;
    result.renderer = "ours";
    return result;
}

// Interleaved layout read through the gl...Pointer calls, with sizeof(GlVertex) as the stride.
// Colours lie in memory as R, G, B, A bytes.
struct GlVertex {
    float x, y, z, w;
    uint8_t color[4], specular[4];
    float u, v;
};

// In a child process: LP_NUM_THREADS must be in place before llvmpipe starts.
Result runLlvmpipe(const Scene& scene, const char* threads)
{
    // The child sends a double, a 256-byte name and then the rows, top first. The parent must read
    // the same sizes in the same order. Without a pipe the result keeps 0 frames per second and an
    // empty image.
    int fds[2];
    Result result;
    if (pipe(fds) != 0)
        return result;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv("LP_NUM_THREADS", threads, 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        // BGRA bytes read as a little-endian uint32_t give ARGB, the layout of our own pixels. The
        // depth buffer has 24 bits; no stencil or accumulation buffer is asked for.
        OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
        std::vector<uint32_t> buffer(kWidth * kHeight);
        // The child leaves through _exit on every path, so it does not flush stdio buffers or run
        // exit handlers inherited from the parent.
        if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight))
            _exit(2);
        std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::vector<GlVertex> vertices;
        for (const ZxClipVertex& v : scene.vertices) {
            // Splits ARGB into R, G, B, A bytes: 0xFF204060 becomes 20, 40, 60, FF.
            auto bytes = [](uint32_t c, uint8_t* out) { out[0] = uint8_t(c >> 16), out[1] = uint8_t(c >> 8), out[2] = uint8_t(c), out[3] = uint8_t(c >> 24); };
            // Our clip depth runs from 0 to w, GL's from -w to w, hence 2z - w: 0 becomes -w, and
            // w stays w. The GL matrices are left at identity, so these positions arrive as clip
            // coordinates.
            GlVertex g{v.x, v.y, 2.0f * v.z - v.w, v.w, {}, {}, v.u, v.v};
            bytes(v.diffuse, g.color);
            bytes(v.specular, g.specular);
            vertices.push_back(g);
        }
        std::vector<uint8_t> rgba;
        for (uint32_t t : scene.texture)
            rgba.insert(rgba.end(), {uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), uint8_t(t >> 24)});
        GLuint name;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Adds the specular colour after texturing, giving texture times diffuse plus specular.
        // Without it the highlights would be missing.
        glEnable(GL_COLOR_SUM);
        glViewport(0, 0, kWidth, kHeight);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(4, GL_FLOAT, sizeof(GlVertex), &vertices[0].x);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GlVertex), vertices[0].color);
        // Takes three components; the alpha byte is stepped over by the stride.
        glSecondaryColorPointer(3, GL_UNSIGNED_BYTE, sizeof(GlVertex), vertices[0].specular);
        glTexCoordPointer(2, GL_FLOAT, sizeof(GlVertex), &vertices[0].u);
        glClearColor(0x40 / 255.0f, 0x50 / 255.0f, 0x70 / 255.0f, 1.0f);
        auto frame = [&] {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            for (size_t first = 0; first < vertices.size(); first += kBatch)
                glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(std::min<size_t>(kBatch, vertices.size() - first)));
            // Waits until the frame is really drawn. Otherwise the timer could stop early and the
            // buffer sent below could be incomplete.
            glFinish();
        };
        double fps = framesPerSecond(frame);
        // Zero-filled and always sent whole, so the parent can read a fixed size. A longer name is
        // cut to 255 characters.
        char name256[256] = {};
        std::snprintf(name256, sizeof name256, "%s", renderer.c_str());
        ssize_t ignored = write(fds[1], &fps, sizeof fps);
        ignored = write(fds[1], name256, sizeof name256);
        // Bottom row first in GL: send it flipped.
        for (uint32_t row = 0; row < kHeight; ++row) {
            const uint32_t* line = &buffer[size_t(kHeight - 1 - row) * kWidth];
            size_t done = 0;
            // write may take only part of a row, so the loop goes on from the bytes already sent.
            while (done < kWidth * 4) {
                ssize_t n = write(fds[1], reinterpret_cast<const char*>(line) + done, kWidth * 4 - done);
                if (n <= 0)
                    _exit(3);
                done += size_t(n);
            }
        }
        (void)ignored;
        OSMesaDestroyContext(context);
        _exit(0);
    }
    // The parent must give up its write end, or read would never see the end of the stream if the
    // child stopped early.
    close(fds[1]);
    // read may return less than asked for, so it repeats until the size is reached. End of stream
    // or an error gives false.
    auto readAll = [&](void* out, size_t size) {
        size_t done = 0;
        while (done < size) {
            ssize_t n = read(fds[0], static_cast<char*>(out) + done, size - done);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    };
    char name256[256];
    result.image.resize(kWidth * kHeight);
    bool ok = readAll(&result.framesPerSecond, sizeof(double)) && readAll(name256, sizeof name256) &&
              readAll(result.image.data(), result.image.size() * 4);
    close(fds[0]);
    int status = 0;
    // Waits only after reading. The image is 1,228,800 bytes, more than a pipe usually holds, so
    // waiting first could leave the child stuck in write and the parent stuck here.
    waitpid(child, &status, 0);
    if (!ok) {
        // The name stays empty too, so for the one-thread run main finds no "llvmpipe" in it and
        // exits 1.
        result.framesPerSecond = 0;
        return result;
    }
    result.renderer = name256;
    for (uint32_t& p : result.image)
        p &= 0x00FFFFFFu;
    return result;
}

} // namespace

int main()
{
    Scene scene = makeScene();
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1. The upper
    // limit is 8, so a machine with 32 threads is measured with 8.
    int cores = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    std::string all = std::to_string(cores);
    // The llvmpipe runs fork: do them before our threads exist.
    Result glOne = runLlvmpipe(scene, "1");
    Result glAll = runLlvmpipe(scene, all.c_str());
    Result oursOne = runOurs(scene, 1);
    Result oursAll = runOurs(scene, cores);

    std::printf("%zu triangles at %ux%u, %u-vertex calls\n", scene.vertices.size() / 3, kWidth, kHeight, kBatch);
    std::printf("ours, 1 thread:                %8.2f frames/s\n", oursOne.framesPerSecond);
    std::printf("ours, %d threads:               %8.2f frames/s\n", cores, oursAll.framesPerSecond);
    std::printf("%s, LP_NUM_THREADS=1:  %8.2f frames/s\n", glOne.renderer.c_str(), glOne.framesPerSecond);
    std::printf("%s, LP_NUM_THREADS=%d:  %8.2f frames/s\n", glAll.renderer.c_str(), cores, glAll.framesPerSecond);
    int status = 0;
    if (glOne.renderer.find("llvmpipe") == std::string::npos) {
        std::printf("the outside renderer is not llvmpipe\n");
        status = 1;
    }
    // Compared for exact equality: the number of threads must not change a single pixel's colour.
    if (oursOne.image != oursAll.image) {
        std::printf("ours differs between 1 and %d threads\n", cores);
        status = 1;
    }
    // With 100,000 small triangles nearly every pixel touches an edge; neighbouring
    // triangles are alike, so the pictures must still agree as golden frames do (at most
    // 0.1% of the pixels beyond 2 levels).
    size_t beyond = 0;
    int largest = 0;
    // An empty GL image skips the loop; the check after it then reports the failure.
    for (size_t i = 0; i < oursOne.image.size() && !glOne.image.empty(); ++i) {
        // Each pixel counts by its worst channel, with shifts 0, 8 and 16 for blue, green and red.
        // A worst difference of 2 is tolerated, and 3 adds one to the count.
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(int((oursOne.image[i] >> shift) & 0xFF) - int((glOne.image[i] >> shift) & 0xFF)));
        largest = std::max(largest, worst);
        beyond += worst > 2;
    }
    double share = 100.0 * double(beyond) / double(oursOne.image.size());
    std::printf("pictures: %.3f%% of pixels differ by more than 2 levels (largest %d)\n", share, largest);
    // Of 307,200 pixels, 307 may be beyond the tolerance; 308 is just over 0.1% and fails.
    if (glOne.image.empty() || share > 0.1) {
        std::printf("the pictures do not agree\n");
        status = 1;
    }
    // The ratio is only printed. Falling below the target does not change the exit status.
    std::printf("one thread against LP_NUM_THREADS=1: %.2f (target at least 0.5)\n",
                glOne.framesPerSecond > 0 ? oursOne.framesPerSecond / glOne.framesPerSecond : 0.0);
    return status;
}
