// About 100,000 lit, textured triangles (49 tessellated spheres with per-vertex normals, a
// 256 x 256 texture, two directional lights and a point light) at 640 x 480 into a headless
// window: once through the whole back-end (face sets, materials, lights, the view's vertex
// pipeline and the device), once as the same triangles already lit sent straight to the
// device. Both report frames per second; their ratio is the back-end's cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KelD3DFaceSet.h"
#include "KelD3DLight.h"
#include "KelD3DMaterial.h"
#include "KelD3DRenderer.h"
#include "KelD3DTexture.h"
#include "KelD3DView.h"
#include "KelFloatArray.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Scene's placement formula subtracts 3 to centre the grid, so that offset must change together
// with this value.
constexpr int kGrid = 7;                  // 49 spheres
// 40 rings of 26 quads would be 2080 triangles; the two pole rings lose one per segment, 52 in
// all. The 49 spheres make 99,372.
constexpr int kRings = 40, kSegments = 26;  // 2028 triangles each

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Builds an Array from the floats, with a count of floats divided by its width: 3321 floats at
// width 3 are 1107 points. The creating reference is released after the setter, so only the face
// set's own hold keeps the array.
template <class Array, class Setter>
void give(KelD3DFaceSet* faceSet, Setter setter, const std::vector<float>& values) {
    auto* array = new Array();
    array->setData(values.data(), int(values.size()) / array->getWidth());
    (faceSet->*setter)(array);
    array->release();
}

KelD3DFaceSet* makeSphere() {
    const float pi = 3.14159265f;
    std::vector<float> xyz, uv;
    // Both loops include their end value, giving 41 x 27 = 1107 points. The last column repeats
    // the first one's positions with u = 1 instead of 0, so the texture does not run backwards
    // across the seam.
    for (int i = 0; i <= kRings; ++i)
        for (int j = 0; j <= kSegments; ++j) {
            const float theta = pi * float(i) / kRings, phi = 2.0f * pi * float(j) / kSegments;
            // The radius is 1 and the centre is the origin, so each position is also its own unit
            // normal and xyz serves for both arrays.
            xyz.insert(xyz.end(), {std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi)});
            uv.insert(uv.end(), {float(j) / kSegments, 1.0f - float(i) / kRings});
        }
    // Rows are 27 points long, so at(1, 0) is 27. It must match the order in which the loops above
    // append points.
    auto at = [](int i, int j) { return i * (kSegments + 1) + j; };
    std::vector<int> index;
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            // Each face ends with -1. In the first ring this triangle would have two corners on
            // the pole and no area, so it is left out; the next line does the same at the other
            // pole.
            if (i > 0) index.insert(index.end(), {at(i, j), at(i + 1, j), at(i, j + 1), -1});
            if (i + 1 < kRings) index.insert(index.end(), {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1), -1});
        }
    auto* sphere = new KelD3DFaceSet();
    give<KelCoordinateArray>(sphere, &KelFaceSet::setCoordinates, xyz);
    give<KelNormalArray>(sphere, &KelFaceSet::setNormals, xyz);
    give<KelTexCoordArray>(sphere, &KelFaceSet::setTexCoords, uv);
    // Positions, normals and texture coordinates were appended in step, so one index list serves
    // all three.
    sphere->setCoordIndex(index.data(), int(index.size()));
    sphere->setNormalIndex(index.data(), int(index.size()));
    sphere->setTexCoordIndex(index.data(), int(index.size()));
    sphere->setFlags(KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kSolid |
                         KelFaceSet::kNormalPerVertex,
                     0xff);
    return sphere;
}

LRESULT quietProc(HWND window, UINT message, WPARAM w, LPARAM l) { return DefWindowProcA(window, message, w, l); }

// The scene, its view and window, made once for every benchmark of the run.
struct Scene {
    HWND window = nullptr;
    KelD3DView* view = nullptr;
    KelD3DTexture* texture = nullptr;
    KelD3DMaterial* material = nullptr;
    KelD3DFaceSet* sphere = nullptr;
    KelD3DLight* lights[3] = {};
    // One 4 x 4 matrix per sphere, 16 floats, with the translation in the last four.
    std::vector<std::vector<float>> placements;
    // What the back-end sent the device in one frame, for the pre-lit path.
    std::vector<std::vector<D3DLVERTEX>> lit;
    // Counted from the pipeline's output during the capturing frame, so it is the number that
    // reached the device, not the number modelled.
    int triangles = 0;
    // Set at the very end of the constructor. An early return leaves it false, and both benchmarks
    // then report an error instead of measuring.
    bool ready = false;

