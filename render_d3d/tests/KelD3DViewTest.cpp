// The render view over the device layer on the fake machine: modes and primitive state,
// lights, fog, the frame bracket, chunked draws and the view's answers without a device.
#include <cmath>
#include <cstring>
#include <memory>

#include "KelD3DFactory.h"
#include "KelD3DTexture.h"
#include "KelFloatArray.h"
#include "KelPipelineTestObjects.h"
#include "KelTextureLayout.h"
#include "KelViewFixture.h"
#include "ZptMatrix.h"

using namespace d3dtest;

namespace {

using KelD3DViewTest = KelViewFixture;

// Render states carry floats as their raw bits in a DWORD. Copying the bytes reads them without a
// conversion and without breaking the aliasing rules.
DWORD floatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST_F(KelD3DViewTest, FactoryMakesTheView) {
    KelObject* object = StaticKelFactory.create(1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getTypeId(), 1);
    // The factory hands over one reference, which the release below gives back.
    EXPECT_EQ(object->getRefCount(), 1);
    EXPECT_NE(dynamic_cast<KelD3DView*>(object), nullptr);
    object->release();
}

TEST_F(KelD3DViewTest, ModesChooseTheTextureFilter) {
    ASSERT_EQ(startView(), 0);
    StubTexture texture;
    ZxMachine::clearLog();
    view->setTexture(&texture);  // before any setModes: nearest
    // The second argument is the mask of the bits to change, here the two filter bits; the first
    // gives their new values.
    view->setModes(0x10, 0x30);
    EXPECT_EQ(view->getCurrentTexture(), nullptr);  // resent with the new filter
    view->setTexture(&texture);
    view->setModes(0x30, 0x30);
    view->setTexture(&texture);
    view->setModes(0x0, 0x30);
    view->setTexture(&texture);
    view->setModes(0x20, 0x30);
    view->setTexture(&texture);
    // One value for each of the five setTexture calls: nearest (1) before any mode and for 0x10,
    // linear (2) for 0x30, 0x0 and 0x20. Zero bits set explicitly thus differ from modes that were
    // never set.
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREMIN), (std::vector<DWORD>{1, 1, 2, 2, 2}));
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREMAG), (std::vector<DWORD>{1, 1, 2, 2, 2}));
    // Textures off clears the lighting value.
    view->setLightingValue(7);
    view->setModes(0x80, 0x80);
    EXPECT_EQ(view->getTexturesOff(), 1);
    EXPECT_EQ(view->getLightingValue(), 0);
}

TEST_F(KelD3DViewTest, TexturesBindWithTheViewsFilterAndTheirAddressing) {
    ASSERT_EQ(startView(), 0);
    // Searches for the first format with three components, so the test does not depend on a
    // particular format number.
    int format = 0;
    while (KelTextureLayout::components(format) != 3) ++format;
    std::vector<uint8_t> pixels(size_t(16 * KelTextureLayout::sourceBytes(format)), 200);
    auto* texture = new KelD3DTexture();
    ASSERT_TRUE(texture->setImage(KelTextureImage{pixels.data(), 4, 4, 0, format, 128}));
    // Without repeat in the first direction and with it in the second, U must clamp and V must
    // wrap; unequal settings would reveal a swap of the two.
    texture->setRepeat(0, 1);
    view->setModes(0x20, 0x30);
    ZxMachine::clearLog();
    texture->bind(view);
    EXPECT_EQ(view->getCurrentTexture(), texture);
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREMIN), (std::vector<DWORD>{2}));
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREADDRESSU), (std::vector<DWORD>{D3DTADDRESS_CLAMP}));
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREADDRESSV), (std::vector<DWORD>{D3DTADDRESS_WRAP}));
    std::vector<DWORD> handles = sent(D3DRENDERSTATE_TEXTUREHANDLE);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_NE(handles[0], 0u);
    // Texturing switched on resends the current texture.
    ZxMachine::clearLog();
    // Bit 0x1 turns texturing on. The current texture's handle is sent again without a new bind,
    // and it must be the same handle as before.
    view->setPrimitiveState(0x1, nullptr);
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREHANDLE), handles);
    // A new frame forgets it.
    view->startRender();
    EXPECT_EQ(view->getCurrentTexture(), nullptr);
    view->finishRender();
    texture->release();
}

