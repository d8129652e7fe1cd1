// Transform and Transform2D: the matrix, illegal scales, rebuilds after events, boxes
// up to the root, the transform-changed pass and picks through a flattening Transform2D.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SField.h"
#include "TimeTestSupport.h"
#include "ZpGroup.h"
#include "ZpNodeData.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"
#include "ZpTransform.h"
#include "ZpTransform2D.h"
#include "support/BehaviourTestNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace behaviourtest;

// A point through the Transform's steps one by one: −centre, −scale orientation, scale,
// scale orientation, rotation, centre, translation.
ZptVec3f stepByStep(ZptVec3f p, ZptVec3f t, ZptRotation r, ZptVec3f s, ZptRotation so, ZptVec3f c) {
  // Each turn goes through a matrix that holds a single rotation, so the expected point never
  // depends on how the Transform combines its fields.
  auto turn = [](ZptRotation rot, ZptVec3f v) { return ZptMatrix().setRotate(rot).multVecMatrix(v); };
  // Keeping the first three values and negating the fourth gives the opposite turn, which undoes
  // so.
  ZptRotation const back(so.getValue()[0], so.getValue()[1], so.getValue()[2], -so.getValue()[3]);
  p = p - c;
  p = turn(back, p);
  p = ZptVec3f(p[0] * s[0], p[1] * s[1], p[2] * s[2]);
  p = turn(so, p);
  p = turn(r, p);
  // The centre comes back only after scale and rotation, so a point at the centre is moved by the
  // translation alone. In the second case (1, 0, 0) turns about y to (0, 0, -1) and ends at (1, 2,
  // 2).
  return p + c + t;
}

class Transforms : public ::testing::Test {
protected:
  // The offset is along z alone, so it adds nothing to the x translation that a test reads from a
  // render matrix.
  Transforms() { fixture.renderer->getCamera()->setPosition(ZptVec3f(0, 0, 10)); }

  // Stores fields and children without events and initializes last, so the node starts out with
  // these values. The result holds its own reference to the node.
  NodeRef make(ZpVProto* proto, std::initializer_list<std::pair<char const*, char const*>> fields,
               std::initializer_list<ZpNode*> children) {
    NodeRef node(build(proto));
    for (auto const& [name, text] : fields) give(node.get(), name, text);
    giveChildren(node.get(), children);
    node.get()->initialize(nullptr);
    return node;
  }
  void frame(ZpNode* root) { drawFrame(fixture.renderer.get(), root); }

  // Must stay ahead of probes, which keeps this address; members are destroyed in reverse order,
  // so the log outlives its writers.
  std::vector<std::string> log;
  Probes probes{&log};
  ProtoPtr groupProto = protoOf<ZpGroup>("Group");
  ProtoPtr transformProto = protoOf<ZpTransform>("Transform");
  ProtoPtr transform2DProto = protoOf<ZpTransform2D>("Transform2D");
  viewtest::RendererFixture fixture;
};

TEST_F(Transforms, TheMatrixAppliesScaleAboutTheCentreInItsOrientationThenRotationAndTranslation) {
  struct Case {
    char const *t, *r, *s, *so, *c;
  };
  // From plain to combined: all defaults, then rotation with translation, then an uneven scale in
  // a turned frame about a centre, then every field at once. An uneven scale is needed for
  // scaleOrientation to have an effect.
  Case const cases[] = {
      {"0 0 0", "0 0 1 0", "1 1 1", "0 0 1 0", "0 0 0"},
      {"1 2 3", "0 1 0 1.5708", "1 1 1", "0 0 1 0", "0 0 0"},
      {"0 0 0", "0 0 1 0", "2 3 4", "0 0 1 0.7", "1 1 0"},
      {"-1 0 2", "1 1 0 0.5", "0.5 2 1", "0 1 0 0.3", "2 -1 1"},
  };
  ZptVec3f const points[] = {{0, 0, 0}, {1, 0, 0}, {0, -2, 3}, {4, 5, -6}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.t) + " | " + c.r + " | " + c.s + " | " + c.so + " | " + c.c);
    NodeRef node = make(transformProto.get(),
                        {{"translation", c.t}, {"rotation", c.r}, {"scale", c.s}, {"scaleOrientation", c.so},
                         {"center", c.c}},
                        {});
    auto* transform = node.as<ZpTransform>();
    ZpNodeData* data = node.get()->getNodeData();
    // Values are read back from the fields, so both sides of the comparison start from the same
    // stored floats.
    auto value3 = [&](char const* f) {
      return static_cast<SField<ZptVec3f>*>(data->getField(fieldIndex(node.get(), f)))->getLocalValue();
    };
    auto rotation = [&](char const* f) {
      return static_cast<SField<ZptRotation>*>(data->getField(fieldIndex(node.get(), f)))->getLocalValue();
    };
    for (ZptVec3f const& p : points) {
      ZptVec3f const expected = stepByStep(p, value3("translation"), rotation("rotation"), value3("scale"),
                                           rotation("scaleOrientation"), value3("center"));
      EXPECT_TRUE(transform->getMatrix().multVecMatrix(p).equals(expected, 1e-5f));
    }
  }
}

