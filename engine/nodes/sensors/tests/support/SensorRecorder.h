#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ZpNodeClass.h"

class ZpVProto;

namespace sensortest {

// One event a pointing-device sensor sent: its field, its numbers (an SFBool is 1 or 0)
// and the scene's event time when it arrived (0 without a clock).
struct SensorEvent {
  std::string field;
  std::vector<float> values;
  double time = 0.0;
  bool isBool = false;
  // "<field> <values>" with the numbers rounded to 1e-3.
  std::string text() const;
};

// Hears every eventOut of the four pointing-device sensors through routes into eventIns
// of the same names; the offsets of PlaneSensor, CylinderSensor and SphereSensor arrive at
// offsetVec3, offsetFloat and offsetRotation.
class SensorRecorder : public ZpNodeClass<SensorRecorder, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e573000, 0x0001, 0x0060, 1, 2, 3, 4, 5, 6, 10, 60};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"isActive", ZpField::SFBool, ZpField::EventIn},
      {"isOver", ZpField::SFBool, ZpField::EventIn},
      {"hitPoint_changed", ZpField::SFVec3f, ZpField::EventIn},
      {"hitNormal_changed", ZpField::SFVec3f, ZpField::EventIn},
      {"hitTexCoord_changed", ZpField::SFVec2f, ZpField::EventIn},
      {"touchTime", ZpField::SFTime, ZpField::EventIn},
      {"trackPoint_changed", ZpField::SFVec3f, ZpField::EventIn},
      {"translation_changed", ZpField::SFVec3f, ZpField::EventIn},
      {"rotation_changed", ZpField::SFRotation, ZpField::EventIn},
      {"offsetVec3", ZpField::SFVec3f, ZpField::EventIn},
      {"offsetFloat", ZpField::SFFloat, ZpField::EventIn},
      {"offsetRotation", ZpField::SFRotation, ZpField::EventIn},
  };
  using ZpNodeClass::ZpNodeClass;

  // The recorder's prototype (made once, kept for the process).
  static ZpVProto* proto();
  // A recorder of the scene with routes from every eventOut of sensor it has an eventIn
  // for; the caller holds its one reference. Transaction thread.
  static SensorRecorder* listenTo(ZpNode* sensor, ZpSceneManager* manager);

  uint32_t eventInChanged(short index) override;

  std::vector<SensorEvent> events() const;
  // The events' texts, without times.
  std::vector<std::string> texts() const;
  // The events of one field.
  std::vector<SensorEvent> of(std::string const& field) const;
  void clear();

private:
  mutable std::mutex mutex_;
  std::vector<SensorEvent> events_;
};

}  // namespace sensortest