TEST_F(KelD3DViewTest, PrimitiveStateTransparencyFollowsTheMode) {
    ASSERT_EQ(startView(), 0);
    const KelD3DDeviceRecord* record = view->getDevice()->getCurrentRecord();
    ASSERT_NE(record, nullptr);
    // The expectations below hold for a device with both blending and an alpha test; another one
    // would take other paths.
    ASSERT_TRUE(record->transparencySupported);
    ASSERT_TRUE(record->alphaTest);

    // Mode bit 0x8 set: 0x20 turns material transparency on, 0x40 the alpha test at 0.5.
    view->setModes(0x8, 0x8);
    ZxMachine::clearLog();
    EXPECT_EQ(view->setPrimitiveState(0x20, nullptr), 0x20u);
    EXPECT_EQ(sent(record->materialTransparencyState), (std::vector<DWORD>{1}));
    EXPECT_TRUE(view->getTransparencyState() & 1);
    ZxMachine::clearLog();
    // Repeating the state must reach the device with nothing at all, since no bit has changed.
    view->setPrimitiveState(0x20, nullptr);
    EXPECT_TRUE(allSent().empty());
    // 0xe0 asks for 0x20, 0x40 and 0x80. In this mode 0x80 is dropped from the answer, the alpha
    // test comes on, and material transparency is switched off in its favour.
    EXPECT_EQ(view->setPrimitiveState(0xe0, nullptr), 0x60u);
    EXPECT_EQ(sent(D3DRENDERSTATE_ALPHATESTENABLE), (std::vector<DWORD>{1}));
    EXPECT_EQ(sent(record->materialTransparencyState), (std::vector<DWORD>{0}));
    EXPECT_FLOAT_EQ(view->getDevice()->getAlphaRefValue(), 0.5f);
    // Bit 4 of the transparency state stands for the alpha test and bit 1 for material
    // transparency, so the two have changed places.
    EXPECT_EQ(view->getTransparencyState() & 5, 4u);
    // Goes back to state 0 first, so that the second half starts with both kinds of transparency
    // off.
    view->setPrimitiveState(0, nullptr);

    // Mode bit 0x8 clear: nothing for 0x20; 0x80 turns the alpha test on at 0.95.
    view->setModes(0x0, 0x8);
    ZxMachine::clearLog();
    EXPECT_EQ(view->setPrimitiveState(0x20, nullptr), 0x20u);
    EXPECT_TRUE(allSent().empty());
    // The same request now loses 0x40 and keeps 0x80, the mirror image of the first mode, and the
    // reference is 0.95 instead of 0.5.
    EXPECT_EQ(view->setPrimitiveState(0xe0, nullptr), 0xa0u);
    EXPECT_EQ(sent(D3DRENDERSTATE_ALPHATESTENABLE), (std::vector<DWORD>{1}));
    EXPECT_FLOAT_EQ(view->getDevice()->getAlphaRefValue(), 0.95f);
    EXPECT_TRUE(sent(record->materialTransparencyState).empty());
}

// Unlike in the test before, mode bit 0x8 has never been set in this view, so no earlier switching
// can hide a wrong starting value.
TEST_F(KelD3DViewTest, ModeZeroFromTheStartKeepsMaterialTransparencyOff) {
    ASSERT_EQ(startView(), 0);
    view->setModes(0x0, 0x8);
    ZxMachine::clearLog();
    view->setPrimitiveState(0x20, nullptr);
    EXPECT_TRUE(allSent().empty());
    EXPECT_EQ(view->getTransparencyState() & 1, 0u);
}