TEST_F(Transforms, IllegalScalesWarnAtEachRebuildAndOnlyAZeroScaleHides) {
  struct Case {
    char const* scale;
    char const* warning;
    bool drawn;
    // False for a drawn case means that no pick is tried, not that one must miss.
    bool picked;
    float xScale, yScale;
  };
  // A flat box is the pick manager's own case: the picks asserted here go through boxes
  // with depth.
  Case const cases[] = {
      {"1 1 1", nullptr, true, true, 1, 1},
      {"0 0 0", "Transform with illegal scale factor (0.000000, 0.000000, 0.000000) encountered.", false, false, 0,
       0},
      {"1 0 1", "Transform with illegal scale factor (1.000000, 0.000000, 1.000000) encountered.", true, false, 1, 0},
      {"-1 1 1", "Transform with illegal scale factor (-1.000000, 1.000000, 1.000000) encountered.", true, true, -1,
       1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.scale);
    // A new capture for each case starts the warning counts at zero; the event log belongs to the
    // fixture and has to be cleared by hand.
    timetest::LogLines lines;
    log.clear();
    Probe* child = probes.make("child");
    child->box.setBounds({-1, -1, -1}, {1, 1, 1});
    NodeRef node = make(transformProto.get(), {{"scale", c.scale}}, {child});
    frame(node.get());
    // The second frame must draw the child again without another warning, since nothing has
    // changed since the first.
    frame(node.get());
    ZpPickManager picks;
    // Skips only the flat scale 1 0 1. The hidden 0 0 0 case is picked as well, and its log must
    // still be empty afterwards.
    if (c.picked || !c.drawn) {
      picks.initializePick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, -10), nullptr);
      node.get()->pick(&picks);
      picks.finalizePick();
    }
    if (c.drawn) {
      // No prerender entries are expected: the probe's kidType stays 0, so the pre-render pass has
      // no reason to visit it.
      EXPECT_EQ(log, c.picked ? (std::vector<std::string>{"child.render", "child.render", "child.pick"})
                              : (std::vector<std::string>{"child.render", "child.render"}));
      ASSERT_FALSE(child->renderMatrices.empty());
      EXPECT_FLOAT_EQ(child->renderMatrices[0].at(0, 0), c.xScale);
      EXPECT_FLOAT_EQ(child->renderMatrices[0].at(1, 1), c.yScale);
    } else {
      EXPECT_TRUE(log.empty());
    }
    if (c.warning != nullptr) {
      EXPECT_EQ(lines.count(c.warning), 1);
      // Every event rebuilds once more, and warns once more.
      sendEvent(node.get(), "scale", c.scale);
      // The event repeats the old value, so the event itself forces the rebuild, not a difference
      // in scale. The count goes from 1 to 2 here and the next frame leaves it there.
      frame(node.get());
      frame(node.get());
      EXPECT_EQ(lines.count(c.warning), 2);
    } else {
      EXPECT_EQ(lines.count("illegal scale factor"), 0);
    }
  }
}

