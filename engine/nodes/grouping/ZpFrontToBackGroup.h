#pragma once

#include <cstdint>
#include <vector>

#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpBox3f.h"
#include "ZpFrontToBackSetUp.h"

// A bindable group whose children the normal render walk skips: the renderer draws the
// bound one's children before the scene, scoped lights first. Its children are part of the
// active scene graph, pickable and reached by pointer events only while it is bound.
class ZpFrontToBackGroup : public ZpNodeClass<ZpFrontToBackGroup, ZpBindableNode>, public ZpFrontToBackSetUp {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0701, 0x0118, 0x4642, 0x80, 0x00, 0x5a, 0x70, 0x46, 0x74, 0x42, 0x47};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"children", ZpField::MFNode, ZpField::Field, "[]"},
  };
  static constexpr int kindIndex = ZpBindingStackMgr::kFrontToBackGroup;
  static constexpr uint32_t kBoundKid = 0xffff;
  static constexpr uint32_t kScheduleFailed = 0xc00004fau;

  ZpFrontToBackGroup(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  int getKindIndex() const override { return kindIndex; }
  int bind(int reason) override;
  void unbind(int reason) override;
  uint32_t getKidType() const override { return kidType_; }
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) override;
  void pick(ZpPickManager* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  void collide(ZpCollisionManager* manager) override;
  void activateTraverse(uint32_t on) override;
  void destroyKelCaches() override;
  void extendBBox(ZpBox3f& box) override;
  void extendColBox(ZpBox3f& box) override;
  ZpBox3f const& getColBox() override;
  void nodeChanged(uint32_t change, ZpNode* node) override;

  void renderChildren(ZpRenderer* renderer) override;
  ZpBox3f const& getBBox() override;

protected:
  uint32_t run(unsigned char priority) override;

private:
  std::vector<ZpNode*> children();
  void scheduleActivation();
  void buildRenderOrder();
  void activateChildren(uint32_t on);

  ZpBox3f box_;
  bool boxValid_ = false;
  ZpBox3f colBox_;
  bool colBoxValid_ = false;
  uint32_t kidType_ = 0;
  int32_t childrenActive_ = 0;
  int32_t grabbingChild_ = -1;
  bool orderBuilt_ = false;
  std::vector<int32_t> renderOrder_;
  int32_t scopedLights_ = 0;
};