TEST_F(KelD3DViewTest, TransparencyPassAndReset) {
    ASSERT_EQ(startView(), 0);
    ZxMachine::clearLog();
    view->setTransparencyPass(true);
    // The repeated call must not send the state again: depth writes go off once and come back
    // once.
    view->setTransparencyPass(true);
    EXPECT_EQ(sent(D3DRENDERSTATE_ZWRITEENABLE), (std::vector<DWORD>{0}));
    EXPECT_TRUE(view->getDevice()->getStates().getTransparency());
    EXPECT_TRUE(view->getTransparencyState() & 8);
    view->setTransparencyPass(false);
    EXPECT_EQ(sent(D3DRENDERSTATE_ZWRITEENABLE), (std::vector<DWORD>{0, 1}));
    EXPECT_FALSE(view->getDevice()->getStates().getTransparency());
    EXPECT_FALSE(view->getTransparencyState() & 8);

    // Everything the reset has to clear is first given another value, so that no check below can
    // pass on a default.
    StubTexture texture;
    view->setTexture(&texture);
    view->setMaterialFlags(0x47);
    view->setLightingValue(3);
    view->getMaterialBlock().unlitColor[1] = 0.2f;
    EXPECT_EQ(view->resetPrimitiveState(0xfff, 0x11), 0);
    // The second argument is not taken over as it stands: of 0x11 the bit 0x10 stays and 0x1 is
    // missing, while 0x4, 0x8 and 0x100 are set as well.
    EXPECT_EQ(view->getPrimitiveState(), 0x11cu);
    EXPECT_EQ(view->getMaterialFlags(), 0u);
    EXPECT_EQ(view->getLightingValue(), 0);
    EXPECT_EQ(view->getCurrentTexture(), nullptr);
    EXPECT_EQ(view->getMaterialBlock().unlitColor[1], 1.0f);
}

// The pipeline draws as the primitive state says from the first face set on: state 0 is
// two-sided and clockwise, and only changed bits reach the pipeline.
TEST_F(KelD3DViewTest, ThePipelineFollowsThePrimitiveStateFromTheStart) {
    ASSERT_EQ(startView(), 0);
    // cornerB is the position taken for a triangle's second corner: 1 keeps the order of the face,
    // 2 swaps the last two corners and so turns the winding round.
    struct Case {
        uint32_t state;
        bool twoSided;
        int cornerB;
    };
    // Each step flips a single bit, 0x8 for one-sided or 0x10 for counter-clockwise, and the last
    // returns to 0. A change that was missed or applied to the wrong setting shows at the next
    // step.
    for (Case c : {Case{0x0, true, 1}, Case{0x8, false, 1}, Case{0x18, false, 2}, Case{0x10, true, 2},
                   Case{0x0, true, 1}}) {
        SCOPED_TRACE(c.state);
        view->setPrimitiveState(c.state, nullptr);
        EXPECT_EQ(view->getPipeline().isTwoSided(), c.twoSided);
        EXPECT_EQ(view->getPipeline().getCornerB(), c.cornerB);
    }
}

TEST_F(KelD3DViewTest, LightListLimitsAndCounts) {
    ASSERT_EQ(startView(), 0);
    // One light more than the view takes. The vector is created at full size and never grows, so
    // the pointers given to the view stay valid.
    std::vector<StubLight> lights(101);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(view->addLight(&lights[size_t(i)]), i);
    EXPECT_EQ(view->addLight(&lights[100]), -1);
    EXPECT_TRUE(warned("KelD3DView::addLight : number of active lights exceeds limit"));
    // Indices run from 0 to 99, so 100 is the first invalid one. The refused calls must leave the
    // 100 lights as they are, which the count below confirms.
    view->removeLight(100);
    view->removeLight(-1);
    EXPECT_TRUE(warned("KelD3DView::removeLight : invalid lightId"));
    view->replaceLight(100, &lights[0]);
    EXPECT_TRUE(warned("KelD3DView::replaceLight : invalid lightId"));
    EXPECT_EQ(view->getActiveLightCount(), 100);
    for (int i = 0; i < 100; ++i) view->removeLight(i);
    EXPECT_EQ(view->getActiveLightCount(), 0);
}

TEST_F(KelD3DViewTest, PositionalLightsCountAsTheyAreDrawn) {
    ASSERT_EQ(startView(), 0);
    StubLight sun, moon, lamp;
    sun.terms() = directional(0, 0, 1);
    moon.terms() = directional(1, 0, 0);
    lamp.terms() = point(0, 0, -3);
    std::unique_ptr<StubFaceSet> faceSet(makeFaceSet({0, 0, -5, 1, 0, -5, 0, 1, -5}, {0, 1, 2, -1}, 0));
    view->addLight(&sun);
    view->addLight(&moon);
    view->startRender();
    faceSet->render(view);
    EXPECT_EQ(view->getPositionalLightCount(), 0);
    // Added in the middle of the frame. The positional count must follow at once, up to 1 here and
    // back to 0 on removal, while the two directional lights stay in the list.
    int index = view->addLight(&lamp);
    EXPECT_EQ(view->getPositionalLightCount(), 1);
    faceSet->render(view);
    view->removeLight(index);
    EXPECT_EQ(view->getPositionalLightCount(), 0);
    EXPECT_EQ(view->getActiveLightCount(), 2);
    view->finishRender();
    // The unique_ptr lets go first and the object then goes by its reference count; otherwise it
    // would be destroyed twice.
    faceSet.release()->release();
}