TEST_F(Transforms, ATranslationEventRebuildsOnceAndRefreshesBoxesUpToTheRoot) {
  timetest::LogLines lines;
  Probe* child = probes.make("child");
  child->box.setBounds({-1, -1, -1}, {1, 1, 1});
  // The flattening scale warns at each rebuild, which counts them.
  NodeRef moved = make(transformProto.get(), {{"scale", "1 0 1"}}, {child});
  NodeRef middle = make(groupProto.get(), {}, {moved.get()});
  NodeRef root = make(groupProto.get(), {}, {middle.get()});
  frame(root.get());
  // The scale leaves x alone, so the child's own limit of 1 reaches the root.
  EXPECT_NEAR(root.get()->getBBox().getMax()[0], 1.0f, 1e-6f);
  sendEvent(moved.get(), "translation", "3 0 0");
  // Asked before the next frame: the box must be fresh through both groups as soon as the event is
  // sent, 1 + 3 = 4.
  EXPECT_NEAR(root.get()->getBBox().getMax()[0], 4.0f, 1e-6f);
  frame(root.get());
  frame(root.get());
  // One rebuild from the start and one from the event; the box query and the two later frames
  // share the second.
  EXPECT_EQ(lines.count("illegal scale factor"), 2);
  ASSERT_EQ(child->renderMatrices.size(), 3u);
  // Row 3 of the matrix holds the translation, so column 0 is x.
  EXPECT_FLOAT_EQ(child->renderMatrices.back().at(3, 0), 3.0f);
}

// Reads the renderer's transform-changed flag while it is pre-rendered.
class FlagProbe : public Probe {
public:
  using Probe::Probe;
  // The flag has to be read during the traversal, because it is back at 0 once the pass is over.
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override {
    Probe::preRenderTraverse(renderer, kinds);
    seen.push_back(renderer->transformChanged);
  }
  std::vector<int32_t> seen;
};

TEST_F(Transforms, TheFirstPreRenderAfterAChangeMarksTheSubtreeChanged) {
  // Probes::make creates plain probes only, so this one takes and releases its reference by hand.
  auto* watcher = new FlagProbe("watcher", &log);
  watcher->ref();
  // Kind 1 is among the bits of 0xAF, so the pass visits this leaf. It is set before the groups
  // take the node as a child.
  watcher->kidType = 1;
  {
    NodeRef watched = make(transformProto.get(), {}, {watcher});
    NodeRef root = make(groupProto.get(), {}, {watched.get()});
    ZpRenderer* renderer = fixture.renderer.get();
    for (int i = 0; i < 2; ++i) renderer->preRenderScene(root.get(), 0xAF);
    sendEvent(watched.get(), "rotation", "0 1 0 1");
    for (int i = 0; i < 2; ++i) renderer->preRenderScene(root.get(), 0xAF);
    // One entry per pass: 1 for the newly built node, 0 when nothing changed, 1 after the rotation
    // event, then 0 again.
    EXPECT_EQ(watcher->seen, (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(renderer->transformChanged, 0);
  }
  watcher->unref();
}

TEST_F(Transforms, Transform2DTurnsItsChildrenAboutTheCentreAndPicksFindThemThere) {
  Probe* child = probes.make("child");
  // A small box around (2, 0, 0), one unit to the right of the centre used below. A quarter turn
  // takes that offset (1, 0) to (0, 1), so the box lands around (1, 1).
  child->box.setBounds({1.9f, -0.1f, -0.1f}, {2.1f, 0.1f, 0.1f});
  NodeRef node = make(transform2DProto.get(), {{"rotationAngle", "1.5708"}, {"center", "1 0"}}, {child});
  auto* transform = node.as<ZpTransform2D>();
  // Drawn flat: the turned point, and nothing left of z.
  EXPECT_TRUE(transform->getMatrix().multVecMatrix(ZptVec3f(2, 0, 5)).equals(ZptVec3f(1, 1, 0), 1e-4f));
  EXPECT_NEAR(node.get()->getBBox().getCenter()[0], 1.0f, 1e-4f);
  EXPECT_NEAR(node.get()->getBBox().getCenter()[1], 1.0f, 1e-4f);

  ZpPickManager picks;
  picks.initializePick(ZptVec3f(1, 1, 10), ZptVec3f(1, 1, -10), nullptr);
  node.get()->pick(&picks);
  picks.finalizePick();
  // Guards the index below. The origin expected there keeps z = 10, although the drawing matrix
  // flattens z to 0.
  ASSERT_EQ(child->pickOrigins.size(), 1u);
  // The ray reaches the child in its own coordinates, where it was before the turn.
  EXPECT_TRUE(child->pickOrigins[0].equals(ZptVec3f(2, 0, 10), 1e-3f));

  // A pick elsewhere misses the turned box.
  picks.initializePick(ZptVec3f(2, 0, 10), ZptVec3f(2, 0, -10), nullptr);
  node.get()->pick(&picks);
  picks.finalizePick();
  // This ray passes through the child's unturned box, so a count still at 1 shows that the turned
  // box decides.
  EXPECT_EQ(child->pickOrigins.size(), 1u);
}

}  // namespace
