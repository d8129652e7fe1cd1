// The renderer's per-call state: texture sizes and formats, the matrix stack, texture
// transforms, clip planes, preferences as view modes, back-end messages, and the
// background-box and box-outline geometry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KelFaceSet.h"
#include "ScopedLogEcho.h"
#include "KelTexture.h"
#include "ZpBox3f.h"
#include "ZpImage.h"
#include "ZpRendererErrorCallback.h"
#include "ZpTextureTransformSource.h"
#include "support/FakeNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace viewtest;

TEST(RendererTextures, SizesGoToTheNearestPowerOfTwoWithinTheLimits)
{
  struct Case {
    uint32_t width, height;
    bool nonSquare;
    // In the order least width, least height, greatest width, greatest height.
    int limits[4];
    uint32_t expectedWidth, expectedHeight;
  };
  // Each side goes to the closer power: 100 is 28 from 128 and 36 from 64, so it becomes 128,
  // while 300 becomes 256. A tie goes up, as 96 does to 128. Without non-square textures both
  // sides take the larger one, so 128x256 becomes 256x256; but 256x128 under a height limit of 128
  // comes down to 128x128, because the square must fit both limits. With all limits at zero, an
  // empty size still gives 1x1.
  const Case cases[] = {
      {100, 300, true, {2, 2, 512, 512}, 128, 256},
      {1, 1, true, {2, 2, 512, 512}, 2, 2},
      {96, 96, true, {2, 2, 512, 512}, 128, 128},
      {128, 256, false, {2, 2, 512, 512}, 256, 256},
      {256, 128, false, {2, 2, 512, 128}, 128, 128},
      {3, 5, true, {16, 32, 512, 512}, 16, 32},
      {2000, 700, true, {2, 2, 256, 1024}, 256, 512},
      {0, 0, true, {0, 0, 0, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    RendererFixture fixture;
    fixture.view()->nonSquareTextures = c.nonSquare;
    std::copy(c.limits, c.limits + 4, fixture.view()->textureLimits);
    // Starting from zero, a result that was never written cannot match, since the smallest
    // expected side is 1.
    uint32_t width = 0, height = 0;
    fixture.renderer->chooseTextureSize(c.width, c.height, width, height);
    EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(height, c.expectedHeight) << c.width << "x" << c.height;
  }
}

TEST(RendererTextures, FormatFollowsComponentsAndBinaryAlpha)
{
  // Binary alpha changes the format only where there is alpha: two components give 7 with it and 4
  // without, four give 5 and 2, while RGB stays at 1 even with the flag set.
  struct Case {
    ZpImage::ZpColorFormat components;
    int binaryAlpha;
    int format;
  };
  for (Case c : {Case{ZpImage::kLuminance, 0, 0}, Case{ZpImage::kRGB, 1, 1}, Case{ZpImage::kLuminanceAlpha, 1, 7},
                 Case{ZpImage::kLuminanceAlpha, 0, 4}, Case{ZpImage::kRGBA, 1, 5}, Case{ZpImage::kRGBA, 0, 2}}) {
    RendererFixture fixture;
    // Unequal channels, so the image is not taken for a grey one.
    std::vector<unsigned char> pixels(4 * 4 * 4);
    // The buffer has room for four components; the smaller formats read only its start. The first
    // three bytes are 0, 37 and 74.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37);
    ZpImage image(ZpImage::kFileRows, pixels.data(), 4, 4, c.components, 1);
    // Set or cleared explicitly, so the case does not depend on what the constructor left in the
    // properties.
    if (c.binaryAlpha)
      image.setProperty(ZpImage::kBinaryAlpha, 1);
    else
      image.properties &= ~ZpImage::kBinaryAlpha;
    KelTexture* texture = fixture.renderer->createTexture(&image);
    ASSERT_NE(texture, nullptr);
    // The enum value doubles as the number of bytes in a pixel, so a row of four RGB pixels is 12
    // bytes. At 4x4 the image already has a size that fits and goes out unscaled.
    const std::string row = std::to_string(4 * static_cast<int>(c.components));
    EXPECT_EQ(fixture.backEnd.entries("texture.setImage"),
              (std::vector<std::string>{"texture.setImage(4x4, row " + row + ", format " + std::to_string(c.format) +
                                        ", 128, pixels)"}));
    // createTexture() hands its caller a reference, which has to be given back here.
    texture->release();
  }
}

TEST(RendererTextures, ImagesAreFittedAndAFailedResizeKeepsTheImage)
{
  RendererFixture fixture;
  std::vector<unsigned char> pixels(100 * 300 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37);
  ZpImage image(ZpImage::kFileRows, pixels.data(), 100, 300, ZpImage::kRGB, 1);
  KelTexture* texture = fixture.renderer->createTexture(&image);
  ASSERT_NE(texture, nullptr);
  // 100x300 is fitted to 128x256, and the row length follows the new width: 128 times 3 is 384.
  EXPECT_EQ(fixture.backEnd.entries("texture.setImage"),
            (std::vector<std::string>{"texture.setImage(128x256, row 384, format 1, 128, pixels)"}));
  texture->release();

  // Without pixels the resize fails: reported, and the texture takes the image as it is.
  ZpImage empty(ZpImage::kFileRows);
  // Three is not a power of two, so a resize is attempted, and there is nothing to resize from.
  // The texture then receives the original 3x3 with its 9-byte rows and a null pixel pointer.
  empty.width = 3;
  empty.height = 3;
  empty.components = 3;
  ScopedLogEcho echo;
  LogCapture log;
  texture = fixture.renderer->createTexture(&empty);
  std::string text = log.text();
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(text.find("Error resizing image"), std::string::npos) << text;
  EXPECT_EQ(fixture.backEnd.entries("texture2.setImage"),
            (std::vector<std::string>{"texture2.setImage(3x3, row 9, format 1, 128, null)"}));
  texture->release();

  // A refusal by the back-end and a null image end the same way for the caller: null instead of a
  // texture.
  fixture.backEnd.refused.push_back(2);
  EXPECT_EQ(fixture.renderer->createTexture(&image), nullptr);
  EXPECT_EQ(fixture.renderer->createTexture(nullptr), nullptr);
}

TEST(RendererMatrices, TheStackLoadsItsTopAndCachesInverseAndProduct)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  ZptMatrix scale;
  scale.setScale(2.0f);
  ZptMatrix shift;
  shift.setTranslate(ZptVec3f(1, 0, 0));
  // A push combines the new matrix with the one on top instead of replacing it. The point (1,1,1)
  // is scaled to (2,2,2) and then shifted to (3,2,2).
  renderer.pushMatrix(shift);
  renderer.pushMatrix(scale);
  // The new matrix applies first: scale, then the shift below it.
  EXPECT_TRUE(renderer.getCurrentMatrix().multVecMatrix(ZptVec3f(1, 1, 1)).equals(ZptVec3f(3, 2, 2), 1e-6f));
  EXPECT_TRUE(renderer.getCurrentInverseMatrix().multVecMatrix(ZptVec3f(3, 2, 2)).equals(ZptVec3f(1, 1, 1), 1e-6f));
  // The same address twice: the inverse is kept in the renderer, not worked out into a temporary
  // for each call.
  EXPECT_EQ(&renderer.getCurrentInverseMatrix(), &renderer.getCurrentInverseMatrix());
  // What the view is given is the combined product, not the matrix that was pushed last.
  EXPECT_EQ(fixture.view()->callsTo("setMatrix").back(),
            "setMatrix(" + RecordingKelView::matrixText((scale * shift).getValue()) + ")");

  // Changes the top after its inverse was cached, so a stale inverse would show below. The move
  // applies before the scale: (1,1,1) becomes (1,2,1), then (2,4,2), then (3,4,2).
  renderer.translateMatrix(0, 1, 0);
  EXPECT_TRUE(renderer.getCurrentInverseMatrix().multVecMatrix(ZptVec3f(3, 4, 2)).equals(ZptVec3f(1, 1, 1), 1e-6f));
  const float* product = renderer.getModelViewProjectionMatrix();
  // Points are row vectors, so the model matrix stands on the left and is applied first.
  ZptMatrix expected = renderer.getCurrentMatrix() * renderer.getCamera()->getViewProjectionMatrix();
  EXPECT_TRUE(ZptMatrix(product).equals(expected, 1e-6f));

  // Pushes a copy of the top and returns it by reference, so it can be edited in place.
  ZptMatrix& copy = renderer.pushCurrentMatrix();
  copy.setScale(5.0f);
  // The base entry, the shift, the scale and the copy. The three pops that follow bring the depth
  // down to 1, with or without loading the view.
  EXPECT_EQ(renderer.getStackDepth(), 4);
  renderer.popMatrix();
  renderer.popMatrixNoLoad();
  renderer.popMatrix();
  renderer.popMatrix();  // past the first entry: it stays
  EXPECT_EQ(renderer.getStackDepth(), 1);
  // The base entry came through all the pushes and edits above it unchanged.
  EXPECT_TRUE(renderer.getCurrentMatrix().isIdentity());
}

struct FakeTextureTransform : ZpTextureTransformSource {
  const ZptMatrix& getTextureMatrix() override { return matrix; }
  // Different numbers in the six places that matter, so a swapped row and column would be seen.
  // The offset 5, 6 sits in the last row.
  ZptMatrix matrix{1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
};

TEST(RendererTextures, TextureTransformsGoOutAsSixValues)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  FakeTextureTransform transform;
  renderer.setTextureTransform(0, &transform);
  renderer.setTextureTransform(0, &transform);  // unchanged: nothing sent
  // A push alone sends nothing; the translation after it does. Moving by (1,1) passes through the
  // matrix: the x offset becomes 1 + 3 + 5 = 9 and the y offset 2 + 4 + 6 = 12. The pop then sends
  // the old values again.
  renderer.pushTextureMatrix();
  renderer.translateTextureMatrix(1, 1);
  renderer.popTextureMatrix();
  renderer.setTextureTransform(0, nullptr);
  // With no transform set, the stack starts from the identity, so the offset is just 2, 3, and the
  // pop goes back to sending null instead of an identity matrix.
  renderer.pushTextureMatrix();
  renderer.translateTextureMatrix(2, 3);
  renderer.popTextureMatrix();
  // Each group of three is one output coordinate: the x column with its offset, then the y column
  // with its offset.
  EXPECT_EQ(fixture.view()->callsTo("setTextureTransform"),
            (std::vector<std::string>{"setTextureTransform(1 3 5 2 4 6)", "setTextureTransform(1 3 9 2 4 12)",
                                      "setTextureTransform(1 3 5 2 4 6)", "setTextureTransform(null)",
                                      "setTextureTransform(1 0 2 0 1 3)", "setTextureTransform(null)"}));
  renderer.applyAppearance(nullptr);
  EXPECT_EQ(fixture.view()->calls.back(), "setMaterial(null)");
}

TEST(RendererClipPlanes, NearAndFarFollowTheSceneBox)
{
  RendererFixture fixture;
  ZpCamera& camera = *fixture.renderer->getCamera();
  // Behind the eye: nothing changes.
  ZpBox3f behind(ZptVec3f(-1, -1, 5), ZptVec3f(1, 1, 10));
  // The camera looks along negative z, so a box from z 5 to 10 has no part in view and both
  // distances keep their starting values.
  fixture.renderer->updateClipPlanes(behind, 0, 0, 0);
  EXPECT_FLOAT_EQ(camera.getNearDistance(), 0.1f);
  EXPECT_FLOAT_EQ(camera.getFarDistance(), 50.0f);

  // Around the eye with the defaults: near is a thousandth of far.
  ZpBox3f around(ZptVec3f(-1, -1, -100), ZptVec3f(1, 1, 10));
  fixture.renderer->updateClipPlanes(around, 0, 0, 0);
  // The far side is 100 away and gets a margin of 5 percent, giving 105. The near side lies behind
  // the eye, so near comes from far: 100 / 1000 = 0.1, less 5 percent, is 0.095.
  EXPECT_FLOAT_EQ(camera.getFarDistance(), 100.0f * 1.05f);
  EXPECT_FLOAT_EQ(camera.getNearDistance(), 0.1f * 0.95f);

  // In front, with a near limit; the camera's placement carries the box into eye space.
  camera.setPosition(ZptVec3f(0, 0, 10));
  ZpBox3f ahead(ZptVec3f(-1, -1, -20), ZptVec3f(1, 1, 0));
  // Seen from z = 10 the box reaches from 10 to 30 units ahead, so the planes land at 9.5 and
  // 31.5. The near limit of 2 has no effect here.
  fixture.renderer->updateClipPlanes(ahead, 2.0f, 0, 0.01f);
  EXPECT_FLOAT_EQ(camera.getNearDistance(), 10.0f * 0.95f);
  EXPECT_FLOAT_EQ(camera.getFarDistance(), 30.0f * 1.05f);
  ZpBox3f close(ZptVec3f(-1, -1, -20), ZptVec3f(1, 1, 9.9f));
  fixture.renderer->updateClipPlanes(close, 2.0f, 0, 0.01f);
  // The box now begins 0.1 ahead, below the limit, so 2.0 is used. The margin is taken after the
  // limit, which puts the plane at 1.9.
  EXPECT_FLOAT_EQ(camera.getNearDistance(), 2.0f * 0.95f);
}

TEST(RendererPreferences, PreferencesBecomeViewModes)
{
  RendererEnvironment environment({});
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  // Drops whatever was recorded while the fixture was built, so only the calls made by the
  // preferences are compared.
  fixture.view()->calls.clear();
  TestPrefs prefs;
  prefs.set(ZpPlayerPrefs::Textures, 1);
  prefs.set(ZpPlayerPrefs::TextureQuality, 1);
  prefs.set(ZpPlayerPrefs::TwoPassTextures, 1);
  prefs.set(ZpPlayerPrefs::Transparency, 0);
  prefs.set(ZpPlayerPrefs::Wireframe, 1);
  prefs.set(ZpPlayerPrefs::HighQualityText, 1);
  EXPECT_EQ(renderer.applyPreferences(&prefs), 1);
  // The first number holds the new bits and the second the mask of bits that may change. In the
  // texture group, mask 240, quality 1 gives 96; further down, 0 gives 48, 2 gives 16, and
  // textures off gives 128.
  EXPECT_EQ(fixture.view()->callsTo("setModes"),
            (std::vector<std::string>{"setModes(96, 240)", "setModes(8, 8)", "setModes(256, 256)"}));
  // Transparency is not among the modes sent to the view; turning it off clears a flag in the
  // renderer itself.
  EXPECT_EQ(renderer.flags & ZpRenderer::kDeferTransparent, 0u);
  // The return value tells whether anything changed, so the same preferences a second time give 0.
  EXPECT_EQ(renderer.applyPreferences(&prefs), 0);

  fixture.view()->calls.clear();
  prefs.set(ZpPlayerPrefs::Textures, 0);
  prefs.set(ZpPlayerPrefs::TwoPassTextures, 0);
  prefs.set(ZpPlayerPrefs::Transparency, 1);
  prefs.set(ZpPlayerPrefs::Wireframe, 0);
  EXPECT_EQ(renderer.applyPreferences(&prefs), 1);
  EXPECT_EQ(fixture.view()->callsTo("setModes"),
            (std::vector<std::string>{"setModes(128, 240)", "setModes(0, 8)", "setModes(0, 256)"}));
  EXPECT_EQ(renderer.getTexturesOff(), 1);
  for (int quality : {0, 2}) {
    prefs.set(ZpPlayerPrefs::Textures, 1);
    prefs.set(ZpPlayerPrefs::TextureQuality, quality);
    // Cleared in each pass so that front() is this pass's first call, which is the one for the
    // texture group.
    fixture.view()->calls.clear();
    renderer.applyPreferences(&prefs);
    EXPECT_EQ(fixture.view()->callsTo("setModes").front(), quality == 0 ? "setModes(48, 240)" : "setModes(16, 240)");
  }
}

TEST(RendererViewport, AspectAndTheSmallerAngleCarryOver)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  // A height of zero must not be divided by; the aspect is 1 afterwards.
  EXPECT_EQ(renderer.setViewport(0, 0, 100, 0), 0x20000000u);
  EXPECT_FLOAT_EQ(renderer.getCamera()->getAspect(), 1.0f);
  EXPECT_EQ(renderer.setViewport(0, 0, 300, 100), 0x20000000u);
  EXPECT_FLOAT_EQ(renderer.getCamera()->getAspect(), 3.0f);
  // In a viewport wider than high the vertical angle is the smaller one, so it keeps the full
  // 0.785398 (45 degrees), and half of that is 22.5 degrees.
  EXPECT_NEAR(renderer.getCamera()->getVerticalHalfAngle(), 0.785398f / 2, 1e-6);
  EXPECT_EQ(renderer.getWidth(), 300);
  // The view takes the size first and the position after it, the reverse of the renderer's own
  // call.
  EXPECT_EQ(fixture.view()->calls.back(), "setViewport(300, 100, 0, 0)");
}

