// The renderer's back-end set-up and its frames on the recording back-end: construction
// and the full-screen detach and attach, empty frames, lights across a frame, deferred
// transparent shapes and fog.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZpBackgroundSetUp.h"
#include "ZpFogSetUp.h"
#include "support/FakeNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace viewtest;

// The entries of the log from the first one starting with from.
std::vector<std::string> after(const std::vector<std::string>& log, const std::string& from)
{
  // Matches by prefix, so the caller can leave out an entry's arguments. No match gives an empty
  // vector, which a caller has to check before it indexes the result.
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].compare(0, from.size(), from) == 0) return std::vector<std::string>(log.begin() + i, log.end());
  return {};
}

std::string joined(const std::vector<std::string>& log)
{
  std::string text;
  for (const std::string& e : log) text += e + "\n";
  return text;
}

// Compares whole entries, arguments included, where after() matches a prefix.
bool contains(const std::vector<std::string>& log, const std::string& entry)
{
  for (const std::string& e : log)
    if (e == entry) return true;
  return false;
}

TEST(RendererSetUp, ConstructionSetsUpTheViewFromTheTarget)
{
  // With false the log still holds the calls made during construction, which the list of view
  // entries below needs. A default fixture starts a test with an empty log, as
  // WithoutAWorldAFrameOnlyClears relies on.
  RendererFixture fixture(false);
  ZpRenderer& renderer = *fixture.renderer;
  EXPECT_TRUE(renderer.isInitialised());
  EXPECT_EQ(fixture.manager.uses(), 1);
  EXPECT_EQ(renderer.getWidth(), 200);
  EXPECT_EQ(renderer.getHeight(), 100);
  // The aspect is width over height: 200 / 100 = 2.
  EXPECT_FLOAT_EQ(renderer.getCamera()->getAspect(), 2.0f);
  EXPECT_FLOAT_EQ(renderer.getCamera()->getNearDistance(), 0.1f);
  EXPECT_FLOAT_EQ(renderer.getCamera()->getFarDistance(), 50.0f);
  EXPECT_EQ(renderer.flags & ZpRenderer::kDeferTransparent, ZpRenderer::kDeferTransparent);
  std::vector<std::string> view = fixture.backEnd.entries("view.");
  const std::vector<std::string> expected = {
      "view.setErrorCallback(object)", "view.init(0, 1)", "view.setColorDepth(16)", "view.setViewport(200, 100, 0, 0)",
      "view.setMatrix(1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)", "view.setModes(16, 112)", "view.setModes(0, 8)"};
  // The whole list is compared, so the order counts too: the error callback is in place before
  // init runs, and the colour depth, viewport, matrix and modes follow init.
  EXPECT_EQ(view, expected);
  EXPECT_EQ(fixture.backEnd.live["fog"], 1);

  // Destroying the renderer has to hand the factory back to the manager and release the fog and
  // the view. The manager and the back-end belong to the fixture and are still there to be asked.
  fixture.renderer.reset();
  EXPECT_EQ(fixture.manager.uses(), 0);
  EXPECT_EQ(fixture.backEnd.live["fog"], 0);
  EXPECT_EQ(fixture.backEnd.live["view"], 0);
}

TEST(RendererSetUp, InitFailuresAreReportedAndTheViewKept)
{
  struct Case {
    int result;
    const char* line;
  };
  // Results 1 and 2 have messages of their own. Result 7 stands for the rest, which share one
  // message that ends in the number.
  for (Case c : {Case{1, "[fatal 0x0000060c] Window size is not supported"},
                 Case{2, "[fatal 0x0000060d] Renderer requires fullscreen mode"},
                 Case{7, "[fatal 0x0000060e] Renderer initialization failure 7"}}) {
    RecordingBackEnd backEnd;
    // Has to be set before the renderer is made, because its constructor already calls init on the
    // view. The log capture is opened first for the same reason.
    backEnd.viewInitResult = c.result;
    TestKelManager manager(&backEnd);
    TestTarget target;
    LogCapture log;
    ZpRenderer renderer(&target, 1, nullptr, &manager, nullptr);
    std::string text = log.text();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    // A failed init is reported but does not undo the set-up: the view stays and the renderer
    // still counts as initialised.
    EXPECT_TRUE(renderer.isInitialised());
    // A zero-height window counts as square.
    EXPECT_FLOAT_EQ(renderer.getCamera()->getAspect(), 1.0f);
    // The single entry shows that a failed init is not tried again with other arguments.
    EXPECT_EQ(backEnd.entries("view.init"), (std::vector<std::string>{"view.init(1, 1)"}));
  }
}

