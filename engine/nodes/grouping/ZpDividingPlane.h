#pragma once

#include <cstdint>
#include <vector>

#include "ZpBox3f.h"
#include "ZpNode.h"
#include "ZpNodeClass.h"

// Two child lists on either side of a plane, drawn in the order the viewer's side calls
// for: the list on the viewer's side first. Each list has its own boxes, so a list outside
// the view is skipped; lights scoped by a list light that list only.
class ZpDividingPlane : public ZpNodeClass<ZpDividingPlane, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x26};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"vector", ZpField::SFVec3f, ZpField::Field, "0 0 1"},
      {"distance", ZpField::SFFloat, ZpField::Field, "0"},
      {"inFront", ZpField::MFNode, ZpField::Field},
      {"inBack", ZpField::MFNode, ZpField::Field},
  };
  static constexpr int32_t kNoGrab = -1;
  static constexpr int32_t kSensorGrab = -2;

  using ZpNodeClass::ZpNodeClass;

  uint32_t getKidType() const override { return 0xffff; }
  void extendBBox(ZpBox3f& box) override;
  ZpBox3f const& getBBox() override;
  void extendColBox(ZpBox3f& box) override;
  ZpBox3f const& getColBox() override;
  void nodeChanged(uint32_t change, ZpNode* node) override;
  void renderTraverse(ZpRenderer* renderer) override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override;
  void postRenderTraverse() override {}
  void pick(ZpPickManager* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  void collide(ZpCollisionManager* manager) override;
  void activateTraverse(uint32_t on) override;
  void destroyKelCaches() override;
  uint32_t isInActiveSceneGraph() const override { return 0; }

private:
  struct Side {
    ZpBox3f box;
    ZpBox3f colBox;
    // Positions of the scoped lights, in list order, then of the other non-null children.
    std::vector<int32_t> order;
    int32_t lights = 0;
  };
  enum List : int32_t { kFront = 0, kBack = 1 };

  ZpNode* const* values(List list, int32_t& count);
  void updateBoxes(bool collision);
  void buildOrders();
  void drawSide(ZpRenderer* renderer, List list);
  int32_t dispatchSide(ZpEventHandler* handler, List list, bool allowEnabled);

  Side sides_[2];
  ZpBox3f box_;
  ZpBox3f colBox_;
  bool boxesValid_ = false;
  bool colBoxesValid_ = false;
  bool ordersBuilt_ = false;
  int32_t grabbingChild_ = kNoGrab;
  int32_t grabbingList_ = -1;
  bool walking_ = false;
};