    Scene() {
        // Must come before the window is created, so that it opens on the headless screen.
        if (!ZsTestDriver::useHeadlessScreen(1024, 768, 32)) return;
        WNDCLASSA wc{};
        wc.lpfnWndProc = &quietProc;
        wc.lpszClassName = "RenderBench";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "RenderBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                 nullptr, nullptr, nullptr);
        view = new KelD3DView();
        if (view->init(window, 0, 1) != 0) return;
        view->setViewport(kWidth, kHeight, 0, 0);
        view->setNearDistance(1.0f);
        view->setFarDistance(60.0f);
        view->setFieldOfView(1.0f);

        std::vector<uint8_t> rgb;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // The factors are close to 2 pi / 128 and 2 pi / 256, so the pattern nearly closes
                // at the edges. The sums below stay within a byte; red, for example, runs from 60
                // to 240.
                const float s = std::sin(float(x) * 0.049f), t = std::cos(float(y) * 0.0245f);
                rgb.insert(rgb.end(), {uint8_t(150 + 90 * s), uint8_t(140 + 80 * t), uint8_t(128 + 60 * s * t)});
            }
        KelTextureImage image;
        image.data = rgb.data();
        image.width = image.height = 256;
        // Rows are packed without padding, 768 bytes each.
        image.bytesPerRow = 256 * 3;
        image.format = 1;
        texture = new KelD3DTexture();
        texture->setImage(image);
        material = new KelD3DMaterial();
        const float diffuse[3] = {0.9f, 0.85f, 0.8f}, specular[3] = {0.5f, 0.5f, 0.5f};
        material->setDiffuseColor(diffuse);
        material->setSpecularColor(specular);
        material->setShininess(0.2f);
        material->setTexture(texture);

        const float d1[3] = {0.4f, -0.7f, -0.5f}, d2[3] = {-0.6f, 0.2f, -0.7f}, at[3] = {0.0f, 1.5f, -8.0f};
        for (auto*& light : lights) light = new KelD3DLight();
        lights[0]->setDirection(d1);
        lights[0]->setAmbientIntensity(0.2f);
        lights[1]->setDirection(d2);
        lights[1]->setIntensity(0.5f);
        lights[2]->setType(KelD3DLight::kPoint);
        lights[2]->setLocation(at);
        const float falloff[3] = {1.0f, 0.05f, 0.0f};
        lights[2]->setAttenuation(falloff);

        sphere = makeSphere();
        for (int gy = 0; gy < kGrid; ++gy)
            for (int gx = 0; gx < kGrid; ++gx) {
                // Centres run from -3.45 to 3.45. The step of 1.15 is just more than the scaled
                // diameter of 1.1, so neighbouring spheres do not overlap.
                const float x = (float(gx) - 3.0f) * 1.15f, y = (float(gy) - 3.0f) * 1.15f;
                // Uniform scale 0.55, then the translation. z = -9.5 lies between the near
                // distance of 1 and the far one of 60.
                placements.push_back({0.55f, 0, 0, 0, 0, 0.55f, 0, 0, 0, 0, 0.55f, 0, x, y, -9.5f, 1});
            }
        // One frame through the back-end, keeping what reached the device.
        frameThroughBackEnd(true);
        ready = true;
    }

    // The view is released before the window it was initialised on is destroyed.
    ~Scene() {
        sphere->release();
        for (KelD3DLight* light : lights) light->release();
        material->release();
        texture->release();
        view->release();
        DestroyWindow(window);
    }

    // Draws all spheres with lighting. The constructor calls it once with capture on to fill lit
    // and triangles; capturing again would append a second set, so the timed frames pass false.
    void frameThroughBackEnd(bool capture) {
        view->setViewMatrix(kIdentity);
        view->setMatrix(kIdentity);
        view->startRender();
        // Lights are enabled while the model matrix is still identity, before any sphere's
        // placement is set.
        for (KelD3DLight* light : lights) light->enable(view);
        view->setMaterial(material);
        for (const std::vector<float>& m : placements) {
            view->setMatrix(m.data());
            sphere->render(view);
            if (!capture) continue;
            const KelVertexPipeline& pipeline = view->getPipeline();
            // Copied right after this sphere's render, as the pipeline is shared by all of them.
            // Each sphere gets its own vector, which keeps the same number of draw calls possible
            // later.
            lit.emplace_back(pipeline.getVertices(), pipeline.getVertices() + pipeline.getOutputCount());
            triangles += pipeline.getOutputCount() / 3;
        }
        // Undoes the enabling above, so each frame starts with the same set of lights.
        for (KelD3DLight* light : lights) light->disable(view);
        view->finishRender();
    }

    // The same device state (material, texture, projection), then the captured vertices.
    void frameStraightToDevice() {
        // No lights are enabled here: the captured vertices already carry their lit colours. That
        // leaves the lighting and vertex work out of this measurement.
        view->setViewMatrix(kIdentity);
        view->setMatrix(kIdentity);
        view->startRender();
        view->setMaterial(material);
        // Called directly because no face set is rendered in this path. It follows setMaterial and
        // comes before the first draw.
        view->prepareDraw(KelFaceSet::kSolid, 255);
        KelD3DRenderer* device = view->getDevice();
        // One call per sphere, 49 in a frame.
        for (const std::vector<D3DLVERTEX>& vertices : lit)
            device->drawPrimitive(D3DPT_TRIANGLELIST, int(vertices.size()), vertices.data());
        view->finishRender();
    }
};

// Built on the first call and shared afterwards. Both benchmarks call it before their timed loop,
// so setup and the capturing frame are not measured.
Scene& scene() {
    static Scene s;
    return s;
}

void BM_BackEndFrame(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state) s.frameThroughBackEnd(false);
    // kIsRate divides the count by the elapsed time: 100 iterations in 2 seconds show as 50.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(s.triangles);
}

void BM_PreLitStraightToDevice(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state) s.frameStraightToDevice();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The same captured count as in the other benchmark, so the two rates can be compared
    // directly.
    state.counters["triangles"] = double(s.triangles);
}

// UseRealTime bases the timing and the rate on wall-clock time, so time spent waiting or in other
// threads counts too.
BENCHMARK(BM_BackEndFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreLitStraightToDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
