/*
 * Checks how a shape node draws, picks, collides and activates its geometry, and how it treats its
 * appearance. The fixture's test quad counts its builds and records its activations, while the
 * back-end log shows the order of render calls. Fields are replaced either by one event at a time
 * or by several writes inside one onWorker call, which form a single cascade; the shape's switch
 * to the new node while active comes only after that cascade. Node calls go through onWorker, and
 * settle() comes before results that depend on a finished cascade.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "BuiltinUrn.h"
#include "support/GeometryScene.h"
#include "ZpAppearance.h"
#include "RecordingCollisionManager.h"
#include "ZpCollisionManager.h"
#include "ZpMaterial.h"
#include "ZpPickManager.h"
#include "ZpShape.h"

namespace {

using namespace geometrytest;

using Shape = GeometryScene;

// Compares whole entries, so the object's number counts too: "material2.setLighting(1)" is not
// found by asking for "material.setLighting(1)".
bool contains(std::vector<std::string> const& log, std::string const& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST_F(Shape, WithoutGeometryItDrawsBoundsPicksAndCollidesNothing) {
  ZpNode* shape = world("Shape { appearance Appearance { material Material { } } }")[0];
  draw(shape);
  std::vector<std::string> log = take();
  EXPECT_FALSE(contains(log, "view.setMaterial(object)"));
  EXPECT_TRUE(take("faceset").empty());
  nodetest::RecordingCollisionManager collisions;
  int collided = 0;
  // Reports a hit for every box it is asked about, so the bounds test cannot be what keeps a face
  // set from being reached.
  collisions.avatarHits = [](ZpBox3f const&) { return 1u; };
  collisions.faceSetHits = [&](KelFaceSet*) { return ++collided; };
  onWorker([&] {
    EXPECT_TRUE(shape->getBBox().isEmpty());
    ZpBox3f box;
    shape->extendBBox(box);
    shape->extendColBox(box);
    EXPECT_TRUE(box.isEmpty());
    ZpPickManager picks;
    // The ray runs along the z axis through the origin, where a test quad would lie, so the
    // missing hit comes from the missing geometry.
    picks.initializePick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, -10), renderer);
    shape->pick(&picks);
    EXPECT_EQ(picks.getHitNode(), nullptr);
    picks.finalizePick();
    shape->collide(&collisions);
  });
  EXPECT_EQ(collided, 0);
}

TEST_F(Shape, ItCollidesOnlyWhileTheSwitchIsOnAndBuildsFirst) {
  ZpNode* shape = world("Shape { geometry TestQuad { } }")[0];
  TestQuad* quad = as<TestQuad>(child(shape, "geometry"));
  nodetest::RecordingCollisionManager collisions;
  std::vector<KelFaceSet*> collided;
  collisions.avatarHits = [](ZpBox3f const&) { return 1u; };
  collisions.faceSetHits = [&](KelFaceSet* faceSet) {
    collided.push_back(faceSet);
    return 1;
  };
  collisions.collisionSwitch = 0;
  onWorker([&] { shape->collide(&collisions); });
  EXPECT_TRUE(collided.empty());
  EXPECT_EQ(quad->getFaceSet(), nullptr) << "nothing built for a collision that does not happen";
  // No draw has happened, so the face set checked below must have been built by collide itself,
  // and it must be the very one handed to the collision manager.
  collisions.collisionSwitch = 1;
  onWorker([&] { shape->collide(&collisions); });
  ASSERT_NE(quad->getFaceSet(), nullptr);
  EXPECT_EQ(collided, std::vector<KelFaceSet*>{quad->getFaceSet()});
}

TEST_F(Shape, AMaterialAsAppearanceIsLoggedAndDrawsWithTheDefaultMaterial) {
  urntest::LogCapture log;
  ZpNode* shape = world("Shape { appearance Material { diffuseColor 1 0 0 } geometry TestQuad { } }")[0];
  EXPECT_EQ(urntest::countOf(log.text(), "[error 0xc0000550] Shape has an invalid appearance node"), 1u);
  draw(shape);
  std::vector<std::string> drawn = take();
  EXPECT_TRUE(contains(drawn, "view.setMaterial(null)"));
  EXPECT_TRUE(contains(drawn, "faceset.render(view)"));
  // The rejected node must not reach the back-end as a material. The call "view.setMaterial(null)"
  // begins with "view" and so does not count against this.
  EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(), [](std::string const& e) { return e.rfind("material", 0) == 0; }));
}

TEST_F(Shape, AGeometryTypeWithoutClassIsLeftOutQuietly) {
  // ScalarCurveInterpolator stands for a built-in type this build has no class for; Nothing for a
  // type whose definition cannot be had (reported where it is resolved).
  urntest::LogCapture log;
  ZpNode* shape = world("EXTERNPROTO Nothing [ ] \"" + std::string(kBuiltinUrnPrefix) +
                        "#ZpNothing\"\n"
                        "Shape { geometry ScalarCurveInterpolator { } }\nShape { geometry Nothing { } }\n"
                        "Shape { geometry Appearance { } }")[0];
  std::string const text = log.text();
  // Three shapes load, but only the one with an Appearance as geometry may log this error; the
  // type without a class and the unresolved prototype stay silent here.
  EXPECT_EQ(urntest::countOf(text, "Shape has an invalid geometry node"), 1u) << text;
  EXPECT_EQ(as<ZpShape>(shape)->getGeometry(), nullptr);
}

// Sorted transparency, the Material's transparency and a texture with binary alpha decide
// whether the shape waits for the pass after the opaque scene.
struct Deferral {
  bool sorted;
  // Pasted into the scene text as it stands, which is why it is a string and not a number.
  char const* transparency;
  bool binaryAlphaTexture;
  bool deferred;
};

class ShapeDeferral : public GeometryScene, public ::testing::WithParamInterface<Deferral> {};

TEST_P(ShapeDeferral, TransparentShapesWaitForTheirPassOnlyWhenSorted) {
  Deferral const& c = GetParam();
  std::string const texture = c.binaryAlphaTexture ? "texture TestTexture { }" : "";
  ZpNode* shape = world("Shape { appearance Appearance { material Material { transparency " +
                        std::string(c.transparency) + " } " + texture + " } geometry TestQuad { } }")[0];
  if (c.binaryAlphaTexture) {
    auto* image = as<TestTexture>(child(child(shape, "appearance"), "texture"));
    onWorker([&] {
      image->binaryAlpha = 1;
      image->giveTexture(renderer, 4);
    });
  }
  // Switches the sorting of transparent shapes on or off for this draw. The flags belong to the
  // renderer and not to the shape, so they are put back to 0 at the end.
  renderer->flags = c.sorted ? ZpRenderer::kDeferTransparent : 0;
  draw(shape);
  std::vector<std::string> log = take();
  auto const pass = std::find(log.begin(), log.end(), "view.setTransparencyPass(1)");
  auto const drawn = std::find(log.begin(), log.end(), "faceset.render(view)");
  ASSERT_NE(drawn, log.end());
  EXPECT_EQ(std::count(log.begin(), log.end(), "faceset.render(view)"), 1);
  // The shape counts as deferred only if the transparency pass was switched on before its face set
  // was rendered; a switch that comes later or not at all gives false. In both cases the shape is
  // rendered exactly once.
  EXPECT_EQ(pass != log.end() && pass < drawn, c.deferred);
  renderer->flags = 0;
}

// All eight combinations of the three inputs. Only sorting on, transparency 0.5 and no
// binary-alpha texture expects a deferral; with such a texture the shape is drawn in the opaque
// pass even at 0.5.
INSTANTIATE_TEST_SUITE_P(Table, ShapeDeferral,
                         ::testing::Values(Deferral{false, "0", false, false}, Deferral{false, "0.5", false, false},
                                           Deferral{false, "0", true, false}, Deferral{false, "0.5", true, false},
                                           Deferral{true, "0", false, false}, Deferral{true, "0.5", false, true},
                                           Deferral{true, "0", true, false}, Deferral{true, "0.5", true, false}));

TEST_F(Shape, TwoReplacementsInOneCascadeSwitchFromTheFirstNodeToTheLast) {
  std::vector<ZpNode*> nodes = world("Shape { geometry TestQuad { } }\nTestQuad { }\nTestQuad { }");
  ZpNode* shape = nodes[0];
  TestQuad* first = as<TestQuad>(child(shape, "geometry"));
  auto* middle = as<TestQuad>(nodes[1]);
  auto* last = as<TestQuad>(nodes[2]);
  first->ref();  // read after the shape let it go
  onWorker([&] { shape->activateTraverse(1); });
  onWorker([&] {
    // One cascade: the switch waits for its end.
    ZpNodeData* data = shape->getNodeData();
    auto const index = static_cast<short>(data->getFieldIndex(VbString("geometry"), 0, 0));
    // Each replacement is announced to the shape before the field is written and reported to it
    // afterwards. Both happen in one call on the worker, so the cascade does not end between them.
    for (ZpNode* next : {static_cast<ZpNode*>(middle), static_cast<ZpNode*>(last)}) {
      shape->eventInAboutToChange(index);
      auto* field = static_cast<SFNode*>(data->getField(static_cast<unsigned short>(index)));
      field->setLocalValue(next, shape);
      field->tellContainer(data, index);
    }
    // The first quad is still the active one although the field has been written twice.
    EXPECT_EQ(first->getActiveParentCount(), 1);
  });
  settle();
  // 1 records an activation and 0 a deactivation. The first quad left once, the middle one was
  // never activated, and the last one came in once.
  EXPECT_EQ(first->activations, (std::vector<uint32_t>{1, 0}));
  EXPECT_TRUE(middle->activations.empty());
  EXPECT_EQ(last->activations, std::vector<uint32_t>{1});
  EXPECT_EQ(as<ZpShape>(shape)->getGeometry(), last);
  draw(shape);
  EXPECT_EQ(last->builds, 1);
  // Leaving deactivates the node now in place.
  onWorker([&] { shape->activateTraverse(0); });
  EXPECT_EQ(last->activations, (std::vector<uint32_t>{1, 0}));
  // Still the two entries from before: leaving the scene must not deactivate the first quad again.
  EXPECT_EQ(first->activations.size(), 2u);
  // Gives back the reference taken above, on the worker like the other calls on the node.
  onWorker([&] { first->unref(); });
}

TEST_F(Shape, AReplacementWhileInactiveIsWhatTheNextActivationReaches) {
  std::vector<ZpNode*> nodes = world("Shape { geometry TestQuad { } }\nTestQuad { }");
  ZpNode* shape = nodes[0];
  TestQuad* before = as<TestQuad>(child(shape, "geometry"));
  auto* after = as<TestQuad>(nodes[1]);
  before->ref();  // read after the shape let it go
  sendNode(shape, "geometry", after);
  EXPECT_EQ(as<ZpShape>(shape)->getGeometry(), after) << "taken at once while inactive";
  onWorker([&] { shape->activateTraverse(1); });
  EXPECT_TRUE(before->activations.empty());
  EXPECT_EQ(after->activations, std::vector<uint32_t>{1});
  // Deactivated before its switch: the node held before goes, and the switch after the
  // cascade activates nothing.
  std::vector<ZpNode*> more = world("TestQuad { }");
  auto* third = as<TestQuad>(more[0]);
  onWorker([&] {
    ZpNodeData* data = shape->getNodeData();
    auto const index = static_cast<short>(data->getFieldIndex(VbString("geometry"), 0, 0));
    shape->eventInAboutToChange(index);
    auto* field = static_cast<SFNode*>(data->getField(static_cast<unsigned short>(index)));
    field->setLocalValue(third, shape);
    field->tellContainer(data, index);
    // Comes in the same cascade as the replacement, before the switch has taken place, so it is
    // the quad held until now that gets the deactivation.
    shape->activateTraverse(0);
  });
  settle();
  EXPECT_EQ(after->activations, (std::vector<uint32_t>{1, 0}));
  EXPECT_TRUE(third->activations.empty());
  // The replacement itself was not lost: the third quad is in place and this activation is its
  // first, while the earlier two quads see nothing more.
  onWorker([&] { shape->activateTraverse(1); });
  EXPECT_EQ(third->activations, std::vector<uint32_t>{1});
  EXPECT_EQ(after->activations.size(), 2u);
  EXPECT_TRUE(before->activations.empty());
  onWorker([&] { before->unref(); });
}

TEST_F(Shape, AfterLeavingTheSceneADrawInAnotherViewRebuilds) {
  ZpNode* shape = world("Shape { appearance Appearance { material Material { } } geometry TestQuad { } }")[0];
  TestQuad* quad = as<TestQuad>(child(shape, "geometry"));
  onWorker([&] { shape->activateTraverse(1); });
  draw(shape);
  onWorker([&] {
    shape->activateTraverse(0);
    shape->activateTraverse(1);
  });
  take();
  draw(shape);
  // Leaving and entering again is not enough to drop the render objects, so the quad still counts
  // one build and no second material exists.
  EXPECT_EQ(quad->builds, 1) << "the same view keeps what was built";
  EXPECT_TRUE(take("material2").empty());
  onWorker([&] {
    shape->activateTraverse(0);
    shape->activateTraverse(1);
  });
  replaceBackEnd();
  // Cleared after the back-end was replaced, so the "destroyed" entries found below come from the
  // draw: it finds objects of the old view, drops them and builds new ones.
  take();
  draw(shape);
  EXPECT_EQ(quad->builds, 2);
  std::vector<std::string> log = take();
  EXPECT_TRUE(contains(log, "material.destroyed"));
  EXPECT_TRUE(contains(log, "material2.setLighting(1)"));
  EXPECT_TRUE(contains(log, "faceset.destroyed"));
  EXPECT_TRUE(contains(log, "faceset2.render(view)"));
}

TEST_F(Shape, PrototypeInstancesStandForTheirFirstNode) {
  ZpNode* shape = world(
      "PROTO Square [ exposedField SFFloat side 2 ] { TestQuad { size IS side } }\n"
      "PROTO Paint [ exposedField SFColor colour 1 0 0 ] { Material { diffuseColor IS colour } }\n"
      "PROTO Look [ exposedField SFNode paint NULL ] { Appearance { material IS paint } }\n"
      "Shape { appearance Look { paint Paint { } } geometry Square { } }")[0];
  ZpShape* node = as<ZpShape>(shape);
  ASSERT_NE(node->getGeometry(), nullptr);
  ASSERT_NE(node->getAppearance(), nullptr);
  draw(shape);
  std::vector<std::string> log = take();
  EXPECT_TRUE(contains(log, "material.setDiffuseColor(1 0 0)"));
  // Side 2 puts the corners at -1 and 1; side 4, sent below, puts them at -2 and 2.
  EXPECT_TRUE(contains(log, "coordinates.setData(4: -1 -1 0 1 -1 0 1 1 0 -1 1 0)"));
  // Sent to the instances' own fields. The values must pass through the IS links to the Material
  // and the TestQuad inside, the colour through Look's paint field as well.
  send(child(child(shape, "appearance"), "paint"), "colour", "0 1 0");
  send(child(shape, "geometry"), "side", "4");
  draw(shape);
  log = take();
  EXPECT_TRUE(contains(log, "material.setDiffuseColor(0 1 0)"));
  // The new size arrives in a second coordinates object, whereas the new colour is set on the
  // material that already exists.
  EXPECT_TRUE(contains(log, "coordinates2.setData(4: -2 -2 0 2 -2 0 2 2 0 -2 2 0)"));
}

}  // namespace
