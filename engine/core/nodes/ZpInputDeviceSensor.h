#pragma once

#include "ZpNodeClass.h"

// The abstract class under the input-device sensors (TwoDInputSensor, SixDInputSensor,
// KeyboardInputSensor). A route chain whose source is one of them may fire more than
// once at one event time: a device can report several changes within one. The sensors
// keep no state beyond their fields; only the input manager writes their eventOuts.
class ZpInputDeviceSensor : public ZpNodeClass<ZpInputDeviceSensor, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0108, 0x0007, 0x4944, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x44, 0x65};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"tag", ZpField::MFString, ZpField::ExposedField, "\"\""},
      {"isActive", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"event", ZpField::SFNode, ZpField::EventOut, "NULL"},
  };

  using ZpNodeClass::ZpNodeClass;

  // Every event is taken as it comes: a new tag is only stored.
  uint32_t eventInChanged(short) override { return 1; }
};
