#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "MFRotation.h"
#include "MFVec2f.h"
#include "MFVec3f.h"
#include "SField.h"
#include "ZpColorInterpolator.h"
#include "ZpCoordinateInterpolator.h"
#include "ZpCoordinateInterpolator2D.h"
#include "ZpCurveInterpolator.h"
#include "ZpNormalInterpolator.h"
#include "ZpOrientationInterpolator.h"
#include "ZpPositionInterpolator.h"
#include "ZpPositionInterpolator2D.h"
#include "ZpScalarInterpolator.h"
#include "support/BehaviourTestSupport.h"
#include "support/RouteTestSupport.h"

// Interpolators fed fractions along a route, their values read back and what they send
// recorded by a sink.
namespace {

using behaviourtest::EventSink;
using behaviourtest::SensorDriver;
using routetest::CodeLog;
using routetest::fieldOf;
using routetest::ProtoPtr;

constexpr float kPi = std::numbers::pi_v<float>;

class InterpolatorTest : public routetest::RouteFixture {
protected:
  void SetUp() override {
    driver = static_cast<SensorDriver*>(make(driverProto_.get()));
    sink = static_cast<EventSink*>(make(sinkProto_.get()));
  }

  // A node of class C with the given keys and key values (VRML text), initialised as a
  // world would, fed by the driver's fraction and sending to the sink's field sinkField.
  template <typename C>
  ZpNode* interpolator(char const* type, char const* keys, char const* keyValues, char const* sinkField) {
    protos_.emplace_back(nodetest::makeProtoOf(type, C::classFields(), &C::create));
    ZpNode* const node = make(protos_.back().get());
    nodetest::give(node, "key", keys);
    nodetest::give(node, "keyValue", keyValues);
    node->initialize(nullptr);
    EXPECT_NE(routetest::route(driver, "fraction", node, "set_fraction"), 0u);
    EXPECT_NE(routetest::route(node, "value_changed", sink, sinkField), 0u);
    return node;
  }

  // Changes a field as an event would: stored, then handed to the node.
  static void change(ZpNode* node, char const* field, char const* text) {
    nodetest::give(node, field, text);
    unsigned short const index = routetest::indexOf(node, field);
    node->getNodeData()->getField(index)->tellContainer(node->getNodeData(), static_cast<short>(index));
  }

  template <typename T>
  static T const& value(ZpNode* node) {
    return fieldOf<SField<T>>(node, "value_changed").getLocalValue();
  }

  static std::vector<ZptVec3f> list(ZpNode* node) {
    auto const& out = fieldOf<MFVec3f>(node, "value_changed");
    return std::vector<ZptVec3f>(out.getLocalValues(), out.getLocalValues() + out.getNum());
  }

  // Sends f from the driver, each at an event time of its own: a route carries one event
  // per event time.
  void feed(float f) {
    time_ += 1.0;
    scene.setTime(time_);
    driver->sendFraction(f);
  }

