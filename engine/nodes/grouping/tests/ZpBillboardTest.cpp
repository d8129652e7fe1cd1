// Billboard: the turn toward the viewer about an axis or freely, the cases where the turn
// is kept, and the box that holds the children under any turn.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ZpBillboard.h"
#include "support/BehaviourTestNodes.h"

namespace {

using namespace behaviourtest;

void expectNear(ZptVec3f const& got, ZptVec3f const& want) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << "component " << i;
}

TEST(Billboard, TurnsItsChildrenTowardTheViewer) {
  float const r = std::sqrt(0.5f);
  struct Case {
    char const* name;
    char const* axis;
    bool primed;  // a viewer at +X first
    ZptVec3f viewer;
    ZptVec3f up;
    ZptVec3f z;  // where the children's +Z points
    ZptVec3f y;  // and their +Y
  };
  Case const cases[] = {
      {"in front", "0 1 0", false, {0, 0, 10}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
      {"at the side", "0 1 0", false, {10, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {"off the axis only partly", "0 1 0", false, {10, 10, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {"straight above keeps the turn", "0 1 0", true, {0, 10, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {"axis along +Z never turns", "0 0 1", true, {0, 10, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
      {"axis along -Z never turns", "0 0 -1", true, {0, 10, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
      {"free, up tilted", "0 0 0", false, {0, 0, 10}, {1, 1, 0}, {0, 0, 1}, {r, r, 0}},
      {"free, at the side", "0 0 0", false, {10, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {"free, viewer at the origin", "0 0 0", false, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
  };
  ProtoPtr proto = protoOf<ZpBillboard>("Billboard");
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    NodeRef node(build(proto.get()));
    give(node.get(), "axisOfRotation", c.axis);
    node.get()->initialize(nullptr);
    auto* billboard = node.as<ZpBillboard>();
    if (c.primed) billboard->computeRotation({10, 0, 0}, {0, 1, 0}, ZptMatrix());
    ZptMatrix const m = billboard->computeRotation(c.viewer, c.up, ZptMatrix());
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(m[i]));
    expectNear(m.multDirMatrix({0, 0, 1}), c.z);
    expectNear(m.multDirMatrix({0, 1, 0}), c.y);
  }
  // The turn at the side is a quarter turn about +Y.
  NodeRef node(build(proto.get()));
  node.get()->initialize(nullptr);
  node.as<ZpBillboard>()->computeRotation({10, 0, 0}, {0, 1, 0}, ZptMatrix());
  ZptRotation const& turn = node.as<ZpBillboard>()->getRotation();
  EXPECT_NEAR(turn[1], 1.0f, 1e-5f);
  EXPECT_NEAR(turn[3], std::numbers::pi_v<float> / 2, 1e-5f);
}

TEST(Billboard, TheViewerIsTakenIntoTheNodesCoordinates) {
  ProtoPtr proto = protoOf<ZpBillboard>("Billboard");
  NodeRef node(build(proto.get()));
  node.get()->initialize(nullptr);
  // The node stands at x = 20: a viewer at x = 10 is on its -X side.
  ZptMatrix worldToLocal;
  worldToLocal.setTranslate({-20, 0, 0});
  ZptMatrix const m = node.as<ZpBillboard>()->computeRotation({10, 0, 0}, {0, 1, 0}, worldToLocal);
  expectNear(m.multDirMatrix({0, 0, 1}), {-1, 0, 0});
}

TEST(Billboard, ItsBoxHoldsTheChildrenUnderAnyTurn) {
  ProtoPtr proto = protoOf<ZpBillboard>("Billboard");
  std::vector<std::string> log;
  Probes probes(&log);
  Probe* child = probes.make("child");
  child->box.setBounds({0, 0, 0}, {1, 1, 1});
  NodeRef node(build(proto.get()));
  giveChildren(node.get(), {child});
  node.get()->initialize(nullptr);
  float const r = std::sqrt(3.0f);
  expectNear(node.get()->getBBox().getMin(), {-r, -r, -r});
  expectNear(node.get()->getBBox().getMax(), {r, r, r});
  ZpBox3f box;
  node.get()->extendBBox(box);
  expectNear(box.getMax(), {r, r, r});
  // The avatar meets the children however they turn: the collision box holds every turn too.
  ZpBox3f const& collision = node.as<ZpBillboard>()->getColBox();
  expectNear(collision.getMin(), {-r, -r, -r});
  expectNear(collision.getMax(), {r, r, r});
}

}  // namespace
