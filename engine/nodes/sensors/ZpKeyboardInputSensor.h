#pragma once

#include "ZpInputDeviceSensor.h"

// KeyboardInputSensor: keys by the platform's virtual-key codes, and the Alt, Control
// and Shift states.
class ZpKeyboardInputSensor : public ZpNodeClass<ZpKeyboardInputSensor, ZpInputDeviceSensor> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0108, 0x000a, 0x4944, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x44, 0x65};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"key", ZpField::SFInt32, ZpField::EventOut, "0"},
      {"pressed", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"modifiers", ZpField::MFInt32, ZpField::EventOut, "[]"},
  };

  using ZpNodeClass::ZpNodeClass;
};