  SensorDriver* driver = nullptr;
  EventSink* sink = nullptr;

private:
  double time_ = 100.0;
  ProtoPtr driverProto_{nodetest::makeProtoOf("Driver", SensorDriver::classFields(), &SensorDriver::create)};
  ProtoPtr sinkProto_{nodetest::makeProtoOf("Sink", EventSink::classFields(), &EventSink::create)};
  std::vector<ProtoPtr> protos_;
};

void expectNear(ZptVec3f const& actual, ZptVec3f const& expected, char const* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " component " << i;
}

// Fractions in an order that uses the cached interval, searches forward and back, and
// lands on keys; each row of a table runs on one node.
TEST_F(InterpolatorTest, ScalarValuesFollowTheKeys) {
  struct Row {
    char const* keys;
    char const* values;
    std::vector<std::pair<float, float>> fractionToValue;
  };
  std::vector<Row> const rows = {
      {"[ 0, 0.25, 1 ]", "[ 10, 20, 40 ]",
       {{-1.0f, 10}, {0.0f, 10}, {0.1f, 14}, {0.2f, 18}, {0.625f, 30}, {0.25f, 20}, {1.0f, 40}, {7.0f, 40},
        {0.125f, 15}}},
      // One key: its value everywhere.
      {"[ 0.5 ]", "[ 3 ]", {{-1.0f, 3}, {0.5f, 3}, {2.0f, 3}}},
      // Equal inner keys: the value jumps there, to the later key's.
      {"[ 0, 0.5, 0.5, 1 ]", "[ 10, 20, 30, 40 ]",
       {{0.5f, 30}, {std::nextafter(0.5f, 0.0f), 20}, {0.25f, 15}, {0.75f, 35}}},
      // Keys not starting at 0 or ending at 1.
      {"[ 0.2, 0.6 ]", "[ 0, 4 ]", {{0.0f, 0}, {0.4f, 2}, {0.9f, 4}}},
  };
  for (Row const& row : rows) {
    ZpNode* const node = interpolator<ZpScalarInterpolator>("ScalarInterpolator", row.keys, row.values, "float");
    for (auto const& [fraction, expected] : row.fractionToValue) {
      feed(fraction);
      EXPECT_NEAR(value<float>(node), expected, 1e-4) << row.keys << " at " << fraction;
    }
  }
}

TEST_F(InterpolatorTest, VectorInterpolatorsCombinePerComponent) {
  ZpNode* const position = interpolator<ZpPositionInterpolator>("PositionInterpolator", "[ 0, 1 ]",
                                                                 "[ 0 0 0, 2 -4 8 ]", "vec3");
  ZpNode* const flat = interpolator<ZpPositionInterpolator2D>("PositionInterpolator2D", "[ 0, 1 ]", "[ 1 1, 3 5 ]",
                                                              "vec2");
  feed(0.25f);
  expectNear(value<ZptVec3f>(position), ZptVec3f(0.5f, -1.0f, 2.0f), "position");
  EXPECT_NEAR(value<ZptVec2f>(flat)[0], 1.5f, 1e-5);
  EXPECT_NEAR(value<ZptVec2f>(flat)[1], 2.0f, 1e-5);
}

TEST_F(InterpolatorTest, ColoursGoThroughHueSaturationAndValue) {
  struct Row {
    char const* keyValues;
    float fraction;
    VbColor expected;
  };
  std::vector<Row> const rows = {
      // Black has no hue of its own: the fade keeps red's hue, only saturation and value
      // change.
      {"[ 0 0 0, 1 0 0 ]", 0.5f, VbColor(0.5f, 0.25f, 0.25f)},
      {"[ 1 0 0, 0 0 0 ]", 0.75f, VbColor(0.25f, 0.1875f, 0.1875f)},
      // White to blue: only saturation changes.
      {"[ 1 1 1, 0 0 1 ]", 0.5f, VbColor(0.5f, 0.5f, 1.0f)},
      // Hue runs straight from red (0) to blue (2/3), through green, not round through magenta.
      {"[ 1 0 0, 0 0 1 ]", 0.5f, VbColor(0.0f, 1.0f, 0.0f)},
  };
  for (Row const& row : rows) {
    ZpNode* const node = interpolator<ZpColorInterpolator>("ColorInterpolator", "[ 0, 1 ]", row.keyValues, "color");
    feed(row.fraction);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(value<VbColor>(node)[i], row.expected[i], 1e-5) << row.keyValues;
  }
}

TEST_F(InterpolatorTest, OrientationHalfwayIsTheSphericalMidpoint) {
  ZpNode* const node = interpolator<ZpOrientationInterpolator>("OrientationInterpolator", "[ 0, 1 ]",
                                                               "[ 0 1 0 0, 0 1 0 3 ]", "rotation");
  feed(0.5f);
  ZptRotation const expected = ZptRotation::slerp(ZptRotation(0, 1, 0, 0), ZptRotation(0, 1, 0, 3), 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(value<ZptRotation>(node)[i], expected[i], 1e-5);
  ZptVec3f axis;
  float angle = 0;
  value<ZptRotation>(node).getValue(axis, angle);
  EXPECT_NEAR(std::fabs(angle), 1.5f, 1e-4);

  // The node keeps the quaternions of the keys it turned between: new key values between
  // the same keys are turned between, to the bit, as if nothing were kept.
  for (char const* keyValues : {"[ 1 0 0 0, 1 0 0 2 ]", "[ 1 0 0 0, 0 0 -1 2 ]", "[ 0 1 0 0, 0 1 0 3 ]"}) {
    change(node, "keyValue", keyValues);
    feed(0.25f);
    ZptRotation const& sent = value<ZptRotation>(node);
    auto const& given = fieldOf<MFRotation>(node, "keyValue");
    ZptRotation const turned = ZptRotation::slerp(given.get1LocalValue(0), given.get1LocalValue(1), 0.25f);
    EXPECT_TRUE(sent == turned) << keyValues;
  }
}

// Without keys or key values the node's own default goes out.
TEST_F(InterpolatorTest, NoKeysSendTheDefault) {
  ZpNode* const scalar = interpolator<ZpScalarInterpolator>("ScalarInterpolator", "[ ]", "[ 5 ]", "float");
  ZpNode* const orientation =
      interpolator<ZpOrientationInterpolator>("OrientationInterpolator", "[ 0, 1 ]", "[ ]", "rotation");
  fieldOf<SField<float>>(scalar, "value_changed").setLocalValue(9.0f);
  feed(0.5f);
  std::vector<std::string> sent = sink->take();
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, behaviourtest::lines({"float 0", "rotation 0 0 1 0"}));
  EXPECT_EQ(value<ZptRotation>(orientation)[3], 0.0f);
}

// Counts that disagree are reported once per change, at the next evaluation, and never
// make the node read past a list.
TEST_F(InterpolatorTest, CountMismatchesAreReportedOnceAndHandled) {
  CodeLog log;
  ZpNode* const position = interpolator<ZpPositionInterpolator>("PositionInterpolator", "[ 0, 0.5, 1 ]",
                                                                 "[ 0 0 0, 1 1 1, 2 2 2 ]", "vec3");
  feed(0.25f);
  change(position, "keyValue", "[ 0 0 0, 4 4 4 ]");
  feed(0.75f);  // the missing third value: the key holds the last one
  expectNear(value<ZptVec3f>(position), ZptVec3f(4, 4, 4), "past the last value");
  feed(1.0f);
  expectNear(value<ZptVec3f>(position), ZptVec3f(4, 4, 4), "last value");

  // Two keys, one value: that value, whatever the fraction.
  ZpNode* const scalar = interpolator<ZpScalarInterpolator>("ScalarInterpolator", "[ 0, 1 ]", "[ 7 ]", "float");
  for (float fraction : {-1.0f, 0.5f, 2.0f}) {
    feed(fraction);
    EXPECT_EQ(value<float>(scalar), 7.0f);
  }
  int reported = 0;
  for (auto const& line : log.lines())
    if (line.code == 0x40000549u && line.text == "PositionInterpolator: # keys (3)  !=  # keyValues (2)") ++reported;
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(log.has(0x4000054fu, "ScalarInterpolator: # keys (2)  !=  # keyValues (1)"));
}

// Fewer key values than keys: the value climbs to the last key value and stays there, at
// the inner keys past it as well; the counts are still reported.
TEST_F(InterpolatorTest, KeysPastTheLastValueHoldIt) {
  CodeLog log;
  ZpNode* const scalar = interpolator<ZpScalarInterpolator>("ScalarInterpolator", "[ 0, 0.5, 1 ]", "[ 0, 5 ]", "float");
  ZpNode* const position = interpolator<ZpPositionInterpolator>("PositionInterpolator", "[ 0, 0.25, 0.5, 1 ]",
                                                                 "[ 0 0 0, 4 0 -4 ]", "vec3");
  ZpNode* const curve =
      interpolator<ZpCurveInterpolator>("CurveInterpolator", "[ 0, 0.5, 1 ]", "[ 0 0 0, 2 0 0 ]", "vec3");
  struct Row {
    float fraction;
    float scalar;
    ZptVec3f position;
    ZptVec3f curve;
  };
  std::vector<Row> const rows = {
      {0.0f, 0, ZptVec3f(0, 0, 0), ZptVec3f(0, 0, 0)},
      {0.125f, 1.25f, ZptVec3f(2, 0, -2), ZptVec3f(0.3125f, 0, 0)},
      {std::nextafter(0.5f, 0.0f), 5, ZptVec3f(4, 0, -4), ZptVec3f(2, 0, 0)},
      {0.5f, 5, ZptVec3f(4, 0, -4), ZptVec3f(2, 0, 0)},
      {0.75f, 5, ZptVec3f(4, 0, -4), ZptVec3f(2, 0, 0)},
      {0.25f, 2.5f, ZptVec3f(4, 0, -4), ZptVec3f(1, 0, 0)},
      {1.0f, 5, ZptVec3f(4, 0, -4), ZptVec3f(2, 0, 0)},
      {0.375f, 3.75f, ZptVec3f(4, 0, -4), ZptVec3f(1.6875f, 0, 0)},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fraction);
    feed(row.fraction);
    EXPECT_NEAR(value<float>(scalar), row.scalar, 1e-4);
    expectNear(value<ZptVec3f>(position), row.position, "position");
    expectNear(value<ZptVec3f>(curve), row.curve, "curve");
  }
  EXPECT_TRUE(log.hasCode(0x4000054fu));
  EXPECT_TRUE(log.hasCode(0x40000549u));
}

