#pragma once

#include <cstdint>

#include "VbTime.h"
#include "ZpBox3f.h"
#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"
#include "ZpVisibilityTarget.h"

// The VisibilitySensor node: reports its box coming into the view volume and leaving it.
// Each frame the scene marks its known sensors unseen, the pre-render pass marks those
// whose box it finds in view, and the scene then tells each whether it entered or left.
class ZpVisibilitySensor : public ZpNodeClass<ZpVisibilitySensor, ZpNode>,
                           public ZpPostCascadeCallback,
                           public ZpVisibilityTarget {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0752, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x56, 0x69, 0x73, 0x69};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"center", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"enabled", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"size", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"enterTime", ZpField::SFTime, ZpField::EventOut, "0"},
      {"exitTime", ZpField::SFTime, ZpField::EventOut, "0"},
      {"isActive", ZpField::SFBool, ZpField::EventOut, "FALSE"},
  };
  static constexpr uint32_t kKidType = 128;
  static constexpr unsigned char kRemovedPriority = 7;

  using ZpNodeClass::ZpNodeClass;

  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  void extendBBox(ZpBox3f& box) override;
  ZpBox3f const& getBBox() override { return box_; }
  // Not a solid: nothing to collide with.
  void extendColBox(ZpBox3f&) override {}
  ZpBox3f const& getColBox() override { return ZpBox3f::emptyBox(); }
  uint32_t getKidType() const override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) override;
  void activateTraverse(uint32_t active) override;
  uint32_t isInActiveSceneGraph() const override { return activations_ > 0 ? 1u : 0u; }

  // ZpVisibilityTarget.
  void setSeen(bool seen) override { unseen_ = !seen; }
  bool isSeen() const override { return !unseen_; }
  void enterView(VbTime const& time) override;
  bool leaveView(VbTime const& time) override;

protected:
  uint32_t run(unsigned char priority) override;

private:
  void computeBox();
  bool isEnabled() const;
  bool isActive() const;
  void sendActive(bool active);
  void sendTime(bool enter, VbTime const& time);
  VbTime eventTime() const;
  void settle();

  bool unseen_ = false;
  ZpBox3f box_;
  int32_t activations_ = 0;
  // The event time of the last isActive TRUE; a FALSE at that time is owed to the next
  // frame, with the exit time it would have carried.
  VbTime activeSince_;
  bool owed_ = false;
  VbTime owedExit_;
};

// The exported factory of the built-in URN fragment ZpVisibilitySensor.
ZpNode* createZpVisibilitySensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