TEST(RendererMessages, BackEndMessagesBecomeLogLinesBySeverity)
{
  struct Case {
    // Code and severity choose the line together: code 1 is "Set Pixel Format" as an error but
    // "Choose Pixel Format" as fatal. Codes with a line of their own leave out the passed text;
    // others show the number and the text. Severities outside 1 to 4 log nothing.
    int code, severity;
    const char* line;  // null: nothing logged
  };
  const Case cases[] = {
      {5, 1, "[log 0x40000692] Renderer Log Message 5, text "},
      {6, 2, "[warning 0x80000693] Renderer Warning 6, text"},
      {1, 3, "[error 0xc0000694] GL Renderer Set Pixel Format error"},
      {2, 3, "[error 0xc0000695] GL Renderer Pixel Format Selection error"},
      {101, 3,
       "[error 0xc0000696] Renderer 'D3D' cannot start: its drawing layer libDDRAW.so is missing or too old (check the "
       "library folder and HALVORN_LIBRARY_PATH)"},
      {102, 3, "[error 0xc0000697] Renderer 'D3D' could not set up its drawing interfaces"},
      {103, 3, "[error 0xc0000698] Renderer 'D3D' could not make the window's picture surface"},
      {104, 3, "[error 0xc0000699] Renderer 'D3D' could not make its drawing surfaces"},
      {105, 3, "[error 0xc000069a] Renderer 'D3D' found no texture formats"},
      {7, 3, "[error 0xc000069b] Renderer Error 7, text"},
      {1, 4, "[fatal 0x0000069c] GL Renderer Choose Pixel Format error"},
      {9, 4, "[fatal 0x0000069d] Renderer Fatal Error 9, text"},
      {9, 5, nullptr},
      {9, 0, nullptr},
  };
  ZpRendererErrorCallback callback;
  for (const Case& c : cases) {
    // A new capture for each case lets the whole text be compared, so an extra line would fail
    // too.
    ScopedLogEcho echo;
    LogCapture log;
    callback.report(c.code, c.severity, nullptr, "text");
    std::string text = log.text();
    if (c.line)
      EXPECT_EQ(text, std::string(c.line) + "\n");
    else
      EXPECT_EQ(text, "");
  }
}

