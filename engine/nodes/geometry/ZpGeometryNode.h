#pragma once

#include <cstdint>

#include "ZpBox3f.h"
#include "ZpDrawBudget.h"
#include "ZpNodeClass.h"

class KelFactory;
class ZpAppearance;
class ZpCollisionManager;
class ZpPickManager;
class ZpRenderer;

// Base of every node that may stand in a Shape's geometry field. The Shape sees a
// geometry only through this contract: a word of what must be rebuilt, a cached local
// box, a count of the parents through which the node is active, the render view its
// render objects were made for, and the build, draw, pick, collide and cull operations.
//
// Change bits, shared with the property nodes' notifications and the Shape's word.
class ZpGeometryNode : public ZpNodeClass<ZpGeometryNode, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0001, 0x4745, 0x80, 0x00, 0x5a, 0x70, 0x47, 0x65, 0x6f, 0x6d};

  static constexpr uint32_t kColors = 0x008;
  static constexpr uint32_t kCoordinates = 0x010;  // also drops the cached box
  static constexpr uint32_t kTexCoords = 0x020;
  static constexpr uint32_t kNormals = 0x040;  // also what any field event sends
  static constexpr uint32_t kCoordIndex = 0x080;  // also drops the cached box
  static constexpr uint32_t kColorIndex = 0x100;
  static constexpr uint32_t kNormalIndex = 0x200;
  static constexpr uint32_t kTexCoordIndex = 0x400;
  static constexpr uint32_t kLeftScene = 0x800;  // compare the render view before the next draw
  static constexpr uint32_t kRebuild = 0x7f8;
  static constexpr uint32_t kBoxBits = 0x090;

  ZpGeometryNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  // Collects new bits and passes a notification up only when it adds one, so a burst
  // of changes climbs once; box bits drop the cached box every time.
  void nodeChanged(uint32_t bits, ZpNode* source) override;
  // Any field event: 0x040 to the node itself (so it reaches its change word), a redraw.
  uint32_t eventInChanged(short index) override;
  // The cached box, computed by extendBBox on first use.
  ZpBox3f const& getBBox() override;
  // Counts active parents; leaving the last one sends 0x800.
  void activateTraverse(uint32_t entering) override;
  // Builds first, then adds the node's bounds (nothing when the build made nothing).
  void extendBBox(ZpBox3f& box) override = 0;
  void destroyKelCaches() override = 0;

  virtual void invalidateBBox();
  // (Re)builds the render objects when the change word asks for it.
  virtual void buildGeometry() = 0;
  virtual void renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) = 0;
  virtual void pickGeometry(ZpPickManager* manager) = 0;
  // Non-zero on a hit.
  virtual int32_t collideGeometry(ZpCollisionManager* manager) = 0;
  // Non-zero when the box lies wholly outside the view; the renderer's mask is kept.
  virtual uint32_t isCulled(ZpRenderer* renderer);

  uint32_t getChangeWord() const { return changeWord_; }
  int32_t getActiveParentCount() const { return activeParents_; }
  // The number of the render view the render objects were built for; 0 for none.
  uint32_t getViewSerial() const { return viewSerial_; }

protected:
  void setChangeWord(uint32_t word) { changeWord_ = word; }
  void setViewSerial(uint32_t serial) { viewSerial_ = serial; }
  // The renderer of the node's scene; null while the scene has no view.
  ZpRenderer* getSceneRenderer() const;
  // Its render-object factory; null without renderer or loaded back-end.
  KelFactory* getSceneFactory() const;
  // A build that found no renderer: the bits stay asked for and the box stays unknown,
  // so the next draw (or box request) builds again. Nothing is logged.
  void deferBuild(uint32_t bits);
  // The bound on the vertices one geometry node may make (HALVORN_GEOMETRY_LIMIT): false,
  // with one warning for the node naming type and count, when vertices exceed it. Then
  // the world's (ZpDrawBudget): the node's vertices are held against it from here until
  // its next build asks again or the node goes; false, told with the world's others,
  // when they do not fit. The node then draws nothing.
  bool withinVertexLimit(char const* type, int64_t vertices);
  // Gives the node's vertices back to the world: a build that leaves nothing drawn.
  void releaseVertices() { vertexClaim_.giveBack(); }
  static constexpr int64_t kDefaultVertexLimit = 4000000;

private:
  uint32_t changeWord_ = kRebuild;
  ZpBox3f box_;
  bool boxValid_ = false;
  bool buildDeferred_ = false;
  bool limitWarned_ = false;
  ZpDrawBudget::Claim vertexClaim_;
  int32_t activeParents_ = 0;
  uint32_t viewSerial_ = 0;
};
