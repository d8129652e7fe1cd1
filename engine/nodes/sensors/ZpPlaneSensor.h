#pragma once

#include "ZpPointingDeviceSensor.h"

// The PlaneSensor node: while the button is held on the sibling geometry, the pointer
// drags a translation in the local plane z = constant through the touched point.
class ZpPlaneSensor : public ZpNodeClass<ZpPlaneSensor, ZpPointingDeviceSensor> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0762, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x50, 0x6c, 0x6e, 0x53};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"autoOffset", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"maxPosition", ZpField::SFVec2f, ZpField::ExposedField, "-1 -1"},
      {"minPosition", ZpField::SFVec2f, ZpField::ExposedField, "0 0"},
      {"offset", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"trackPoint_changed", ZpField::SFVec3f, ZpField::EventOut, "0 0 0"},
      {"translation_changed", ZpField::SFVec3f, ZpField::EventOut, "0 0 0"},
  };

  using ZpNodeClass::ZpNodeClass;

  // The translation limited per component to [min, max] in x and y, where min <= max.
  static ZptVec3f clampTranslation(ZptVec3f translation, ZptVec2f const& min, ZptVec2f const& max);

protected:
  void press(ZpEventHandler* handler) override;
  void drag(ZpEventHandler* handler, unsigned long first) override;
  void release(ZpEventHandler* handler) override;
  void resendDrag() override;

private:
  ZptVec3f normal_{0.0f, 0.0f, 1.0f};
  float distance_ = 0.0f;
  ZptVec3f origin_;
  bool dragging_ = false;
};

// The exported factory of the built-in URN fragment ZpPlaneSensor.
ZpNode* createZpPlaneSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