// Each normal turns along the unit sphere from its lower key's normal to its upper key's,
// at an even pace; opposite normals turn by a fixed perpendicular instead of meeting at
// the zero vector.
TEST_F(InterpolatorTest, NormalsTurnAlongTheUnitSphere) {
  float const half = std::sqrt(0.5f);
  struct Row {
    char const* keyValues;
    float fraction;
    ZptVec3f expected;
    float tolerance;
  };
  std::vector<Row> const rows = {
      {"[ 1 0 0, 0 1 0 ]", 0.5f, ZptVec3f(half, half, 0), 1e-5f},
      {"[ 1 0 0, 0 1 0 ]", 0.75f, ZptVec3f(std::cos(3 * kPi / 8), std::sin(3 * kPi / 8), 0), 1e-5f},
      // Lengths other than 1 count for nothing.
      {"[ 2 0 0, 0 0 3 ]", 0.5f, ZptVec3f(half, 0, half), 1e-5f},
      {"[ 0 0 1, 0 0 1 ]", 0.5f, ZptVec3f(0, 0, 1), 1e-6f},
      {"[ 1 0 0, -1 0 0 ]", 0.5f, ZptVec3f(0, 1, 0), 1e-5f},
      {"[ 1 0 0, -1 0 0 ]", 0.25f, ZptVec3f(half, half, 0), 1e-5f},
      {"[ 0 0 1, 0 0 -1 ]", 0.5f, ZptVec3f(1, 0, 0), 1e-5f},
      {"[ 0 -1 0, 0 1 0 ]", 0.5f, ZptVec3f(1, 0, 0), 1e-5f},
      // Nearly opposite: the turn goes by the side the upper normal leans to.
      {"[ 1 0 0, -1 0 0.001 ]", 0.5f, ZptVec3f(0, 0, 1), 1e-3f},
      {"[ 1 0 0, -1 0 -0.001 ]", 0.5f, ZptVec3f(0, 0, -1), 1e-3f},
      // A zero normal has no direction: the straight blend, at unit length.
      {"[ 0 0 0, 0 2 0 ]", 0.5f, ZptVec3f(0, 1, 0), 1e-6f},
      {"[ 1 0 0, 0 1 0 ]", 0.0f, ZptVec3f(1, 0, 0), 1e-6f},
      {"[ 1 0 0, 0 1 0 ]", 1.0f, ZptVec3f(0, 1, 0), 1e-6f},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(std::string(row.keyValues) + " at " + std::to_string(row.fraction));
    ZpNode* const node = interpolator<ZpNormalInterpolator>("NormalInterpolator", "[ 0, 1 ]", row.keyValues, "vec3s");
    feed(row.fraction);
    std::vector<ZptVec3f> const out = list(node);
    ASSERT_EQ(out.size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[0][i], row.expected[i], row.tolerance) << "component " << i;
    EXPECT_NEAR(out[0].length(), 1.0f, 1e-5);
  }
}