TEST(RendererSetUp, WithoutABackEndThereIsNoView)
{
  TestKelManager manager(nullptr);
  TestTarget target;
  ZpRenderer renderer(&target, 0, nullptr, &manager, nullptr);
  EXPECT_EQ(renderer.getView(), nullptr);
  EXPECT_FALSE(renderer.isInitialised());
  // The constructor asked the manager once and went on without a factory.
  EXPECT_EQ(manager.opens, 1);
  // These two calls have no expectation of their own: the test passes if they return although
  // there is no view to draw on.
  renderer.endFrame();
  renderer.renderScene(nullptr, nullptr, nullptr, nullptr);
}

TEST(RendererSetUp, RendererInformationFallsBackToUnknown)
{
  RendererFixture fixture;
  LogCapture log;
  fixture.renderer->logRendererInfo();
  std::string text = log.text();
  EXPECT_NE(text.find("[trace] Current Graphics Renderer"), std::string::npos) << text;
  EXPECT_NE(text.find("[trace]  Name: Recording"), std::string::npos) << text;
  EXPECT_NE(text.find("[trace]  Description: recording view "), std::string::npos) << text;

  // Without the strings the name and both halves of the description read Unknown, which is why the
  // word appears twice in the last line expected below.
  fixture.view()->hasInfoStrings = false;
  LogCapture unknown;
  fixture.renderer->logRendererInfo();
  text = unknown.text();
  EXPECT_NE(text.find("[trace]  Name: Unknown"), std::string::npos) << text;
  EXPECT_NE(text.find("[trace]  Description: Unknown Unknown"), std::string::npos) << text;
}

TEST(RendererFrame, WithoutAWorldAFrameOnlyClears)
{
  RendererFixture fixture;
  fixture.renderer->renderScene(nullptr, nullptr, nullptr, nullptr);
  const std::vector<std::string> black = {"background.setColor(0 0 0)", "view.setBackground(object)",
                                          "view.startRender()", "view.endBackground()", "background.destroyed"};
  // The whole log is compared, so a null world must send no matrices and no camera values. There
  // is no finishRender either, since that comes from endFrame, which is not called here. The
  // background made for the clear is destroyed within the same renderScene.
  EXPECT_EQ(fixture.backEnd.log, black);

  fixture.backEnd.log.clear();
  fixture.renderer->setBackgroundColor(VbColor(0.25f, 0.5f, 1.0f));
  fixture.renderer->renderScene(nullptr, nullptr, nullptr, nullptr);
  // The back-end numbers its objects by kind, so background2 shows that the second frame made a
  // new background instead of keeping the first. Its colour is the first entry because the log was
  // cleared just before.
  EXPECT_EQ(fixture.backEnd.log.front(), "background2.setColor(0.25 0.5 1)");
}

// Stands in for a fog node: it calls back into the renderer's setFog while renderScene is running,
// so the fog calls land in the frame's log.
struct FakeFog : ZpFogSetUp {
  void set(ZpRenderer* renderer) override { renderer->setFog(1, VbColor(1, 0, 0), 30.0f); }
};

// Returning null differs from passing no set-up at all. With no set-up the renderer makes a
// background from its own colour; with this one the view gets setBackground(null) and no
// background object is made.
struct FakeBackground : ZpBackgroundSetUp {
  KelBackground* prepareKelBackground(ZpRenderer*) override { return nullptr; }
};

TEST(RendererFrame, AFrameRunsItsPhasesInOrder)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  Held<FakeNode> root;
  // Written into the back-end's own log, so that the drawing of the world can be placed among the
  // back-end calls around it.
  root->onRender = [&](ZpRenderer*) { fixture.backEnd.log.push_back("root.render"); };
  FakeFog fog;
  FakeBackground background;
  renderer.beginFrame();
  renderer.renderScene(root.get(), &background, &fog, nullptr);
  renderer.endFrame();
  std::vector<std::string> order;
  // Leaves out the matrix and camera calls, so that the list below holds just the phases. The
  // field of view is checked by its count further down.
  for (const std::string& entry : fixture.backEnd.log)
    if (entry.find("Matrix") == std::string::npos && entry.find("Distance") == std::string::npos &&
        entry.find("FieldOfView") == std::string::npos)
      order.push_back(entry);
  // Background and fog are set before startRender, the world is drawn after endBackground, and
  // finishRender comes last, from endFrame. The setModes pair switches mode 1 on before the clear
  // and off again before the world is drawn. Fog type 1 reaches the back-end as type 0.
  const std::vector<std::string> expected = {
      "view.setBackground(null)", "view.setModes(1, 1)",     "fog.attach(view)",     "fog.setColor(1 0 0)",
      "fog.setVisibilityRange(30)", "fog.setType(0)",         "view.startRender()",   "view.endBackground()",
      "view.setModes(0, 1)",       "root.render",             "view.finishRender()"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(fixture.view()->callsTo("setFieldOfView").size(), 1u);
}

