/*
 * Builds a world under one Group, draws it once without output and then moves an eye through it,
 * one collision step at a time. SetUp stacks the kel manager, the renderer and the scene's view on
 * a factory taken from a loaded library. A world has to be loaded before step is called, since the
 * collision manager walks it from that root.
 */
#include "CollisionScene.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "KelFactory.h"
#include "MFNode.h"
#include "RendererView.h"
#include "SField.h"
#include "ZpFieldClassOf.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"

namespace navigationtest {

void CollisionScene::SetUp() {
  ExternProtoScene::SetUp();
  target.setRect({0, 0, 200, 100, 0, 0, 0, 0});
  noRender.reset(ZptLibrary::open("kel11_norender"));
  ASSERT_NE(noRender, nullptr);
  auto* const factory = static_cast<KelFactory*>(noRender->symbol("StaticKelFactory"));
  ASSERT_NE(factory, nullptr);
  kelManager = std::make_unique<viewtest::TestKelManager>(factory);
  renderer = std::make_unique<ZpRenderer>(&target, 0, nullptr, kelManager.get(), nullptr);
  ASSERT_NE(renderer->getView(), nullptr);
  renderer->setViewport(0, 0, 200, 100);
  scene->attachView(new viewtest::RendererView(renderer.get()));
}

void CollisionScene::TearDown() {
  // The view borrows the renderer, so it is detached while the renderer still exists. The library
  // goes last because the factory's code lives in it. The null checks cover a SetUp that stopped
  // early.
  if (scene != nullptr) releaseNodes();
  if (scene != nullptr) scene->attachView(nullptr);
  ExternProtoScene::TearDown();
  renderer.reset();
  kelManager.reset();
  noRender.reset();
}

void CollisionScene::load(char const* name) {
  std::ifstream file(std::string(HALVORN_TEST_WORLDS_DIR) + "/good/" + name);
  std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty()) << name;
  loadText(text);
}

void CollisionScene::loadText(std::string const& vrml) {
  // The line break after the text keeps a comment on its last line from swallowing the closing
  // brackets.
  std::vector<ZpNode*> const nodes = build("Group { children [\n" + vrml + "\n] }");
  ASSERT_EQ(nodes.size(), 1u);
  world = nodes[0];
  onWorker([&] {
    world->initializeTraverse(manager);
    renderer->beginFrame();
    renderer->renderScene(world, nullptr, nullptr, nullptr);
    renderer->endFrame();
  });
}

ZpCollisionManager* CollisionScene::collision() const { return manager->getCollisionManager(); }

ZptVec3f CollisionScene::step(ZptVec3f const& from, ZptVec3f const& to, double time, bool collide) {
  ZptVec3f allowed;
  onWorker([&] {
    ZpCollisionManager* const c = collision();
    c->setBaseMatrix(ZptMatrix());
    // Start and intermediate pose are both set to from, so nothing of an earlier step carries
    // over.
    c->setStartPose({from, {}});
    c->setIntermediatePose({from, {}});
    c->setDesiredPose({to, {}});
    c->setCollide(collide);
    c->computeAllowedMotion(world, VbTime(time));
    allowed = c->getAllowedPose().position;
  });
  return allowed;
}

ZpNode* CollisionScene::child(ZpNode* node, int i) const {
  ZpNodeData* const data = (node != nullptr ? node : world)->getNodeData();
  // An index of 0xFFFF means the node has no such field; the answer is then null, as it is for i
  // past the last child.
  unsigned short const index = data->getFieldIndex(VbString("children"), 0, 0);
  auto* const children = index != 0xFFFF ? static_cast<MFNode*>(data->getField(index)) : nullptr;
  return children != nullptr && i < children->getNum() ? children->get1LocalValue(i) : nullptr;
}

double CollisionScene::collideTime(ZpNode* collision) {
  ZpNodeData* const data = collision->getNodeData();
  unsigned short const index = data->getFieldIndex(VbString("collideTime"), 0, 0);
  using Time = ZpFieldClassOf<ZpField::SFTime>::type;
  return static_cast<Time*>(data->getField(index))->getLocalValue().getValue();
}

}  // namespace navigationtest