TEST(RendererGeometry, BackgroundFacesShareTheirCoordinates)
{
  RendererFixture fixture;
  // Each face runs counter-clockwise as seen from inside the cube. Face 0 visits corners 4, 5, 6,
  // 7 on the z = -1 side, and its normal points to +z, toward the centre.
  const char* faces[6] = {"4 5 6 7", "0 1 5 4", "1 0 3 2", "0 4 7 3", "5 1 2 6", "7 6 2 3"};
  std::vector<KelFaceSet*> made;
  for (int face = 0; face < 6; ++face) {
    made.push_back(fixture.renderer->createBackgroundFace(face));
    ASSERT_NE(made.back(), nullptr);
    // The recorder leaves the first object of a kind without a number and counts on from 2.
    const std::string name = face == 0 ? "faceset" : "faceset" + std::to_string(face + 1);
    EXPECT_EQ(fixture.backEnd.entries(name + "."),
              (std::vector<std::string>{name + ".faceSetReserved1()", name + ".setCoordIndex(" + faces[face] + ")",
                                        name + ".setCoordinates(object)", name + ".setTexCoords(object)",
                                        name + ".setTexCoordIndex(0 1 3 2)", name + ".setFlags(7, 31)"}));
  }
  // One single setData for all six faces shows that the corners are made once and shared, and the
  // same holds for the texture coordinates. Their index order 0 1 3 2 walks round the square
  // instead of crossing it.
  EXPECT_EQ(fixture.backEnd.entries("coordinates."),
            (std::vector<std::string>{"coordinates.setData(8: -1 -1 1 1 -1 1 1 1 1 -1 1 1 -1 -1 -1 1 -1 -1 1 1 -1 -1 1 "
                                      "-1)"}));
  EXPECT_EQ(fixture.backEnd.entries("texcoords."), (std::vector<std::string>{"texcoords.setData(4: 0 0 1 0 0 1 1 1)"}));
  // Valid faces are 0 to 5; the first number past them gives null.
  EXPECT_EQ(fixture.renderer->createBackgroundFace(6), nullptr);
  for (KelFaceSet* face : made) face->release();
}

