/*
 * Builds a small fixed scene once and draws it into whatever view it is given. The constructor
 * makes textures, materials, face sets, background, lights, fog and glyphs from constants, and
 * keeps a reference to each until the destructor. A draw sets camera, background and fog before
 * startRender, then enables the lights and draws the box and the glyphs, each under its own model
 * matrix. Lights, material and background are taken off the view again before it returns.
 */
#include "KelSceneFrame.h"

#include <cmath>

#include "KelD3DBackground.h"
#include "KelD3DBitmap.h"
#include "KelD3DFaceSet.h"
#include "KelD3DFog.h"
#include "KelD3DLight.h"
#include "KelD3DMaterial.h"
#include "KelD3DTexture.h"
#include "KelD3DView.h"
#include "KelFloatArray.h"
#include "KelTestObjects.h"

namespace d3dtest {

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Asks texel for one byte at a time, row by row and channel by channel. The caller receives the
// new texture's reference and has to release it.
KelD3DTexture* makeTexture(int width, int height, uint8_t (*texel)(int x, int y, int channel)) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) rgb.push_back(texel(x, y, c));
    KelTextureImage image;
    image.data = rgb.data();
    image.width = width;
    image.height = height;
    // Rows are packed without padding, three bytes a texel: 24 bytes for the 8-wide box texture.
    image.bytesPerRow = width * 3;
    image.format = 1;
    auto* texture = new KelD3DTexture();
    texture->setImage(image);
    return texture;
}

// Four faces of a unit cube's six each get the whole texture.
KelD3DFaceSet* makeBox() {
    const float corners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                 {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    // Counter-clockwise seen from outside.
    const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
    // Corners are repeated per face, 24 in all, so that one index list can serve both positions
    // and texture coordinates. Face 2, for example, uses 8, 9, 10, 11 and then the -1 that closes
    // it.
    std::vector<float> xyz, uv;
    std::vector<int> index;
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) {
            xyz.insert(xyz.end(), corners[faces[f][k]], corners[faces[f][k]] + 3);
            index.push_back(f * 4 + k);
        }
        uv.insert(uv.end(), {0, 0, 1, 0, 1, 1, 0, 1});
        index.push_back(-1);
    }
    auto* box = new KelD3DFaceSet();
    keltest::give<KelCoordinateArray>(*box, &KelFaceSet::setCoordinates, xyz);
    keltest::give<KelTexCoordArray>(*box, &KelFaceSet::setTexCoords, uv);
    box->setCoordIndex(index.data(), int(index.size()));
    box->setTexCoordIndex(index.data(), int(index.size()));
    box->setFlags(KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kSolid, 0xff);
    return box;
}

// The upper part of the view, one unit in front of the eye.
KelD3DFaceSet* makeSky() {
    auto* sky = new KelD3DFaceSet();
    keltest::give<KelCoordinateArray>(*sky, &KelFaceSet::setCoordinates, {-1.5f, 0.0f, -1.0f, 1.5f, 0.0f, -1.0f, 1.5f, 1.0f, -1.0f, -1.5f, 1.0f, -1.0f});
    keltest::give<KelTexCoordArray>(*sky, &KelFaceSet::setTexCoords, {0, 0, 1, 0, 1, 1, 0, 1});
    const int index[] = {0, 1, 2, 3, -1};
    sky->setCoordIndex(index, 5);
    sky->setTexCoordIndex(index, 5);
    sky->setFlags(KelFaceSet::kConvex | KelFaceSet::kCounterClockwise, 0xff);
    return sky;
}

// A 5 x 7 glyph: a frame with a bar whose height differs per glyph, the rest transparent.
std::vector<uint8_t> glyphPixels(int n) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) {
            // The bar fills column 2 down to row 1 + n: row 1 for glyph 0, row 4 for glyph 3,
            // still clear of the frame's last row.
            bool on = x == 0 || x == 4 || y == 0 || y == 6 || (x == 2 && y <= 1 + n);
            // The third byte grows with n and peaks at 192 for glyph 3; n = 4 would give 256 and
            // wrap to 0.
            pixels.insert(pixels.end(), {255, uint8_t(on ? 255 : 0), uint8_t(on ? 64 * n : 0), uint8_t(on ? 255 : 0)});
        }
    return pixels;
}

}  // namespace

