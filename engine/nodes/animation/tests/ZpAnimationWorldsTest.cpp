#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MFVec3f.h"
#include "SField.h"
#include "WorldLoadScene.h"
#include "ZmManualTimeSource.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "ZptRotation.h"

// The animated worlds of tests/worlds/good, loaded into a scene whose clock starts where
// the player's snapshots start, and run by hand: what the clocks and interpolators route
// into Transforms, Materials and a Coordinate at chosen world times.
namespace {

constexpr double kWorldStart = 1000000000.0;
constexpr double kStep = 0.25;

class AnimationWorldsTest : public worldtest::WorldScene {
protected:
  void SetUp() override {
    ZpScene::setTimeSourceForTesting(&clock_);
    WorldScene::SetUp();
    ZpScene::setTimeSourceForTesting(nullptr);
    // No frame is ever drawn, so the media timer holds off and only runTo updates the clock.
    if (manager != nullptr) manager->requestRedraw(1);
  }

  void load(char const* name) {
    std::string const path = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/" + name;
    ASSERT_TRUE(streamWorld("file://" + path, worldtest::readFile(path)));
    ASSERT_TRUE(waitForWorld());
    onWorker([] {});  // the sensors' start-up
  }

  void loadText(std::string const& text) {
    ASSERT_TRUE(streamWorld("file:///animation/rerouted.wrl", text));
    ASSERT_TRUE(waitForWorld());
    onWorker([] {});  // the sensors' start-up
  }

  // Moves a route as a script or an authoring client may while the clocks run.
  void reroute(char const* from, char const* eventOut, char const* oldTo, char const* newTo, char const* eventIn) {
    onWorker([&] {
      ZpNodeData* const source = manager->getNode(VbString(from))->getNodeData();
      ZpNodeData* const before = manager->getNode(VbString(oldTo))->getNodeData();
      ZpNodeData* const after = manager->getNode(VbString(newTo))->getNodeData();
      unsigned short const out = source->getFieldIndex(VbString(eventOut), 0, 1);
      EXPECT_EQ(source->deleteRoute(out, before, before->getFieldIndex(VbString(eventIn), 1, 0)), 1u);
      EXPECT_EQ(source->addRoute(out, after, after->getFieldIndex(VbString(eventIn), 1, 0), -1, 0, 0), 1u);
    });
  }

  // Advances world time to seconds after the start, in steps of the idle timer's kind.
  void runTo(double seconds) {
    while (elapsed_ + 1e-9 < seconds) {
      double const step = std::min(kStep, seconds - elapsed_);
      clock_.advance(step);
      elapsed_ += step;
      onWorker([&] { manager->getTimeManager()->update(*manager->getEventTime()); });
    }
  }

  template <typename F>
  F& fieldOf(char const* node, char const* name, short& index) {
    ZpNode* const found = manager->getNode(VbString(node));
    EXPECT_NE(found, nullptr) << node;
    ZpNodeData* const data = found->getNodeData();
    index = static_cast<short>(data->getFieldIndex(VbString(name), 0, 0));
    return *static_cast<F*>(data->getField(index));
  }

  template <typename T>
  T read(char const* node, char const* name) {
    T value{};
    onWorker([&] {
      short index = 0;
      auto& field = fieldOf<SField<T>>(node, name, index);
      value = field.getValue(manager->getNode(VbString(node))->getNodeData(), index);
    });
    return value;
  }