TEST(RendererFrame, GlobalLightsAndTheHeadlightShineWithWorldValues)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  Held<FakeLight> headlight, point;
  point->location = ZptVec3f(1, 0, 0);
  renderer.setHeadlightNode(headlight.get());
  // One reference is held by the test and one by the renderer. Setting a null headlight at the end
  // gives the renderer's back.
  EXPECT_EQ(headlight->getRefCount(), 2);
  // A quarter turn about y takes the default view direction (0, 0, -1) to (-1, 0, 0), the
  // direction expected of the headlight below.
  renderer.getCamera()->setOrientation(ZptRotation(0, 1, 0, 3.14159265f / 2));

  Held<FakeNode> transform, root;
  // A PointLight under a Transform adds its light in pre-render.
  transform->onPreRender = [&](ZpRenderer* r, uint32_t) {
    ZptMatrix shift;
    shift.setTranslate(ZptVec3f(0, 5, 0));
    // The light has to be added while the shift is on the stack: its location (1, 0, 0) plus the
    // shift (0, 5, 0) gives the (1, 5, 0) that the back-end receives.
    r->pushMatrixNoLoad(shift);
    EXPECT_NE(r->addPointLight(point.get()), nullptr);
    r->popMatrixNoLoad();
  };
  root->onPreRender = [&](ZpRenderer* r, uint32_t mask) { transform->preRenderTraverse(r, mask); };
  // The count is taken during the drawing, because endFrame removes the global lights and the
  // count is back at 0 afterwards.
  size_t lightsWhileDrawing = 0;
  root->onRender = [&](ZpRenderer* r) { lightsWhileDrawing = r->getLightManager()->getCount(); };

  // Back-end lights are numbered across both frames. The first frame makes light for the point
  // light; the second makes light2 for the headlight and light3 for the point light. The log is
  // cleared at the start of each round, so the checks after the loop see the second frame.
  for (int headlightOn : {0, 1}) {
    fixture.backEnd.log.clear();
    renderer.headlightOn = headlightOn;
    renderer.preRenderScene(root.get(), 0);
    renderer.renderScene(root.get(), nullptr, nullptr, nullptr);
    renderer.endFrame();
    EXPECT_EQ(lightsWhileDrawing, headlightOn ? 2u : 1u);
    EXPECT_EQ(renderer.getLightManager()->getCount(), 0);
    EXPECT_EQ(fixture.backEnd.live["light"], 0);
  }
  // The location was computed once, when the light was added.
  EXPECT_EQ(point->locationReads, 2);  // one per frame
  // The headlight of the second frame comes first, the point light after it.
  EXPECT_TRUE(contains(fixture.backEnd.log, "light3.setLocation(1 5 0)")) << joined(fixture.backEnd.log);
  // The headlight points where the camera looks.
  EXPECT_TRUE(headlight->direction.equals(ZptVec3f(-1, 0, 0), 1e-6f));
  EXPECT_EQ(fixture.backEnd.entries("light2.enable").size(), 1u);
  renderer.setHeadlightNode(nullptr);
  EXPECT_EQ(headlight->getRefCount(), 1);
}