KelSceneFrame::KelSceneFrame() {
    // Every column is alike; the first two channels rise from 120 in row 0 to 232 in row 7, within
    // a byte.
    skyTexture_ = makeTexture(4, 8, [](int, int y, int c) { return uint8_t(c == 2 ? 255 : 120 + y * 16); });
    boxTexture_ = makeTexture(8, 8, [](int x, int y, int c) {
        // Squares of 2 x 2 texels: (2, 0) gives 1 + 0 and is dark, (2, 2) gives 1 + 1 and is
        // light.
        bool dark = ((x / 2) + (y / 2)) % 2;
        const uint8_t light[3] = {240, 220, 160}, deep[3] = {150, 40, 30};
        return dark ? deep[c] : light[c];
    });

    skyMaterial_ = new KelD3DMaterial();
    skyMaterial_->setTexture(skyTexture_);
    boxMaterial_ = new KelD3DMaterial();
    const float diffuse[3] = {0.9f, 0.9f, 0.9f}, specular[3] = {0.4f, 0.4f, 0.4f};
    boxMaterial_->setDiffuseColor(diffuse);
    boxMaterial_->setSpecularColor(specular);
    boxMaterial_->setShininess(0.3f);
    boxMaterial_->setTexture(boxTexture_);
    textMaterial_ = new KelD3DMaterial();

    sky_ = makeSky();
    box_ = makeBox();
    background_ = new KelD3DBackground();
    const float dusk[3] = {0.15f, 0.2f, 0.45f};
    background_->setColor(dusk);
    background_->addFaceSet(sky_, skyMaterial_);

    // No setType here: the sun relies on the type a new light starts with, while the lamp is made
    // a point light explicitly.
    sun_ = new KelD3DLight();
    const float down[3] = {0.5f, -0.6f, -0.6f};
    sun_->setDirection(down);
    sun_->setIntensity(0.8f);
    sun_->setAmbientIntensity(0.3f);
    lamp_ = new KelD3DLight();
    lamp_->setType(KelD3DLight::kPoint);
    const float at[3] = {1.5f, 0.5f, -2.0f}, warm[3] = {1.0f, 0.6f, 0.3f}, falloff[3] = {1.0f, 0.2f, 0.0f};
    lamp_->setLocation(at);
    lamp_->setColor(warm);
    lamp_->setAttenuation(falloff);

    fog_ = new KelD3DFog();
    const float grey[3] = {0.55f, 0.55f, 0.6f};
    fog_->setColor(grey);
    fog_->setVisibilityRange(9.0f);

    for (int i = 0; i < kGlyphs; ++i) {
        glyphs_[i] = new KelD3DBitmap();
        std::vector<uint8_t> pixels = glyphPixels(i);
        glyphs_[i]->setImage(pixels.data(), 5, 7);
        // Glyphs 1 to 3 share the offset 7, five pixels of width and a gap of two. As draw sets
        // the raster position only once, they form a row by each moving on from the glyph before.
        glyphs_[i]->setOffsets(i == 0 ? 0.0f : 7.0f, 0.0f, 5.0f, 7.0f);
    }
}

KelSceneFrame::~KelSceneFrame() {
    // Users go before what they use: the background before its sky face, the materials before
    // their textures.
    for (KelD3DBitmap* glyph : glyphs_) glyph->release();
    fog_->release();
    lamp_->release();
    sun_->release();
    background_->release();
    box_->release();
    sky_->release();
    textMaterial_->release();
    boxMaterial_->release();
    skyMaterial_->release();
    boxTexture_->release();
    skyTexture_->release();
}

bool KelSceneFrame::draw(KelD3DView* view) {
    view->setNearDistance(0.5f);
    view->setFarDistance(50.0f);
    view->setFieldOfView(0.9f);
    // With an identity view matrix the eye sits at the origin, so the model matrices below place
    // things directly in eye space.
    view->setViewMatrix(kIdentity);
    // The engine's order: the background draws under the model matrix set before the frame.
    view->setBackground(background_);
    view->setMatrix(kIdentity);
    fog_->attach(view);
    view->startRender();

    // Enabled while the model matrix is still the identity, so the lamp's location and the sun's
    // direction are not turned with the box.
    sun_->enable(view);
    lamp_->enable(view);

    // Turned 30 degrees about y and 25 about x, four units away.
    const float ay = 0.5236f, ax = 0.4363f;
    const float cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
    // Each group of four is where an axis lands, the last one the translation. The turn about x
    // applies first, then the one about y, so the box's x axis stays level at about (0.87, 0,
    // -0.5).
    const float box[16] = {cy,      0,  -sy,     0,  //
                           sy * sx, cx, cy * sx, 0,  //
                           sy * cx, -sx, cy * cx, 0, //
                           0,       -0.1f, -4.0f, 1};
    view->setMatrix(box);
    view->setMaterial(boxMaterial_);
    box_->render(view);

    const float text[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -2.0f, 1};
    view->setMatrix(text);
    view->setMaterial(textMaterial_);
    // Under the text matrix this is the point (-0.75, -0.55, -2), left of and below the centre.
    view->setRasterPosition(-0.75f, -0.55f);
    for (KelD3DBitmap* glyph : glyphs_) glyph->draw(view);

    lamp_->disable(view);
    sun_->disable(view);
    view->setMaterial(nullptr);
    // The result is kept rather than returned at once, so the background is taken off the view
    // even when the frame was not presented.
    bool presented = view->finishRender();
    view->setBackground(nullptr);
    return presented;
}

}  // namespace d3dtest
