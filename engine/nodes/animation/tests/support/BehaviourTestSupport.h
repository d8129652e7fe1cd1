#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ZpNodeClass.h"
#include "support/NodeTestSupport.h"

namespace behaviourtest {

// Records every event routed into it as "<eventIn> <value as VRML text>", in order; the
// list value's length is the one it has when the event arrives.
class EventSink : public ZpNodeClass<EventSink, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e57be00, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 11, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"cycleTime", ZpField::SFTime, ZpField::EventIn},
      {"fraction_changed", ZpField::SFFloat, ZpField::EventIn},
      {"isActive", ZpField::SFBool, ZpField::EventIn},
      {"time", ZpField::SFTime, ZpField::EventIn},
      {"startTime_changed", ZpField::SFTime, ZpField::EventIn},
      {"stopTime_changed", ZpField::SFTime, ZpField::EventIn},
      {"cycleInterval_changed", ZpField::SFTime, ZpField::EventIn},
      {"enabled_changed", ZpField::SFBool, ZpField::EventIn},
      {"float", ZpField::SFFloat, ZpField::EventIn},
      {"vec3", ZpField::SFVec3f, ZpField::EventIn},
      {"vec2", ZpField::SFVec2f, ZpField::EventIn},
      {"color", ZpField::SFColor, ZpField::EventIn},
      {"rotation", ZpField::SFRotation, ZpField::EventIn},
      {"vec3s", ZpField::MFVec3f, ZpField::EventIn},
      {"vec2s", ZpField::MFVec2f, ZpField::EventIn},
  };
  using ZpNodeClass::ZpNodeClass;

  uint32_t eventInChanged(short index) override;

  // What arrived since the last call, and forgets it.
  std::vector<std::string> take();

private:
  std::mutex mutex_;
  std::vector<std::string> events_;
  nodetest::LiveCount count_;
};

// Sends the values a TimeSensor's fields are set to, each from an eventOut of the field's
// name, so they arrive along routes as a world's events do.
class SensorDriver : public ZpNodeClass<SensorDriver, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e57be00, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 11, 2};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"cycleInterval", ZpField::SFTime, ZpField::EventOut},
      {"enabled", ZpField::SFBool, ZpField::EventOut},
      {"loop", ZpField::SFBool, ZpField::EventOut},
      {"startTime", ZpField::SFTime, ZpField::EventOut},
      {"stopTime", ZpField::SFTime, ZpField::EventOut},
      {"fraction", ZpField::SFFloat, ZpField::EventOut},
  };
  using ZpNodeClass::ZpNodeClass;

  void sendTime(char const* field, double seconds);
  void sendBool(char const* field, bool value);
  void sendFraction(float value);

private:
  nodetest::LiveCount count_;
};

// The text lines of an expectation, for comparing with EventSink::take.
std::vector<std::string> lines(std::initializer_list<char const*> texts);

}  // namespace behaviourtest