TEST(RendererFrame, TheHeadlightKeepsTheFirstSlotWhateverTheGlobalLights)
{
  // One run of a frame in which the headlight switch may change between pre-render and render. The
  // manager holds at most eight lights, so the headlight and the global lights compete for slots.
  struct Case {
    const char* name;
    int switchAtPreRender;  // as the previous frame's navigation left it
    int switchAtRender;     // as this frame's navigation set it
    int globalLights;
    int headlightSlot;  // -1: it does not shine
    int lightsWhileDrawing;
  };
  // A headlight that is on at pre-render takes slot 0 before the global lights are added, so nine
  // of them leave 1 + 7 = 8. Switched off by render, it goes and its slot is not refilled, leaving
  // 7. Switched on after pre-render, it comes behind the two global lights, in slot 2. If it stays
  // off, eight of the nine global lights fit.
  for (Case c : {Case{"on, nine global lights", 1, 1, 9, 0, 8}, Case{"on, eight global lights", 1, 1, 8, 0, 8},
                 Case{"on, two global lights", 1, 1, 2, 0, 3}, Case{"switched off, nine global lights", 1, 0, 9, -1, 7},
                 Case{"switched on, two global lights", 0, 1, 2, 2, 3},
                 Case{"off, nine global lights", 0, 0, 9, -1, 8}}) {
    SCOPED_TRACE(c.name);
    RendererFixture fixture;
    ZpRenderer& renderer = *fixture.renderer;
    Held<FakeLight> headlight;
    std::vector<std::unique_ptr<Held<FakeLight>>> lights;
    for (int i = 0; i < c.globalLights; ++i) {
      lights.push_back(std::make_unique<Held<FakeLight>>());
      // A light without intensity still takes a slot: two of these and the headlight make the
      // count of 3 in the third case.
      lights.back()->get()->intensity = 0;
    }
    renderer.setHeadlightNode(headlight.get());
    Held<FakeNode> root;
    root->onPreRender = [&](ZpRenderer* r, uint32_t) {
      // The result is not looked at: with the slots full, further lights are left out, and the
      // count taken during the drawing shows how many got in.
      for (auto& light : lights) r->addPointLight(light->get());
    };
    int32_t count = -1;
    int32_t slot = -1;
    root->onRender = [&](ZpRenderer* r) {
      count = r->getLightManager()->getCount();
      for (int32_t i = 0; i < count; ++i)
        if (r->getLightManager()->getLight(i)->getLightNode() == headlight.get()) slot = i;
    };
    renderer.headlightOn = c.switchAtPreRender;
    renderer.preRenderScene(root.get(), 0);
    // renderScene goes by the switch as it stands now and adds or removes the headlight if that
    // differs from what pre-render did.
    renderer.headlightOn = c.switchAtRender;
    renderer.renderScene(root.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(count, c.lightsWhileDrawing);
    EXPECT_EQ(slot, c.headlightSlot);
    renderer.endFrame();
    // The test's hold on the light ends before the fixture is destroyed, so the renderer has to
    // give up its reference first.
    renderer.setHeadlightNode(nullptr);
    EXPECT_EQ(fixture.backEnd.live["light"], 0);
  }
}

TEST(RendererFrame, TransparentShapesAreDrawnFarToNearWithTheirLights)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  Held<FakeLight> scoped;
  scoped->direction = ZptVec3f(0, 0, -1);
  std::vector<std::unique_ptr<Held<FakeNode>>> shapes;
  std::vector<std::string> drawn;
  // The depths are out of order on purpose: drawing in traversal order would give 5, 20, 10 and
  // not the 20, 10, 5 expected below.
  for (float z : {-5.0f, -20.0f, -10.0f}) {
    shapes.push_back(std::make_unique<Held<FakeNode>>());
    FakeNode* shape = shapes.back()->get();
    shape->box = ZpBox3f(ZptVec3f(-1, -1, z - 1), ZptVec3f(1, 1, z + 1));
    // Runs twice in a frame. In the normal pass the shape hands itself to the renderer for later;
    // in the transparency pass the renderer calls it again, and it notes its depth and the number
    // of lights shining then.
    shape->onRender = [&renderer, shape, z, &drawn, &fixture](ZpRenderer*) {
      if (renderer.flags & ZpRenderer::kTransparencyPass) {
        drawn.push_back(std::to_string(static_cast<int>(-z)) + " with " +
                        std::to_string(renderer.getLightManager()->getCount()));
        fixture.backEnd.log.push_back("shape.render");
      } else {
        renderer.deferTransparentShape(shape);
      }
    };
  }
  Held<FakeNode> group;
  group->onRender = [&](ZpRenderer* r) {
    // A group turned half round about y, with a scoped light.
    ZptMatrix turn;
    turn.setRotate(ZptRotation(0, 1, 0, 3.14159265f));
    r->pushMatrix(turn);
    ZpRendererLight* light = r->addDirectionalLight(scoped.get());
    r->popMatrix();
    for (auto& shape : shapes) shape->get()->renderTraverse(r);
    // The light is gone before the transparency pass begins, so the deferred shapes can be lit
    // only by what was stored when they were deferred.
    r->removeLight(light);
  };

  // The second frame must give the same result as the first, which shows that nothing deferred is
  // left over from one frame to the next.
  for (int frame = 0; frame < 2; ++frame) {
    drawn.clear();
    fixture.backEnd.log.clear();
    renderer.renderScene(group.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(drawn, (std::vector<std::string>{"20 with 1", "10 with 1", "5 with 1"}));
    std::vector<std::string> pass = after(fixture.backEnd.log, "view.setTransparencyPass(1)");
    ASSERT_FALSE(pass.empty());
    EXPECT_EQ(fixture.backEnd.log.back(), "view.setTransparencyPass(0)");
    // Lit by the snapshot: the scoped light with its world direction.
    const std::string light = frame == 0 ? "light" : "light2";
    // The half turn takes (0, 0, -1) to (0, 0, 1). The 8.74228e-08 in x is the rounding of pi to a
    // float, so changing how the angle is written or the matrix is computed can change this text.
    EXPECT_EQ(after(pass, light + ".setDirection").at(0), light + ".setDirection(8.74228e-08 0 1)") << joined(pass);
    size_t enables = 0;
    for (const std::string& entry : pass) enables += entry == light + ".enable(view)";
    // The light is enabled once for each of the three shapes, because each is drawn with its own
    // set of lights.
    EXPECT_EQ(enables, 3u);
    // The matrix stack is back to its base entry and the pass flag is cleared, so the next frame
    // starts clean.
    EXPECT_EQ(renderer.getStackDepth(), 1);
    EXPECT_EQ(renderer.flags & ZpRenderer::kTransparencyPass, 0u);
    renderer.endFrame();
    // Deferring must not leave a reference behind: after endFrame just the test's own one remains.
    EXPECT_EQ(shapes[0]->get()->getRefCount(), 1);
    EXPECT_EQ(fixture.backEnd.live["light"], 0);
  }
}

TEST(RendererFrame, FogAttachesOnceAndSurvivesABackEndSwitch)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  renderer.setFog(1, VbColor(0.5f, 0.5f, 0.5f), 20.0f);
  // A second setFog changes the attached fog instead of attaching again. Types 1 and 3 reach the
  // back-end as 0 and 1.
  renderer.setFog(3, VbColor(0.5f, 0.5f, 0.5f), 25.0f);
  EXPECT_EQ(fixture.backEnd.entries("fog.attach").size(), 1u);
  EXPECT_EQ(fixture.backEnd.entries("fog.setType"), (std::vector<std::string>{"fog.setType(0)", "fog.setType(1)"}));
  EXPECT_TRUE(renderer.isFogAttached());

  // Read before the detach, to be compared with the serial of the view that attachBackEnd makes.
  const uint32_t serial = renderer.getViewSerial();
  renderer.detachBackEnd();
  EXPECT_EQ(renderer.getFactory(), nullptr);
  EXPECT_EQ(renderer.getView(), nullptr);
  EXPECT_EQ(fixture.manager.uses(), 0);
  EXPECT_TRUE(contains(fixture.backEnd.log, "fog.detach(view)"));
  EXPECT_TRUE(contains(fixture.backEnd.log, "fog.destroyed"));

  fixture.backEnd.log.clear();
  // Makes the init of the next view fail, with a result that falls under the general message.
  fixture.backEnd.viewInitResult = 9;
  LogCapture log;
  renderer.attachBackEnd(&fixture.target, 1);
  std::string text = log.text();
  EXPECT_NE(renderer.getViewSerial(), serial);
  EXPECT_EQ(fixture.manager.uses(), 1);
  // The kept fog comes back with range 0 until the next Fog node sets it.
  EXPECT_EQ(fixture.backEnd.entries("fog2."),
            (std::vector<std::string>{"fog2.setColor(0.5 0.5 0.5)", "fog2.setVisibilityRange(0)", "fog2.setType(1)",
                                      "fog2.attach(view)"}));
  // No message callback on the new view: a failing init shows only as the fatal line.
  EXPECT_TRUE(fixture.backEnd.entries("view.setErrorCallback").empty());
  EXPECT_NE(text.find("[fatal 0x0000060e] Renderer initialization failure 9"), std::string::npos) << text;
  EXPECT_TRUE(contains(fixture.backEnd.log, "view.setViewport(200, 100, 0, 0)"));

  fixture.backEnd.log.clear();
  renderer.setFog(0, VbColor(), 0.0f);
  // Type 0 just detaches: the fog object is kept, and neither its colour nor its range is sent.
  EXPECT_EQ(fixture.backEnd.log, (std::vector<std::string>{"fog2.detach(view)"}));
  EXPECT_FALSE(renderer.isFogAttached());
  renderer.setFog(0, VbColor(), 0.0f);
  renderer.clearFog();
  // Switching off a fog that is already off sends nothing, so the log still holds the one detach.
  EXPECT_EQ(fixture.backEnd.log.size(), 1u);
  // Switching the fog off does not overwrite the stored type, which is still that of the last real
  // fog.
  EXPECT_EQ(renderer.getFogType(), 3);
}

}  // namespace
