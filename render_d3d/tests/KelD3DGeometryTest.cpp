// Face sets, line sets, point sets and the background drawing through a view on the fake
// machine, with the back-end's own materials.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KelD3DBackground.h"
#include "KelD3DBitmap.h"
#include "KelD3DFaceSet.h"
#include "KelD3DFixture.h"
#include "KelD3DLineSet.h"
#include "KelD3DMaterial.h"
#include "KelD3DPointSet.h"
#include "KelD3DTexture.h"
#include "KelD3DView.h"
#include "KelFloatArray.h"
#include "KelTestObjects.h"
#include "KelViewTestObjects.h"
#include "ZsTestDriver.h"

namespace {

using keltest::Ref;

// A view that records what the render objects ask of it.
class RecordingD3DView : public KelD3DView {
public:
    // The flags and mask of each prepareDraw in call order, so back() is the most recent draw's
    // pair.
    std::vector<std::pair<uint32_t, uint32_t>> prepared;
    std::vector<uint32_t> faceDraws;
    std::vector<uint32_t> lineDraws;
    std::vector<uint32_t> pointDraws;

    // Each override records first and then runs the real code, so a test can check both the
    // request and the resulting picture.
    void prepareDraw(uint32_t flags, uint32_t mask) override {
        prepared.emplace_back(flags, mask);
        KelD3DView::prepareDraw(flags, mask);
    }
    void drawFaceSet(uint32_t flags, KelFaceSet* faceSet) override {
        faceDraws.push_back(flags);
        KelD3DView::drawFaceSet(flags, faceSet);
    }
    void drawLineSet(uint32_t flags, KelLineSet* lineSet) override {
        lineDraws.push_back(flags);
        KelD3DView::drawLineSet(flags, lineSet);
    }
    void drawPointSet(uint32_t flags, KelPointSet* pointSet) override {
        pointDraws.push_back(flags);
        KelD3DView::drawPointSet(flags, pointSet);
    }
};

// A face set that notes when it draws and what texture transform it saw.
class NotingFaceSet : public KelD3DFaceSet {
public:
    // The log is borrowed: the vector has to outlive every render of this face set. Both instances
    // share one log, which is what shows their order.
    NotingFaceSet(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    bool sawIdentity = false;

    void render(KelView* view) override {
        log_->push_back(name_);
        // Samples the pipeline during the draw, since the transform may be put back by the time
        // the test can look.
        if (auto* d3d = dynamic_cast<KelD3DView*>(view)) sawIdentity = d3d->getPipeline().isTextureTransformIdentity();
        KelD3DFaceSet::render(view);
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// A square of side 2 x half at depth z, seen face on, with texture coordinates.
template <class FaceSet>
void fillSquare(FaceSet* faceSet, float half = 1.0f, float z = -5.0f) {
    // Corners run counter-clockwise from the lower left, matching the kCounterClockwise flag set
    // below. Defaults give a square from -1 to 1 at z = -5.
    keltest::give<KelCoordinateArray>(*faceSet, &KelFaceSet::setCoordinates,
                                      {-half, -half, z, half, -half, z, half, half, z, -half, half, z});
    keltest::give<KelTexCoordArray>(*faceSet, &KelFaceSet::setTexCoords, {0, 0, 1, 0, 1, 1, 0, 1});
    // The -1 closes the polygon and is counted in the length, hence 5 entries for 4 corners.
    const int index[] = {0, 1, 2, 3, -1};
    faceSet->setCoordIndex(index, 5);
    faceSet->setFlags(KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kSolid, 0xff);
}

// Runs the tests through a view of their own instead of the base's start(). The view is a plain
// counted pointer: startView makes it, TearDown releases it, and a test that releases it earlier
// has to set it to null.
class KelD3DGeometryTest : public KelD3DFixture {
protected:
    void TearDown() override {
        if (view) {
            // The view lets go of its material and background before its own release, and all of
            // this comes before the base takes the fake machine down.
            view->setMaterial(nullptr);
            view->setBackground(nullptr);
            view->release();
        }
        view = nullptr;
        KelD3DFixture::TearDown();
    }

    void startView(int width = 160, int height = 120) {
        window = topLevel(100, 100, width, height, WS_POPUP | WS_VISIBLE);
        view = new RecordingD3DView();
        view->setErrorCallback(&owner);
        ASSERT_EQ(view->init(window, 0, 1), 0);
        view->setViewport(width, height, 0, 0);
        view->setNearDistance(0.5f);
        view->setFarDistance(50.0f);
        // With both matrices at identity the eye sits at the origin looking down -z, so depths
        // from -0.5 to -50 are in view.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        view->setViewMatrix(identity);
        view->setMatrix(identity);
    }

    // Reads the whole client area back on each call and picks one pixel, row by row from the top,
    // as 0xRRGGBB.
    uint32_t pixel(int x, int y) {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels = ZsTestDriver::readClient(window, width, height);
        // A point outside the window gives a value whose top byte is set. A real pixel has that
        // byte masked off, so the two can't be confused in an equality check.
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xdeadbeef;
        return pixels[size_t(y * width + x)] & 0xffffff;
    }

    static std::vector<std::string> drawCalls() {
        std::vector<std::string> out;
        for (const ZxLoggedCall& call : ZxMachine::callLog())
            if (call.call == "DrawPrimitive") out.push_back(call.arguments);
        return out;
    }

    RecordingD3DView* view = nullptr;
};

TEST_F(KelD3DGeometryTest, FaceSetsDrawOnlyWhatTheMaterialUses) {
    startView();
    Ref<KelD3DFaceSet> square(new KelD3DFaceSet());
    fillSquare(square.get());
    Ref<KelD3DMaterial> lit(new KelD3DMaterial());
    const float red[3] = {1.0f, 0.0f, 0.0f};
    lit->setDiffuseColor(red);

    view->startRender();
    view->setMaterial(lit.get());
    square->render(view);
    ASSERT_EQ(view->faceDraws.size(), 1u);
    // Texture coordinates exist but nothing textures: flag 0x1 is left out; normals stay.
    EXPECT_EQ(view->faceDraws[0] & 0x1u, 0u);
    EXPECT_EQ(view->faceDraws[0] & 0x2u, 0x2u);
    EXPECT_EQ(view->prepared.back().second, 255u);

    // A fully transparent material without texture draws nothing.
    Ref<KelD3DMaterial> clear(new KelD3DMaterial());
    clear->setTransparency(1.0f);
    view->setMaterial(clear.get());
    // Empties the log so that drawCalls below sees just the second render. The face count staying
    // at 1 shows that the render stopped before it asked the view to draw.
    ZxMachine::clearLog();
    square->render(view);
    EXPECT_EQ(view->faceDraws.size(), 1u);
    EXPECT_TRUE(drawCalls().empty());
    view->finishRender();
}

TEST_F(KelD3DGeometryTest, WithoutAMaterialFaceSetsAreWhite) {
    startView();
    Ref<KelD3DFaceSet> square(new KelD3DFaceSet());
    fillSquare(square.get());
    view->startRender();
    view->setMaterial(nullptr);
    square->render(view);
    EXPECT_TRUE(view->finishRender());
    // The square at z = -5 covers the middle of the window but does not reach its corners, so one
    // pixel tests the face and the other the clear colour.
    EXPECT_EQ(pixel(80, 60), 0xffffffu);
    // The background stays black outside.
    EXPECT_EQ(pixel(2, 2), 0x000000u);
}

TEST_F(KelD3DGeometryTest, LineSetsFindTheirLongestPolyline) {
    startView();
    auto* lines = new KelD3DLineSet();
    keltest::give<KelCoordinateArray>(*lines, &KelLineSet::setCoordinates,
                             {0, 0, -5, 0.1f, 0, -5, 0.2f, 0, -5, 0.3f, 0, -5, 0.4f, 0, -5});
    // Three polylines of 2, 5 and 3 points; the last one ends with the array instead of a -1. The
    // longest is therefore 5.
    const int index[] = {0, 1, -1, 0, 1, 2, 3, 4, -1, 2, 3, 4};
    lines->setCoordIndex(index, 12);
    Ref<KelD3DMaterial> material(new KelD3DMaterial());

    view->startRender();
    view->setMaterial(material.get());
    lines->render(view);
    EXPECT_EQ(lines->getLongestPolyline(), 5);
    ASSERT_FALSE(view->prepared.empty());
    // Without colours the pair is 0x20 and 0x11. Adding colours below sets bit 0x4 in the flags
    // and takes bit 0x10 out of the mask.
    EXPECT_EQ(view->prepared.back(), std::make_pair(0x20u, 0x11u));

    keltest::give<KelColorArray>(*lines, &KelLineSet::setColors, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    lines->render(view);
    EXPECT_EQ(view->prepared.back(), std::make_pair(0x24u, 0x1u));
    EXPECT_EQ(view->lineDraws.size(), 2u);

    // Nothing left to draw: no preparation, no draw.
    lines->setCoordIndex(nullptr, 0);
    // The count is kept because the list already holds the two earlier draws; an empty line set
    // has to return before prepareDraw.
    size_t before = view->prepared.size();
    lines->render(view);
    EXPECT_EQ(view->prepared.size(), before);
    view->finishRender();
    lines->release();
}

TEST_F(KelD3DGeometryTest, PointSetsDrawTheirPointsUntilCleared) {
    startView();
    auto* points = new KelD3DPointSet();
    keltest::give<KelCoordinateArray>(*points, &KelPointSet::setCoordinates, {0, 0, -5, 0.5f, 0, -5, 0, 0.5f, -5});
    EXPECT_EQ(points->getCoordinateCount(), 3);
    // Too few colours for the points: they are left out rather than read past.
    keltest::give<KelColorArray>(*points, &KelPointSet::setColors, {1, 0, 0});
    EXPECT_EQ(points->getPointColors(), nullptr);
    // A null array is ignored and the three points stay; clear() is what empties the set.
    points->setCoordinates(nullptr);
    EXPECT_EQ(points->getCoordinateCount(), 3);

    Ref<KelD3DMaterial> material(new KelD3DMaterial());
    view->startRender();
    view->setMaterial(material.get());
    ZxMachine::clearLog();
    points->render(view);
    // Bit 0x4 is set although the single colour is too few for three points, so the flags follow
    // the colour array being there, not its being usable.
    EXPECT_EQ(view->prepared.back(), std::make_pair(0x24u, 0x1u));
    EXPECT_EQ(drawCalls().size(), 1u);

    points->clear();
    EXPECT_EQ(points->getCoordinateCount(), 0);
    EXPECT_EQ(points->getColourCount(), 0);
    ZxMachine::clearLog();
    points->render(view);
    // Unlike an empty line set, an empty point set still prepares the draw; it just issues no
    // primitive. The colours went with clear(), so the pair is back to the uncoloured one.
    EXPECT_EQ(view->prepared.back(), std::make_pair(0x20u, 0x11u));
    EXPECT_TRUE(drawCalls().empty());
    view->finishRender();
    points->release();
}

TEST_F(KelD3DGeometryTest, BackgroundKeepsItsRangeAndEntries) {
    Ref<KelD3DBackground> background(new KelD3DBackground());
    EXPECT_DOUBLE_EQ(background->getNear(), 0.5);
    EXPECT_DOUBLE_EQ(background->getFar(), 2.0);
    Ref<KelD3DFaceSet> faceSet(new KelD3DFaceSet());
    background->addFaceSet(faceSet.get(), nullptr);
    // A null face set adds no entry.
    background->addFaceSet(nullptr, nullptr);
    EXPECT_EQ(background->getEntryCount(), 1);
    // One reference is the test's and one the background's. The reset below empties the entries
    // and brings the count back to 1.
    EXPECT_EQ(faceSet->getRefCount(), 2);
    // Near and far given the wrong way round still leave 0.5 and 2.0 in order, so near stays below
    // far.
    background->reset(2.0f, 0.5f);
    EXPECT_DOUBLE_EQ(background->getNear(), 0.5);
    EXPECT_DOUBLE_EQ(background->getFar(), 2.0);
    EXPECT_EQ(background->getEntryCount(), 0);
    EXPECT_EQ(faceSet->getRefCount(), 1);
    background->reset(1.0f, 4.0f);
    EXPECT_DOUBLE_EQ(background->getNear(), 1.0);
    EXPECT_DOUBLE_EQ(background->getFar(), 4.0);

    // The affine form puts the 3x3 part first.
    const float affine[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    background->setAffineMatrix(affine);
    // The twelve values are four rows of three. Each row gains a fourth element, 0 for the first
    // three rows and 1 for the last, so the translation 10, 11, 12 lands in elements 12 to 14.
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(background->getBackgroundMatrix()[i], expected[i]) << i;
}

TEST_F(KelD3DGeometryTest, BackgroundClearsToItsColour) {
    startView();
    Ref<KelD3DBackground> background(new KelD3DBackground());
    const float blue[3] = {0.0f, 0.0f, 1.0f};
    background->setColor(blue);
    // The background has to be in place before startRender, which is where it is drawn. No face is
    // rendered here, so both pixels show the clear alone.
    view->setBackground(background.get());
    view->startRender();
    EXPECT_TRUE(view->finishRender());
    EXPECT_EQ(pixel(5, 5), 0x0000ffu);
    EXPECT_EQ(pixel(80, 60), 0x0000ffu);
}

TEST_F(KelD3DGeometryTest, BackgroundDrawsNewestFirstAndRestoresTheTextureTransform) {
    startView();
    std::vector<std::string> order;
    Ref<NotingFaceSet> first(new NotingFaceSet(&order, "first"));
    Ref<NotingFaceSet> second(new NotingFaceSet(&order, "second"));
    fillSquare(first.get());
    fillSquare(second.get());
    Ref<KelD3DMaterial> textured(new KelD3DMaterial());
    Ref<d3dtest::StubTexture> texture(new d3dtest::StubTexture());
    textured->setTexture(texture.get());
    // Setting the same texture again must not add a reference or drop the one held: the count is
    // 2, one for the test and one for the material.
    textured->setTexture(texture.get());
    EXPECT_EQ(texture->getRefCount(), 2);

    Ref<KelD3DBackground> background(new KelD3DBackground());
    background->addFaceSet(first.get(), textured.get());
    background->addFaceSet(second.get(), nullptr);
    EXPECT_TRUE(background->hasTexturedEntry());
    view->setBackground(background.get());
    // Two rows of three, scaling by 2 and shifting by 0.5 and 0.25. Being far from identity, it
    // shows both that the background put it aside while drawing and that it came back unchanged.
    const float shift[6] = {2, 0, 0.5f, 0, 2, 0.25f};
    view->setTextureTransform(shift);

    view->startRender();
    // The order is complete as soon as startRender returns, with the entry added last drawn first.
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
    EXPECT_TRUE(first->sawIdentity);
    EXPECT_FALSE(view->getPipeline().isTextureTransformIdentity());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(view->getPipeline().getTextureTransform()[i], shift[i]);
    // The background's own depth range: element 10 from near 0.5 and far 2.
    view->finishRender();
}

TEST_F(KelD3DGeometryTest, VertexColouredBackgroundWithoutMaterialShowsItsColours) {
    startView();
    Ref<KelD3DFaceSet> square(new KelD3DFaceSet());
    // At distance 1 the square lies inside the background's default range of 0.5 to 2.
    keltest::give<KelCoordinateArray>(*square, &KelFaceSet::setCoordinates, {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1});
    keltest::give<KelColorArray>(*square, &KelFaceSet::setColors, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
    const int index[] = {0, 1, 2, 3, -1};
    square->setCoordIndex(index, 5);
    square->setFlags(KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kColorPerVertex |
                         KelFaceSet::kNormalPerVertex,
                     0xff);
    Ref<KelD3DBackground> background(new KelD3DBackground());
    background->addFaceSet(square.get(), nullptr);
    view->setBackground(background.get());
    view->startRender();
    EXPECT_TRUE(view->finishRender());
    // Green and not white: the white of a face set without a material applies when it has no
    // colours of its own.
    EXPECT_EQ(pixel(80, 60), 0x00ff00u);
}

// Each channel of a 0xRRGGBB pixel within 8 of the expected one.
bool closeTo(uint32_t pixel, uint32_t expected) {
    for (int shift : {0, 8, 16}) {
        // Signed values keep a difference such as 0 - 255 negative; unsigned ones would wrap
        // round.
        const int a = int((pixel >> shift) & 0xff), b = int((expected >> shift) & 0xff);
        if (a - b > 8 || b - a > 8) return false;
    }
    return true;
}

// The sky, then an image whose columns are opaque red, half-clear green and clear white,
// and in front of it a yellow square drawn after the background far off, where the
// background's depth would hide it had it written any. Both ways of treating material
// transparency (mode bit 0x8) show the same picture.
TEST_F(KelD3DGeometryTest, BackgroundImagesBlendOverTheSkyAndHideNoScene) {
    // The clear texels are white on purpose: if their alpha were ignored, white would show where
    // the sky is expected.
    const uint8_t texels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 255, 255, 255, 0, 255, 255, 255, 0};
    std::vector<uint8_t> rows(texels, texels + 16);
    rows.insert(rows.end(), texels, texels + 16);
    for (uint32_t mode : {0u, 8u}) {
        SCOPED_TRACE(mode);
        startView();
        // Nearest texels, so that each column keeps its own colour.
        view->setModes(mode | 0x10, 0x38);
        view->setFieldOfView(1.0f);

        KelTextureImage image;
        image.data = rows.data();
        image.width = 4;
        image.height = 2;
        image.bytesPerRow = 16;
        image.format = 2;
        Ref<KelD3DTexture> texture(new KelD3DTexture());
        texture->setImage(image);
        Ref<KelD3DMaterial> material(new KelD3DMaterial());
        material->setTexture(texture.get());

        // One unit away: side 1 spans pixels 20 to 140 and the whole height.
        Ref<KelD3DFaceSet> face(new KelD3DFaceSet());
        fillSquare(face.get(), 0.5f, -1.0f);

        Ref<KelD3DBackground> background(new KelD3DBackground());
        // With the usual perspective depth, far / (far - near) x (1 - near / distance), the image
        // at distance 1 would get about 0.9995. The yellow square, at 49 in the view's range of
        // 0.5 to 50, gets about 0.9998 and would lose the depth test against it.
        background->reset(0.001f, 2.0f);
        const float blue[3] = {0.0f, 0.0f, 1.0f};
        background->setColor(blue);
        background->addFaceSet(face.get(), material.get());
        view->setBackground(background.get());

        // 49 m away, 6 m wide: pixels 73 to 87 across and 53 to 67 down.
        Ref<KelD3DFaceSet> far(new KelD3DFaceSet());
        fillSquare(far.get(), 3.0f, -49.0f);
        keltest::give<KelColorArray>(*far, &KelFaceSet::setColors, {1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0});
        far->setFlags(KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kColorPerVertex |
                          KelFaceSet::kNormalPerVertex,
                      0xff);

        view->startRender();
        view->setMaterial(nullptr);
        far->render(view);
        EXPECT_TRUE(view->finishRender());

        // Within what a texture format of fewer bits per channel keeps.
        EXPECT_TRUE(closeTo(pixel(35, 20), 0xff0000u)) << std::hex << pixel(35, 20);
        // Green at alpha 128 of 255 over the blue sky: 255 x 128 / 255 = 128 (0x80) of green, and
        // the remaining 127 (0x7f) of blue.
        EXPECT_TRUE(closeTo(pixel(65, 20), 0x00807fu)) << std::hex << pixel(65, 20);
        EXPECT_EQ(pixel(95, 20), 0x0000ffu);
        EXPECT_EQ(pixel(125, 100), 0x0000ffu);
        EXPECT_EQ(pixel(80, 60), 0xffff00u);
        // This pixel and the next lie just inside two opposite corners of the square, so its
        // extent is checked as well as its middle.
        EXPECT_EQ(pixel(74, 54), 0xffff00u);
        EXPECT_EQ(pixel(86, 66), 0xffff00u);

        view->setMaterial(nullptr);
        view->setBackground(nullptr);
        // Each round makes its own view, so it is released here; the null then keeps TearDown from
        // releasing the last one again.
        view->release();
        view = nullptr;
    }
}

// A solid w x h glyph of one colour (r, g, b bytes).
std::vector<uint8_t> glyph(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels;
    // Four bytes a pixel with full alpha; a 4 x 6 glyph is 24 pixels or 96 bytes.
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
    return pixels;
}

TEST(KelD3DBitmap, SizeStepsAndOffsets) {
    Ref<KelD3DBitmap> bitmap(new KelD3DBitmap());
    struct Case {
        int step;
        float scale;
    };
    // The steps are not symmetric: 4 up adds 0.25, while 4 down takes away 0.175.
    for (Case c : {Case{4, 1.25f}, Case{-4, 0.825f}, Case{0, 1.0f}}) {
        bitmap->setSizeStep(c.step);
        EXPECT_FLOAT_EQ(bitmap->getSizeScale(), c.scale) << c.step;
    }
    bitmap->setValue(65);
    EXPECT_EQ(bitmap->getValue(), 65);
}

TEST_F(KelD3DGeometryTest, BitmapsAdvanceTheRasterPositionAndShowEachDraw) {
    startView();
    Ref<KelD3DMaterial> material(new KelD3DMaterial());
    // "lol": the l drawn twice, each glyph 4 x 6 with an advance of 10.
    Ref<KelD3DBitmap> l(new KelD3DBitmap());
    Ref<KelD3DBitmap> o(new KelD3DBitmap());
    {
        // The images are copied: the caller's buffers go at once.
        std::vector<uint8_t> red = glyph(4, 6, 255, 0, 0);
        std::vector<uint8_t> green = glyph(4, 6, 0, 255, 0);
        l->setImage(red.data(), 4, 6);
        o->setImage(green.data(), 4, 6);
    }
    l->setOffsets(10.0f, 0.0f, 4.9f, 6.0f);
    o->setOffsets(10.0f, 0.0f, 4.0f, 6.0f);

    view->startRender();
    view->setMaterial(material.get());
    const float at[3] = {0.0f, 0.0f, -5.0f};
    // The translation sits in elements 12 to 14, which puts the raster origin 5 units in front of
    // the eye.
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1};
    view->setMatrix(moved);
    view->setRasterPosition(0.0f, 0.0f);
    const int x0 = view->getRasterX(), y0 = view->getRasterY();
    l->draw(view);
    o->draw(view);
    // The advance comes before the glyph is placed: the first l lands at x0 + 10, not at x0, and
    // the o 10 further on.
    EXPECT_EQ(l->getX(), x0 + 10);
    EXPECT_EQ(o->getX(), x0 + 20);
    EXPECT_EQ(o->getY(), y0);
    // The same object is drawn twice in one frame at x0 + 10 and x0 + 30. Both have to show, so
    // each draw must keep its own position; the object's getX holds the latest one.
    l->draw(view);
    EXPECT_TRUE(view->finishRender());
    EXPECT_EQ(pixel(x0 + 11, y0 - 2), 0xff0000u);
    EXPECT_EQ(pixel(x0 + 21, y0 - 2), 0x00ff00u);
    EXPECT_EQ(pixel(x0 + 31, y0 - 2), 0xff0000u);
    // Glyphs stand above the raster row, so a row just below it stays black.
    EXPECT_EQ(pixel(x0 + 11, y0 + 1), 0x000000u);

    // Frame 2 draws only the o: the l's are gone.
    view->startRender();
    // Sets the raster position back, so the o now lands at x0 + 10, where the l was in the frame
    // before.
    view->setRasterPosition(0.0f, 0.0f);
    o->draw(view);
    EXPECT_TRUE(view->finishRender());
    EXPECT_EQ(pixel(x0 + 11, y0 - 2), 0x00ff00u);
    EXPECT_EQ(pixel(x0 + 21, y0 - 2), 0x000000u);
    EXPECT_EQ(pixel(x0 + 31, y0 - 2), 0x000000u);

    // A bitmap released after its draw, before the frame ends, is never read.
    view->startRender();
    view->setRasterPosition(0.0f, 0.0f);
    o->draw(view);
    // Drops the test's reference while the draw is still waiting for the end of the frame. The
    // draw goes with the bitmap, so its place stays black.
    o.reset();
    EXPECT_TRUE(view->finishRender());
    EXPECT_EQ(pixel(x0 + 11, y0 - 2), 0x000000u);

    // A material that cannot show stops bitmaps, and the raster position stays.
    Ref<KelD3DMaterial> hidden(new KelD3DMaterial());
    hidden->setTransparency(1.0f);
    view->startRender();
    view->setMaterial(hidden.get());
    view->setRasterPosition(0.0f, 0.0f);
    l->draw(view);
    // The advance is skipped together with the image, so hidden text leaves the position where it
    // was set.
    EXPECT_EQ(view->getRasterX(), x0);
    EXPECT_TRUE(view->finishRender());
    EXPECT_EQ(pixel(x0 + 11, y0 - 2), 0x000000u);

    // A bitmap may outlive the view it was drawn on.
    view->setMaterial(nullptr);
    view->release();
    view = nullptr;
    // The bitmap goes after its view, so its clean-up must not reach back into that view.
    l.reset();
}

}  // namespace
