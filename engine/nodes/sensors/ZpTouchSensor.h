#pragma once

#include <cstdint>

#include "ZpPointingDeviceSensor.h"

// The TouchSensor node: whether the pointer is over the sibling geometry, where it touches
// it (in the sensor's coordinates), whether the button is held on it, and when a click on
// it completes.
class ZpTouchSensor : public ZpNodeClass<ZpTouchSensor, ZpPointingDeviceSensor> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0761, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x54, 0x63, 0x68, 0x53};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"hitNormal_changed", ZpField::SFVec3f, ZpField::EventOut, "0 0 0"},
      {"hitPoint_changed", ZpField::SFVec3f, ZpField::EventOut, "0 0 0"},
      {"hitTexCoord_changed", ZpField::SFVec2f, ZpField::EventOut, "0 0"},
      {"isOver", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"touchTime", ZpField::SFTime, ZpField::EventOut, "0"},
  };

  using ZpNodeClass::ZpNodeClass;

  uint32_t isActivePointerSensor() const override;
  void handleEvent(ZpEventHandler* handler) override;

protected:
  void payRelease() override;

private:
  void sendHit(ZpEventHandler* handler);
  void sendOver(bool over);

  bool touchOver_ = false;
  bool owedTouch_ = false;
};

// The exported factory of the built-in URN fragment ZpTouchSensor.
ZpNode* createZpTouchSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
