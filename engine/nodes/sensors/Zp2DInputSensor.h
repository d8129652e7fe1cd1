#pragma once

#include "ZpInputDeviceSensor.h"

// TwoDInputSensor: a pointer with three buttons, in the render window's pixels.
class Zp2DInputSensor : public ZpNodeClass<Zp2DInputSensor, ZpInputDeviceSensor> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0108, 0x0008, 0x4944, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x44, 0x65};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"position", ZpField::SFVec2f, ZpField::EventOut, "0 0"},
      {"buttons", ZpField::MFInt32, ZpField::EventOut, "[]"},
      {"extent", ZpField::SFVec2f, ZpField::EventOut, "0 0"},
  };

  using ZpNodeClass::ZpNodeClass;
};
