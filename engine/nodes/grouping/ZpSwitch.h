#pragma once

#include <cstdint>
#include <memory>

#include "AuditedMFNode.h"
#include "ZpBox3f.h"
#include "ZpChildrenNode.h"
#include "ZpPostCascadeCallback.h"

// The Switch node: of its choices only the one `whichChoice` names takes part in the
// scene. A new choice list is taken after the event cascade; until then the old list is
// kept, so the chosen child stays drawn and active through the cascade.
class ZpSwitch : public ZpNodeClass<ZpSwitch, ZpChildrenNode>, public ZpPostCascadeCallback {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x20};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"choice", ZpField::MFNode, ZpField::ExposedField},
      {"whichChoice", ZpField::SFInt32, ZpField::ExposedField, "-1"},
  };
  static constexpr uint32_t kScheduleFailed = 0xc00004fau;

  using ZpNodeClass::ZpNodeClass;
  ~ZpSwitch() override;

  // Position of the chosen child; negative: none.
  int32_t getCurrent() const { return current_; }

  ZpNode* const* getChildren(int32_t& count) override;
  void renderTraverse(ZpRenderer* renderer) override;
  uint32_t getKidType() const override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override;
  void postRenderTraverse() override;
  uint32_t hasActivePointerSensorChild() const override;
  uint32_t hasEnabledPointerSensorChild() const override;
  void pick(ZpPickManager* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  void collide(ZpCollisionManager* manager) override;
  ZpBox3f const& getBBox() override;
  ZpBox3f const& getColBox() override;
  void extendBBox(ZpBox3f& box) override;
  void extendColBox(ZpBox3f& box) override;
  void activateTraverse(uint32_t on) override;
  void initialize(ZpSceneManager* sceneManager) override;
  void eventInAboutToChange(short index) override;
  uint32_t eventInChanged(short index) override;

protected:
  uint32_t run(unsigned char priority) override;

private:
  ZpNode* chosen() const;
  int32_t whichChoice();
  void updateChoice();
  void requestRedraw();

  int32_t current_ = -1;
  std::unique_ptr<AuditedMFNode> snapshot_;
  ZpBox3f empty_;
};