TEST_F(KelD3DViewTest, TableFogSettingsReachTheDevice) {
    // A device that fogs by table.
    ZxDeviceEntry device = softwareDevice("Table fog");
    // Swaps the vertex fog capability for table fog. With the default capabilities the view picks
    // kind 2, as the vertex fog test shows.
    device.software.dpcTriCaps.dwRasterCaps =
        (device.software.dpcTriCaps.dwRasterCaps & ~D3DPRASTERCAPS_FOGVERTEX) | D3DPRASTERCAPS_FOGTABLE;
    ZxMachine::setDevices({device});
    ASSERT_EQ(startView(), 0);
    ASSERT_EQ(view->getDeviceFogKind(), 1);
    StubFog fog;
    // No range: device fog stays off through a frame.
    fog.attach(view);
    ZxMachine::clearLog();
    view->startRender();
    view->finishRender();
    EXPECT_FALSE(view->getDevice()->getStates().getFogEnable());
    EXPECT_TRUE(sent(D3DRENDERSTATE_FOGENABLE).empty());

    // Linear: table mode 3 from 0 to the range; the colour packed with ties to even.
    fog.range = 10.0f;
    const float color[3] = {0.5f, 0.25f, 1.0f};
    fog.setColor(color);
    // Attached again after the changes, before the frame that must show them.
    fog.attach(view);
    ZxMachine::clearLog();
    view->startRender();
    EXPECT_EQ(sent(D3DRENDERSTATE_FOGENABLE), (std::vector<DWORD>{1}));
    // 0.5 * 255 = 127.5 is a tie and goes to the even 128 (0x80); 0.25 * 255 = 63.75 rounds to 64
    // (0x40). Alpha is filled with 0xff.
    EXPECT_EQ(view->getFogColorPacked(), 0xff8040ffu);
    EXPECT_EQ(sent(D3DRENDERSTATE_FOGCOLOR), (std::vector<DWORD>{0xff8040ffu}));
    EXPECT_EQ(sent(D3DRENDERSTATE_FOGTABLEMODE), (std::vector<DWORD>{3}));
    EXPECT_EQ(sent(D3DRENDERSTATE_FOGTABLEEND), (std::vector<DWORD>{floatBits(10.0f)}));
    view->finishRender();
    // The frame's end takes the fog's active flag and turns device fog off.
    EXPECT_FALSE(fog.active);
    EXPECT_FALSE(view->getDevice()->getStates().getFogEnable());

    // Exponential: mode 1 and density 4 / range.
    fog.type = 1;
    fog.attach(view);
    ZxMachine::clearLog();
    view->startRender();
    EXPECT_EQ(sent(D3DRENDERSTATE_FOGTABLEMODE), (std::vector<DWORD>{1}));
    // The density is 4 / 10 = 0.4, compared by its bits because the state holds a float in a
    // DWORD.
    EXPECT_EQ(sent(D3DRENDERSTATE_FOGTABLEDENSITY), (std::vector<DWORD>{floatBits(0.4f)}));
    view->finishRender();
    fog.detach(view);
}

TEST_F(KelD3DViewTest, VertexFogDevicesFogPerVertex) {
    ASSERT_EQ(startView(), 0);
    ASSERT_EQ(view->getDeviceFogKind(), 2);
    std::unique_ptr<StubFaceSet> faceSet(makeFaceSet({0, 0, -5, 1, 0, -5, 0, 1, -5}, {0, 1, 2, -1}, 0));
    StubFog fog;
    fog.type = 1;
    fog.range = 10.0f;
    fog.attach(view);
    view->startRender();
    faceSet->render(view);
    // Exponential at half the range: round(exp(-5 / (10 - 5)) * 255).
    EXPECT_EQ(alphaOf(view->getPipeline().getVertices()[0].specular), 94);
    view->finishRender();
    // Once the fog is no longer active the factor stays 0.
    view->startRender();
    // Cleared after startRender, so the view must look at the flag while it draws and not just
    // when the frame begins.
    fog.active = false;
    faceSet->render(view);
    EXPECT_EQ(alphaOf(view->getPipeline().getVertices()[0].specular), 0);
    view->finishRender();
    fog.detach(view);
    faceSet.release()->release();
}

