#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AuditedMFNode.h"
#include "ZpBoundedGroup.h"
#include "ZpPostCascadeCallback.h"

class ZpCollisionManager;
class ZpEventHandler;
class ZpPickManager;
class ZptMatrix;

// The Group node and the base of the grouping nodes that keep their children in the
// `children` field. Child changes that arrive during an event cascade are gathered and
// applied in one step after it; a child in both the old and the new list stays active
// throughout. Lights scoped by the group are drawn before its other children and go out
// of scope after them, in reverse order.
class ZpGroup : public ZpNodeClass<ZpGroup, ZpBoundedGroup>, public ZpPostCascadeCallback {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x03};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"addChildren", ZpField::MFNode, ZpField::EventIn},
      {"removeChildren", ZpField::MFNode, ZpField::EventIn},
      {"children", ZpField::MFNode, ZpField::ExposedField},
      {"bboxCenter", ZpField::SFVec3f, ZpField::Field, "0 0 0"},
      {"bboxSize", ZpField::SFVec3f, ZpField::Field, "-1 -1 -1"},
  };
  static constexpr uint32_t kScheduleFailed = 0xc00004fau;

  using ZpNodeClass::ZpNodeClass;
  ~ZpGroup() override;

  // Appends node to `children` without event, activation or redraw: for groups not drawn
  // yet (a world's root while it is installed).
  virtual void addChild(ZpNode* node);
  // Moves activation and the pointer grab from the old to the new children.
  virtual void swapChildren(ZpNode* const* oldList, int32_t oldCount, ZpNode* const* newList, int32_t newCount);

  ZptVec3f const& bboxCenter() override { return get<"bboxCenter">().getLocalValue(); }
  ZptVec3f const& bboxSize() override { return get<"bboxSize">().getLocalValue(); }
  ZpNode* const* getChildren(int32_t& count) override;
  void initialize(ZpSceneManager* sceneManager) override;
  void renderTraverse(ZpRenderer* renderer) override;
  void renderChildren(ZpRenderer* renderer, ZpNode* const* children, int32_t first, int32_t last) override;
  void eventInAboutToChange(short index) override;
  uint32_t eventInChanged(short index) override;

protected:
  uint32_t run(unsigned char priority) override;
  // The values of `children`, brought up to date from its route.
  ZpNode* const* childrenValues(int32_t& count);
  // The ZpNode answer to a field change: holders told, redraw asked.
  uint32_t nodeFieldChanged(short index);
  void requestRedraw();
  // The render, pick, event and collision walks through the children in the frame that
  // matrix places them in, for the groups that place their children themselves; the
  // caller has made its own checks.
  void renderChildrenIn(ZpRenderer* renderer, ZptMatrix const& matrix);
  void pickChildrenIn(ZpPickManager* manager, ZptMatrix const& matrix);
  void dispatchEventIn(ZpEventHandler* handler, ZptMatrix const& matrix);
  void collideChildrenIn(ZpCollisionManager* manager, ZptMatrix const& matrix);

private:
  enum Changed : uint32_t { kChildren = 1, kAdd = 2, kRemove = 4 };

  void buildLightOrder(ZpNode* const* children, int32_t count);
  AuditedMFNode& pendingList();

  std::vector<int32_t> order_;
  bool orderBuilt_ = false;
  int32_t scopedLights_ = 0;
  std::unique_ptr<AuditedMFNode> pending_;
  std::unique_ptr<AuditedMFNode> snapshot_;
  uint32_t changed_ = 0;
};