TEST_F(InterpolatorTest, DecreasingKeysAreReportedPerPair) {
  CodeLog log;
  ZpNode* const node =
      interpolator<ZpScalarInterpolator>("ScalarInterpolator", "[ 0, 0.5, 0.3, 0.2, 1 ]", "[ 0, 1, 2, 3, 4 ]", "float");
  change(node, "key", "[ 1, 0 ]");
  EXPECT_TRUE(log.has(0x80000530u, "Interpolator has bad key values:  value 2 (0.300000) is less than value 1 (0.500000)"));
  EXPECT_TRUE(log.has(0x80000530u, "Interpolator has bad key values:  value 3 (0.200000) is less than value 2 (0.300000)"));
  EXPECT_TRUE(log.has(0x80000530u, "Interpolator has bad key values:  value 1 (0.000000) is less than value 0 (1.000000)"));
}

// A fraction that compares with nothing (a script's 0/0) gives an end value, never a read
// beyond the keys.
TEST_F(InterpolatorTest, NaNFractionStaysInsideTheKeys) {
  ZpNode* const node = interpolator<ZpScalarInterpolator>("ScalarInterpolator", "[ 0, 0.5, 1 ]", "[ 1, 2, 3 ]", "float");
  feed(std::nanf(""));
  EXPECT_EQ(value<float>(node), 3.0f);
}