TEST_F(KelD3DViewTest, FrameBracketAndAnswers) {
    ASSERT_EQ(startView(), 0);
    ZxMachine::clearLog();
    // Without a started frame the call must fail, warn and copy nothing to the window.
    EXPECT_FALSE(view->finishRender());
    EXPECT_TRUE(warned("FinishRender with no startRender"));
    EXPECT_EQ(calls("Blt"), 0);
    view->startRender();
    EXPECT_TRUE(view->isFrameStarted());
    EXPECT_TRUE(view->finishRender());
    EXPECT_GT(calls("Blt"), 0);
    EXPECT_FALSE(view->isFrameStarted());

    const bool expected[] = {false, false, false, true, true, true, true, false, false};
    for (int id = 0; id <= 8; ++id) EXPECT_EQ(view->getCapability(id), expected[id]) << "id " << id;
    EXPECT_EQ(view->getMaxLights(), 100);

    // Holds the identity's values, yet the pipeline must not treat it as the identity: that flag
    // follows whether a transform was given, and null is what restores it.
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    view->setTextureTransform(identity);
    EXPECT_FALSE(view->getPipeline().isTextureTransformIdentity());
    view->setTextureTransform(nullptr);
    EXPECT_TRUE(view->getPipeline().isTextureTransformIdentity());
}

TEST_F(KelD3DViewTest, WithoutADeviceEverythingAnswersItsDefault) {
    // Made directly and never started, so there is no device behind it. Each call below must cope
    // with that.
    view = new KelD3DView();
    int limits[4] = {};
    view->getTextureSizeLimits(&limits[0], &limits[1], &limits[2], &limits[3]);
    EXPECT_EQ(std::vector<int>(limits, limits + 4), (std::vector<int>{2, 2, 512, 512}));
    EXPECT_EQ(view->setViewport(100, 100, 0, 0), 0);
    std::unique_ptr<StubFaceSet> faceSet(makeFaceSet({0, 0, -5, 1, 0, -5, 0, 1, -5}, {0, 1, 2, -1}, 0));
    StubMaterial material;
    view->setMaterial(&material);
    view->startRender();
    faceSet->render(view);
    view->setRasterPosition(0.0f, 0.0f);
    // The frame was started, but without a device there is nothing to present, so the answer is
    // still false.
    EXPECT_FALSE(view->finishRender());
    EXPECT_EQ(calls("DrawPrimitive"), 0);
    faceSet.release()->release();
}

TEST_F(KelD3DViewTest, LargeFaceSetsGoOutInChunks) {
    ASSERT_EQ(startView(), 0);
    std::vector<int> index;
    for (int t = 0; t < 30000; ++t) index.insert(index.end(), {0, 1, 2, -1});
    std::unique_ptr<StubFaceSet> faceSet(makeFaceSet({0, 0, -5, 1, 0, -5, 0, 1, -5}, index, 0));
    view->startRender();
    ZxMachine::clearLog();
    faceSet->render(view);
    // 30000 triangles need 90000 vertices. A chunk of 65535 holds exactly 21845 whole triangles,
    // so none is split, and 24465 vertices are left. The 4 before the colon is the triangle list
    // type.
    EXPECT_EQ(draws(), (std::vector<std::string>{"4:65535", "4:24465"}));
    view->finishRender();
    faceSet.release()->release();
}

TEST_F(KelD3DViewTest, LongPolylineDrawsEverySegment) {
    ASSERT_EQ(startView(), 0);
    std::vector<float> xyz;
    std::vector<int> index;
    // 70000 points in one polyline make 69999 segments. The index list has no closing -1, so its
    // end must also end the line.
    for (int i = 0; i < 70000; ++i) {
        xyz.insert(xyz.end(), {float(i % 100) * 0.01f, float(i / 100) * 0.001f, -5.0f});
        index.push_back(i);
    }
    auto* lineSet = new StubLineSet();
    auto* coordinates = new KelCoordinateArray();
    coordinates->setData(xyz.data(), 70000);
    lineSet->setCoordinates(coordinates);
    coordinates->release();
    lineSet->setCoordIndex(index.data(), int(index.size()));
    view->startRender();
    ZxMachine::clearLog();
    lineSet->render(view);
    // 65535 + 4464 segments: the second strip starts at the last vertex of the first.
    EXPECT_EQ(draws(), (std::vector<std::string>{"3:65536", "3:4465"}));

    StubPointSet points;
    points.coordinates = {0, 0, -5, 1, 0, -5};
    ZxMachine::clearLog();
    points.render(view);
    EXPECT_EQ(draws(), (std::vector<std::string>{"1:2"}));
    view->finishRender();
    lineSet->release();
}

