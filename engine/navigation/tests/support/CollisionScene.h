#pragma once

#include <memory>
#include <string>

#include "ExternProtoScene.h"
#include "RendererTestSupport.h"
#include "TestKelManager.h"
#include "ZpCollisionManager.h"
#include "ZpRenderer.h"
#include "ZptLibrary.h"

class ZpNode;

namespace navigationtest {

// A running scene whose view draws through a renderer on the back-end that draws nothing
// but collides as every back-end does, with a world of tests/worlds/good loaded under one
// Group, the root of the collision steps. The back-end is loaded by name, as the player
// loads it: each back-end keeps its own factory, whichever others the process loads.
class CollisionScene : public urntest::ExternProtoScene {
protected:
  void SetUp() override;
  void TearDown() override;

  // The world file under tests/worlds/good, built, initialised and drawn once.
  void load(char const* name);
  // VRML text in place of a file.
  void loadText(std::string const& vrml);
  // One collision step on the transaction thread: the eye from `from` toward `to` at
  // time; answers the allowed position.
  ZptVec3f step(ZptVec3f const& from, ZptVec3f const& to, double time, bool collide = true);
  ZpCollisionManager* collision() const;
  // Child i of a grouping node (of the world's root when node is null).
  ZpNode* child(ZpNode* node, int i) const;
  // The collideTime a Collision node holds.
  static double collideTime(ZpNode* collision);

  viewtest::TestTarget target;
  // Outlives everything its factory made.
  std::unique_ptr<ZptLibrary> noRender;
  std::unique_ptr<viewtest::TestKelManager> kelManager;
  std::unique_ptr<ZpRenderer> renderer;
  ZpNode* world = nullptr;
};

}  // namespace navigationtest