TEST_F(InterpolatorTest, CoordinateBlocksFollowTheKeyCount) {
  CodeLog log;
  ZpNode* const node = interpolator<ZpCoordinateInterpolator>(
      "CoordinateInterpolator", "[ 0, 1 ]", "[ 0 0 0, 1 0 0, 2 0 0,  2 2 2, 3 2 2, 4 2 2,  9 9 9 ]", "vec3s");
  feed(0.5f);
  std::vector<ZptVec3f> const out = list(node);
  ASSERT_EQ(out.size(), 3u) << "blocks of three; the seventh value is left over";
  expectNear(out[0], ZptVec3f(1, 1, 1), "first");
  expectNear(out[2], ZptVec3f(3, 1, 1), "third");
  EXPECT_TRUE(log.has(0x40000505u,
                      "CoordinateInterpolator: The number of keyValues (7)  is not an integer multiple of the number of "
                      "keys (2)"));
  feed(2.0f);
  expectNear(list(node)[1], ZptVec3f(3, 2, 2), "last block");

  // One key: its whole block for every fraction.
  change(node, "key", "[ 0.5 ]");
  change(node, "keyValue", "[ 1 2 3, 4 5 6 ]");
  sink->take();
  feed(0.9f);
  std::vector<ZptVec3f> const single = list(node);
  ASSERT_EQ(single.size(), 2u);
  expectNear(single[1], ZptVec3f(4, 5, 6), "single block");
  EXPECT_EQ(sink->take(), behaviourtest::lines({"vec3s [ 1 2 3, 4 5 6 ]"}));
}

// A new block length goes out as one list of the new length, already interpolated.
TEST_F(InterpolatorTest, NewBlockLengthIsSentOnce) {
  ZpNode* const node =
      interpolator<ZpCoordinateInterpolator>("CoordinateInterpolator", "[ 0, 1 ]", "[ 0 0 0, 2 2 2 ]", "vec3s");
  feed(0.5f);
  EXPECT_EQ(sink->take(), behaviourtest::lines({"vec3s 1 1 1"}));
  change(node, "keyValue", "[ 0 0 0, 0 0 0, 0 0 0,  2 2 2, 4 4 4, 6 6 6 ]");
  feed(0.5f);
  EXPECT_EQ(sink->take(), behaviourtest::lines({"vec3s [ 1 1 1, 2 2 2, 3 3 3 ]"}));
}

TEST_F(InterpolatorTest, OtherListInterpolators) {
  ZpNode* const normals =
      interpolator<ZpNormalInterpolator>("NormalInterpolator", "[ 0, 1 ]", "[ 1 0 0, 0 0 1,  0 1 0, 0 0 -1 ]", "vec3s");
  ZpNode* const flat = interpolator<ZpCoordinateInterpolator2D>("CoordinateInterpolator2D", "[ 0, 1 ]",
                                                                "[ 0 0, 1 1,  2 2, 3 5 ]", "vec2s");
  feed(0.25f);
  std::vector<ZptVec3f> const out = list(normals);
  ASSERT_EQ(out.size(), 2u);
  float const eighth = kPi / 8;
  expectNear(out[0], ZptVec3f(std::cos(eighth), std::sin(eighth), 0), "a quarter of the arc");
  expectNear(out[1], ZptVec3f(std::sqrt(0.5f), 0, std::sqrt(0.5f)), "a quarter of the half turn");
  auto const& points = fieldOf<MFVec2f>(flat, "value_changed");
  ASSERT_EQ(points.getNum(), 2);
  EXPECT_NEAR(points.get1LocalValue(1)[0], 1.5f, 1e-5);
  EXPECT_NEAR(points.get1LocalValue(1)[1], 2.0f, 1e-5);
}

