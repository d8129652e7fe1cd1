#pragma once
// Small scenes described as data, drawn by the rasterizer for golden frames and thread and
// fast-path comparisons, and by an outside renderer for the oracle test.

#include "PngImage.h"
#include "ZxRasterTypes.h"
#include "ZxRenderStateBlock.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SceneTexture {
    uint32_t width = 0, height = 0;
    bool alpha = false;            // ARGB8888, else XRGB8888
    std::vector<uint32_t> texels;  // ARGB words
    bool colorKey = false;
    uint32_t keyLow = 0, keyHigh = 0;
};

struct SceneDraw {
    std::vector<std::pair<uint32_t, uint32_t>> states;
    int texture = -1; // index into the scene's textures, -1 untextured
    ZxPrimitiveType type = ZxPrimitiveType::TriangleList;
    std::vector<ZxClipVertex> clip;
    std::vector<ZxScreenVertex> screen; // drawn instead of clip when not empty
    std::optional<ZxRasterViewport> viewport;
};

enum class SceneTarget { Xrgb8888, Rgb565, Palette8 };

struct RasterScene {
    std::string name;
    uint32_t width = 160, height = 120;
    uint32_t background = 0xFF203040;
    SceneTarget target = SceneTarget::Xrgb8888;
    std::vector<SceneTexture> textures;
    std::vector<SceneDraw> draws;
    // False where an OpenGL renderer cannot reproduce the case (affine texturing, colour
    // keys, screen-space vertices, lines and points, non-32-bit targets).
    bool oracle = true;
};

// States set before every scene's draws.
std::vector<std::pair<uint32_t, uint32_t>> sceneBaseStates();
std::vector<RasterScene> goldenScenes();
// The render states in force for one of the scene's draws.
ZxRenderStateBlock sceneStates(const RasterScene& scene, size_t draw);
// Draws the scene into a fresh target and returns it as XRGB8888.
PngImage renderScene(const RasterScene& scene, int threads, bool fastPaths = true);
// A vertex at a clip-space position with w = 1; specular alpha 255 is "no fog".
ZxClipVertex clipVertex(float x, float y, float z, uint32_t diffuse, float u = 0, float v = 0,
                        uint32_t specular = 0xFF000000u);
ZxPixelFormat formatOf(const SceneTexture& texture);
