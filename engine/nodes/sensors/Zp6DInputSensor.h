#pragma once

#include "ZpInputDeviceSensor.h"

// SixDInputSensor: a device moving and turning along three axes with up to ten buttons.
// Its interface is complete, but nothing reports such a device: its eventOuts keep
// their defaults unless a world routes into them.
class Zp6DInputSensor : public ZpNodeClass<Zp6DInputSensor, ZpInputDeviceSensor> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0108, 0x0009, 0x4944, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x44, 0x65};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"position", ZpField::SFVec3f, ZpField::EventOut, "0 0 0"},
      {"orientation", ZpField::SFVec3f, ZpField::EventOut, "0 0 0"},
      {"buttons", ZpField::SFInt32, ZpField::EventOut, "0"},
      {"whichButton", ZpField::SFInt32, ZpField::EventOut, "0"},
      {"button1", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"button2", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"button3", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"button4", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"button5", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"button6", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"button7", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"button8", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"button9", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"button10", ZpField::SFBool, ZpField::EventOut, "FALSE"},
  };

  using ZpNodeClass::ZpNodeClass;
};
