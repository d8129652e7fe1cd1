#pragma once

#include "ZpNodeClass.h"

// The abstract class under the input-device sensors (TwoDInputSensor, SixDInputSensor,
// KeyboardInputSensor). A route chain whose source is one of them may fire more than
// once at one event time: a device can report several changes within one.
class ZpInputDeviceSensor : public ZpNodeClass<ZpInputDeviceSensor, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0108, 0x0007, 0x4944, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x44, 0x65};

  using ZpNodeClass::ZpNodeClass;
};