TEST_F(KelD3DViewTest, RasterPositionUsesTheMatrixJustSet) {
    // An odd size of 101 gives a span of 100 pixels and puts the centre exactly on pixel 50.
    ASSERT_EQ(startView(101, 101), 0);
    view->startRender();
    const float first[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    const float second[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0.5f, -5, 1};
    view->setMatrix(first);
    // Makes the view take in the first matrix. The second is set without such a call, so
    // setRasterPosition itself has to notice the change.
    view->prepareDraw(0, 255);
    view->setRasterPosition(0.0f, 0.0f);
    EXPECT_EQ(view->getRasterX(), 50);
    EXPECT_EQ(view->getRasterY(), 50);
    view->setMatrix(second);
    view->setRasterPosition(0.0f, 0.0f);
    const float* p = view->getProjection();
    // The origin lands at (1, 0.5, -5), so the projected values are divided by a w of 5.
    const float px = 1.0f * p[0] / 5.0f, py = 0.5f * p[5] / 5.0f;
    EXPECT_EQ(view->getRasterX(), int(100.0f * px * 0.5f + 50.0f));
    EXPECT_EQ(view->getRasterY(), int(50.0f - 100.0f * py * 0.5f));
    // With the first matrix still in use the result would be 50 again; this rules that out without
    // relying on the formula above.
    EXPECT_GT(view->getRasterX(), 60);
    view->finishRender();
}

TEST_F(KelD3DViewTest, BackgroundSeesTheFramesProjection) {
    ASSERT_EQ(startView(), 0);
    StubBackground background;
    view->setBackground(&background);
    view->setNearDistance(0.5f);
    view->setFarDistance(100.0f);
    view->setFieldOfView(1.0f);
    view->startRender();
    view->finishRender();
    // Changing the field of view between two frames shows whether the background gets the
    // projection of its own frame or the one before.
    view->setFieldOfView(2.0f);
    view->startRender();
    view->finishRender();
    ASSERT_EQ(background.seenProjections.size(), 2u);
    // top = near * fov / 2, right = top * 160 / 120; element 5 = near / top.
    EXPECT_FLOAT_EQ(background.seenProjections[0][5], 2.0f);
    EXPECT_FLOAT_EQ(background.seenProjections[0][0], 2.0f * 0.75f);
    EXPECT_FLOAT_EQ(background.seenProjections[0][11], -1.0f);
    EXPECT_FLOAT_EQ(background.seenProjections[1][5], 1.0f);
    // The device gets the frame's projection once the background is drawn.
    D3DMATRIX m{};
    ASSERT_EQ(view->getDevice()->getDevice()->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &m), D3D_OK);
    EXPECT_FLOAT_EQ(m._22, 1.0f);
    // The background is a local, so the view must forget it before the test ends.
    view->setBackground(nullptr);
}

TEST_F(KelD3DViewTest, BackgroundTrianglesAreClippedNotCulled) {
    ASSERT_EQ(startView(), 0);
    StubBackground background;
    // Two triangles seen from behind: one ahead of the eye, one wholly behind it.
    std::unique_ptr<StubFaceSet> sky(makeFaceSet({0, 0, -5, 0, 1, -5, 1, 0, -5, 0, 0, 5, 0, 1, 5, 1, 0, 5},
                                                 {0, 1, 2, -1, 3, 4, 5, -1}, KelFaceSet::kSolid | KelFaceSet::kCounterClockwise));
    // The background draws this face set when the frame starts, which is why the draws can be
    // checked before finishRender.
    background.faceSet = sky.get();
    view->setBackground(&background);
    ZxMachine::clearLog();
    view->startRender();
    // One triangle of three vertices is left. The first is drawn although the set is solid and the
    // triangle faces away; the second lies wholly behind the eye and is clipped to nothing.
    EXPECT_EQ(draws(), (std::vector<std::string>{"4:3"}));
    view->finishRender();
    // The view lets go of the background before the face set that it draws is released.
    view->setBackground(nullptr);
    sky.release()->release();
}

}  // namespace