TEST_F(InterpolatorTest, CurveSegmentsAreCubic) {
  struct Row {
    char const* keyValues;
    char const* tangents;
    float fraction;
    ZptVec3f expected;
  };
  std::vector<Row> const rows = {
      {"[ 0 0 0, 1 0 0 ]", "[ 0 1 0, 1 1 0 ]", 0.5f, ZptVec3f(0.5f, 0.75f, 0.0f)},
      // Control points on the key values: the straight line.
      {"[ 0 0 0, 2 4 6 ]", "[ 0 0 0, 2 4 6 ]", 0.5f, ZptVec3f(1, 2, 3)},
      {"[ 0 0 0, 1 0 0 ]", "[ 0 1 0, 1 1 0 ]", 1.5f, ZptVec3f(1, 0, 0)},
      {"[ 0 0 0, 1 0 0 ]", "[ 0 1 0, 1 1 0 ]", -0.5f, ZptVec3f(0, 0, 0)},
      // Too few control points: the missing ones are the key values, so the segment is
      // straight (eased: 3u^2 - 2u^3 of the way at u).
      {"[ 0 0 0, 2 4 6 ]", "[ ]", 0.25f, ZptVec3f(0.3125f, 0.625f, 0.9375f)},
      {"[ 0 0 0, 1 0 0 ]", "[ 0 3 0 ]", 0.5f, ZptVec3f(0.5f, 1.125f, 0)},
  };
  for (Row const& row : rows) {
    ZpNode* const node = interpolator<ZpCurveInterpolator>("CurveInterpolator", "[ 0, 1 ]", row.keyValues, "vec3");
    change(node, "tangentValue", row.tangents);
    feed(row.fraction);
    expectNear(value<ZptVec3f>(node), row.expected, row.tangents);
  }
}

TEST_F(InterpolatorTest, CurveCountsAreReported) {
  ZpNode* const node = interpolator<ZpCurveInterpolator>("CurveInterpolator", "[ 0, 0.5, 1 ]", "[ 0 0 0, 1 0 0 ]", "vec3");
  feed(0.75f);
  expectNear(value<ZptVec3f>(node), ZptVec3f(1, 0, 0), "the key past the last value holds it");

  // The message names the counts that disagree, and only those.
  struct Row {
    char const* keys;
    char const* keyValues;
    char const* tangents;
    char const* reported;  // "" for none
  } const rows[] = {
      {"[ 0, 0.5, 1 ]", "[ 0 0 0, 1 0 0 ]", "[ ]",
       "CurveInterpolator: # keys (3)  !=  # keyValues (2) and # tangentValues (0)  != 2x (# keys (3) - 1)"},
      {"[ 0, 0.25, 0.5, 0.75, 1 ]", "[ 0 0 0, 1 0 0, 2 0 0, 3 0 0, 4 0 0 ]", "[ 0 0 0 ]",
       "CurveInterpolator: # tangentValues (1)  != 2x (# keys (5) - 1)"},
      {"[ 0, 1 ]", "[ 0 0 0, 1 0 0, 2 0 0 ]", "[ 0 0 0, 1 0 0 ]", "CurveInterpolator: # keys (2)  !=  # keyValues (3)"},
      {"[ 0, 1 ]", "[ 0 0 0, 1 0 0 ]", "[ 0 0 0, 1 0 0 ]", ""},
  };
  for (Row const& row : rows) {
    CodeLog rowLog;
    ZpNode* const curve = interpolator<ZpCurveInterpolator>("CurveInterpolator", row.keys, row.keyValues, "vec3");
    change(curve, "tangentValue", row.tangents);
    feed(0.5f);
    std::vector<std::string> texts;
    for (auto const& line : rowLog.lines())
      if (line.code == 0x40000549u) texts.push_back(line.text);
    if (*row.reported == 0) {
      EXPECT_TRUE(texts.empty()) << row.keyValues << ": " << (texts.empty() ? "" : texts[0]);
    } else {
      ASSERT_EQ(texts.size(), 1u) << row.keyValues;
      EXPECT_EQ(texts[0], row.reported);
    }
  }
}

}  // namespace