  std::vector<ZptVec3f> readPoints(char const* node) {
    std::vector<ZptVec3f> points;
    onWorker([&] {
      short index = 0;
      auto& field = fieldOf<MFVec3f>(node, "point", index);
      int32_t count = 0;
      ZptVec3f const* values = field.getValues(manager->getNode(VbString(node))->getNodeData(), index, 0, &count);
      if (values != nullptr) points.assign(values, values + count);
    });
    return points;
  }

private:
  ZmManualTimeSource clock_{kWorldStart};
  double elapsed_ = 0.0;
};

void expectNear(ZptVec3f const& actual, ZptVec3f const& expected, std::string const& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " component " << i;
}

// Up and down over one cycle, as the keys [0 .5 1] with values [0 1 0] give.
double tent(double fraction) { return fraction <= 0.5 ? 2.0 * fraction : 2.0 - 2.0 * fraction; }

TEST_F(AnimationWorldsTest, BouncingSetFollowsItsClock) {
  load("bouncing_set.wrl");
  // The key angles of the spin, a quarter turn apart (as rounded in the world).
  double const angles[] = {0.0, 1.5708, 3.14159, 4.71239, 6.28318};
  for (double seconds : {0.0, 0.25, 0.5, 1.25, 1.5, 2.0, 2.75, 3.5}) {
    runTo(seconds);
    double const fraction = std::fmod(seconds, 2.0) / 2.0;
    std::string const when = "at " + std::to_string(seconds) + " s";
    expectNear(read<ZptVec3f>("Ball", "translation"), ZptVec3f(-2.0f, static_cast<float>(2.0 * tent(fraction)), 0.0f),
               "ball " + when);
    VbColor const paint = read<VbColor>("BallPaint", "diffuseColor");
    expectNear(ZptVec3f(paint[0], paint[1], paint[2]), ZptVec3f(1.0f, static_cast<float>(tent(fraction)), 0.0f),
               "paint " + when);
    int const quarter = std::min(3, static_cast<int>(fraction * 4.0));
    double const angle = angles[quarter] + (angles[quarter + 1] - angles[quarter]) * (fraction * 4.0 - quarter);
    ZptVec3f const turned = read<ZptRotation>("Cube", "rotation").multVec(ZptVec3f(1, 0, 0));
    expectNear(turned, ZptVec3f(static_cast<float>(std::cos(angle)), 0.0f, static_cast<float>(-std::sin(angle))),
               "cube " + when);
  }
}

TEST_F(AnimationWorldsTest, CoordinatesMorphOnceAndSettle) {
  load("morphing_coordinates.wrl");
  for (double seconds : {0.5, 1.0, 2.0, 3.0, 3.75, 4.5, 6.0}) {
    runTo(seconds);
    double const fraction = std::min(seconds / 4.0, 1.0);
    std::vector<ZptVec3f> const points = readPoints("Points");
    ASSERT_EQ(points.size(), 5u);
    std::string const when = "at " + std::to_string(seconds) + " s";
    expectNear(points[4], ZptVec3f(0.0f, static_cast<float>(2.0 * tent(fraction)), 0.0f), "peak " + when);
    expectNear(points[2], ZptVec3f(1, 0, 1), "corner " + when);
  }
}

// Routes moved between updates: events follow the routes as they are now, and what a
// route no longer reaches keeps the last value it was sent.
TEST_F(AnimationWorldsTest, ChainsFollowRoutesMovedWhileTheirClocksRun) {
  loadText(
      "#VRML V2.0 utf8\n"
      "DEF Clock TimeSensor { cycleInterval 4 loop TRUE }\n"
      "DEF Rise PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 0 4 0 ] }\n"
      "DEF Slide PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 8 0 0 ] }\n"
      "DEF A Transform { }\n"
      "DEF B Transform { }\n"
      "ROUTE Clock.fraction_changed TO Rise.set_fraction\n"
      "ROUTE Rise.value_changed TO A.set_translation\n"
      "ROUTE Slide.value_changed TO B.set_translation\n");
  runTo(1.0);
  expectNear(read<ZptVec3f>("A", "translation"), ZptVec3f(0, 1, 0), "A before any change");
  reroute("Rise", "value_changed", "A", "B", "translation");
  runTo(2.0);
  expectNear(read<ZptVec3f>("A", "translation"), ZptVec3f(0, 1, 0), "A left behind");
  expectNear(read<ZptVec3f>("B", "translation"), ZptVec3f(0, 2, 0), "B, now fed by Rise");
  reroute("Clock", "fraction_changed", "Rise", "Slide", "set_fraction");
  runTo(3.0);
  expectNear(read<ZptVec3f>("A", "translation"), ZptVec3f(0, 1, 0), "A still");
  expectNear(read<ZptVec3f>("B", "translation"), ZptVec3f(6, 0, 0), "B, fed by Slide since the clock moved on");
}

// Stepped as snapshots and console runs step, without frames, interpolators leave the
// values they send to be worked out when read. Read late, after their route moved on, or
// after the node that sent them was let go, they are still the values sent.
TEST_F(AnimationWorldsTest, ValuesSentBetweenFramesAreTheOnesReadLater) {
  loadText(
      "#VRML V2.0 utf8\n"
      "DEF Clock TimeSensor { cycleInterval 4 loop TRUE }\n"
      "DEF Rise PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 0 4 0 ] }\n"
      "DEF A Transform { }\n"
      "DEF B Transform { }\n"
      "DEF C Transform { }\n"
      "ROUTE Clock.fraction_changed TO Rise.set_fraction\n"
      "ROUTE Rise.value_changed TO A.set_translation\n");
  manager->getTimeManager()->holdForSteps(true);
  // Held by nothing but the list it was made in, it moves C.
  VbArray<ZpNode*>* made = nullptr;
  onWorker([&] {
    made = manager->createVrmlFromString(
        VbString("PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 0 0 4 ] }"));
    ASSERT_TRUE(made != nullptr && made->getLength() == 1);
    ZpNodeData* const clock = manager->getNode(VbString("Clock"))->getNodeData();
    ZpNodeData* const slide = static_cast<ZpNode*>((*made)[0])->getNodeData();
    ZpNodeData* const c = manager->getNode(VbString("C"))->getNodeData();
    EXPECT_EQ(clock->addRoute(clock->getFieldIndex(VbString("fraction_changed"), 0, 1), slide,
                              slide->getFieldIndex(VbString("set_fraction"), 1, 0), -1, 0, 0),
              1u);
    EXPECT_EQ(slide->addRoute(slide->getFieldIndex(VbString("value_changed"), 0, 1), c,
                              c->getFieldIndex(VbString("set_translation"), 1, 0), -1, 0, 0),
              1u);
  });
  runTo(1.0);
  reroute("Rise", "value_changed", "A", "B", "translation");
  onWorker([&] {
    static_cast<ZpNode*>((*made)[0])->unref();
    delete made;
  });
  runTo(2.0);
  expectNear(read<ZptVec3f>("A", "translation"), ZptVec3f(0, 1, 0), "A, left behind at 1 s");
  expectNear(read<ZptVec3f>("C", "translation"), ZptVec3f(0, 0, 1), "C, whose interpolator went at 1 s");
  // Let go with B's value unread: the next fraction's value takes its place as it is sent.
  manager->getTimeManager()->holdForSteps(false);
  runTo(2.5);
  expectNear(read<ZptVec3f>("B", "translation"), ZptVec3f(0, 2.5f, 0), "B, fed by Rise since");
}

}  // namespace
