#pragma once

#include <cstdint>

#include "VbTime.h"
#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"
#include "ZpProximityTarget.h"
#include "ZptMatrix.h"

// The ProximitySensor node: reports the viewer entering, moving inside and leaving a box in
// its own coordinates. It finds nothing by itself: the collision step registers it when the
// eye's path meets its box and the proximity tracker drives its events.
class ZpProximitySensor : public ZpNodeClass<ZpProximitySensor, ZpNode>,
                          public ZpPostCascadeCallback,
                          public ZpProximityTarget {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0751, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x50, 0x72, 0x6f, 0x78};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"center", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"size", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"enabled", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"isActive", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"position_changed", ZpField::SFVec3f, ZpField::EventOut, "0 0 0"},
      {"orientation_changed", ZpField::SFRotation, ZpField::EventOut, "0 0 1 0"},
      {"enterTime", ZpField::SFTime, ZpField::EventOut, "0"},
      {"exitTime", ZpField::SFTime, ZpField::EventOut, "0"},
  };
  static constexpr uint32_t kKidType = 32;
  static constexpr unsigned char kRemovedPriority = 7;

  using ZpNodeClass::ZpNodeClass;

  // ZpProximityTarget.
  int intersectSegment(ZptVec3f const& p0, ZptVec3f const& p1, float* tEnter, float* tExit) override;
  // The same for the box lo..hi.
  static int intersectBox(ZptVec3f const& lo, ZptVec3f const& hi, ZptVec3f const& p0, ZptVec3f const& p1,
                          float* tEnter, float* tExit);
  void updateViewer(ZptVec3f const& position, ZptRotation const& orientation, float tolerance) override;
  void enter(VbTime const& time) override;
  void exit(VbTime const& time) override;
  ZptMatrix const* getInverseMatrix() override;
  bool isEnabled() const override;
  bool owesIsActive() const override { return owed_ || owedTrue_; }
  void settle() override;

  void extendColBox(ZpBox3f& box) override;
  uint32_t getKidType() const override { return kKidType; }
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) override;
  void collide(ZpCollisionManager* manager) override;
  void activateTraverse(uint32_t active) override;
  uint32_t isInActiveSceneGraph() const override { return activations_ > 0 ? 1u : 0u; }

protected:
  uint32_t run(unsigned char priority) override;

private:
  bool isActive();
  void sendActive(bool active);
  // The scene's event time; a null one (no transaction) counts as 0.
  VbTime eventTime() const;

  bool outside_ = true;
  bool inverted_ = true;
  bool owed_ = false;
  bool owedTrue_ = false;
  int32_t activations_ = 0;
  ZptMatrix matrix_;
  VbTime activeSince_;
  VbTime inactiveSince_{-1.0};
};

// The exported factory of the built-in URN fragment ZpProximitySensor.
ZpNode* createZpProximitySensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