TEST(RendererGeometry, BoxOutlineDrawsTwelveEdges)
{
  RendererFixture fixture;
  const float colour[3] = {1, 0.5f, 0};
  fixture.renderer->drawBoxOutline(ZpBox3f(), colour);  // empty: nothing
  // Looks at the whole log, so not even a helper object may be created for an empty box.
  EXPECT_TRUE(fixture.backEnd.log.empty());
  fixture.renderer->drawBoxOutline(ZpBox3f(ZptVec3f(0, 1, 2), ZptVec3f(3, 4, 5)), colour);
  // A corner's number is built from its sides: 4 for the greater x, 2 for the greater y, 1 for the
  // greater z, so corner 5 is (3, 1, 5). Each of the four strips, ended by -1, draws three edges,
  // which makes twelve with none drawn twice. The four zeros give each strip the one colour.
  const std::vector<std::string> expected = {
      "colors.setData(1: 1 0.5 0)",
      "coordinates.setData(8: 0 1 2 0 1 5 0 4 2 0 4 5 3 1 2 3 1 5 3 4 2 3 4 5)",
      "lineset.setColors(object)",
      "lineset.setColorIndex(0 0 0 0)",
      "lineset.setCoordinates(object)",
      "lineset.setCoordIndex(0 1 3 2 -1 4 0 2 6 -1 5 4 6 7 -1 1 5 7 3 -1)",
      "view.setMaterial(null)",
      "lineset.render(view)",
      "lineset.destroyed",
      "coordinates.destroyed",
      "colors.destroyed"};
  // The comparison covers the order and the end: material before rendering, and all three objects
  // destroyed before the call returns.
  EXPECT_EQ(fixture.backEnd.log, expected);
}

}  // namespace
