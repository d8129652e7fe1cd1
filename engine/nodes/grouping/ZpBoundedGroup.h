#pragma once

#include <cstdint>

#include "ZpBox3f.h"
#include "ZpChildrenNode.h"
#include "ZptVec3f.h"

// A grouping node with a bounding box and a collision box, given by the author (every
// component of bboxSize above 0) or computed from the children, used to skip whole
// subtrees while drawing, picking and colliding. Boxes are rebuilt lazily after a change
// below; a given box never changes.
class ZpBoundedGroup : public ZpNodeClass<ZpBoundedGroup, ZpChildrenNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x02};
  // A given box is made this much larger than half the author's size on each side.
  static constexpr float kGivenBoxFactor = 0.50001f;

  using ZpNodeClass::ZpNodeClass;

  virtual void invalidateBoxes();
  virtual ZptVec3f const& bboxCenter() { return center_; }
  virtual ZptVec3f const& bboxSize() { return size_; }

  void initialize(ZpSceneManager* sceneManager) override;
  void extendBBox(ZpBox3f& box) override;
  ZpBox3f const& getBBox() override;
  void extendColBox(ZpBox3f& box) override;
  ZpBox3f const& getColBox() override;
  void pick(ZpPickManager* manager) override;
  void collide(ZpCollisionManager* manager) override;
  ZpNode* const* getChildren(int32_t& count) override;
  void nodeChanged(uint32_t change, ZpNode* node) override;

  bool hasGivenBox() const { return fixedBox_; }

protected:
  // The render culling test: true when the box lies wholly outside the view (draw
  // nothing). Otherwise the renderer's cull mask is narrowed for the subtree and its
  // earlier value is left in savedMask for the caller to put back.
  bool isCulled(ZpRenderer* renderer, uint32_t& savedMask);
  // The box in this node's own coordinates, from the given size or the children.
  void computeLocalBox(ZpBox3f& box, bool collision);
  // Brings the cached box up to date; subclasses that keep boxes in their parent's
  // coordinates override it.
  virtual void updateBox(bool collision);

  ZpBox3f bbox_;
  ZpBox3f colBox_;
  bool boxValid_ = false;
  bool colBoxValid_ = false;
  bool fixedBox_ = false;

private:
  ZptVec3f center_{0.0f, 0.0f, 0.0f};
  ZptVec3f size_{-1.0f, -1.0f, -1.0f};
};
