/*
 * Turns the events a sensor sends into plain records that a test can compare. listenTo builds the
 * recorder node and routes the sensor's fields to those of its own that match in name and type. A
 * routed value then arrives in eventInChanged, which copies it with the event time into a list.
 * The list is shared between the delivering thread and the test, so access to it goes through
 * mutex_.
 */
#include "SensorRecorder.h"

#include <cmath>
#include <cstdio>

#include "NodeTestSupport.h"
#include "SField.h"
#include "VbString.h"
#include "VbTime.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "ZptRotation.h"

namespace sensortest {

namespace {

std::string number(float value) {
  char text[32];
  float const rounded = std::round(value * 1000.0f) / 1000.0f;
  // Rounding -0.0002 gives -0, which equals 0 and is therefore printed as "0", not "-0". 0.12345
  // becomes "0.123".
  std::snprintf(text, sizeof text, "%g", rounded == 0.0f ? 0.0f : rounded);
  return text;
}

}  // namespace

std::string SensorEvent::text() const {
  std::string out = field;
  if (isBool) return out + (values[0] != 0.0f ? " TRUE" : " FALSE");
  for (float value : values) out += " " + number(value);
  return out;
}

ZpVProto* SensorRecorder::proto() {
  // A function-local static: made on the first call and shared by later ones.
  static ZpVProto* const made = nodetest::makeProtoOf("SensorRecorder", classFields(), &create);
  return made;
}

SensorRecorder* SensorRecorder::listenTo(ZpNode* sensor, ZpSceneManager* manager) {
  ZpNode* const parsed = createUnbuiltNodeData(proto(), manager)->getNode();
  parsed->ref();
  ZpNode* const built = parsed->buildTraverse(manager, nullptr);
  // The built node gets its reference before the parsed one loses its own, so this order holds
  // even if both are the same node.
  built->ref();
  parsed->unref();
  auto* recorder = static_cast<SensorRecorder*>(built);
  ZpNodeData* const from = sensor->getNodeData();
  ZpNodeData* const to = recorder->getNodeData();
  for (int i = 0; i < from->getNumFields(); ++i) {
    std::string name = from->getFieldName(static_cast<unsigned short>(i)).getString();
    int const type = from->getFieldType(i);
    // The sensors share the name offset but not its type, and the recorder needs a field for each
    // type. Types other than the first two go to offsetRotation, where the type check below still
    // applies.
    if (name == "offset") {
      name = type == ZpField::SFVec3f ? "offsetVec3" : type == ZpField::SFFloat ? "offsetFloat" : "offsetRotation";
    }
    unsigned short const target = to->getFieldIndex(VbString(name.c_str()), 0, 0);
    // 0xFFFF means the recorder has no field of that name. Such fields, and those whose type
    // differs, get no route.
    if (target == 0xFFFF || to->getFieldType(target) != type) continue;
    from->addRoute(static_cast<unsigned short>(i), to, target, -1, 0, 0);
  }
  return recorder;
}

uint32_t SensorRecorder::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  SensorEvent event;
  event.field = data->getFieldName(static_cast<unsigned short>(index)).getString();
  switch (data->getFieldType(index)) {
    case ZpField::SFBool:
      event.isBool = true;
      event.values = {static_cast<SField<bool>*>(data->getField(index))->getValue(data, index) ? 1.0f : 0.0f};
      break;
    case ZpField::SFFloat:
      event.values = {static_cast<SField<float>*>(data->getField(index))->getValue(data, index)};
      break;
    case ZpField::SFTime:
      event.values = {
          static_cast<float>(static_cast<SField<VbTime>*>(data->getField(index))->getValue(data, index).getValue())};
      break;
    case ZpField::SFVec2f: {
      ZptVec2f const v = static_cast<SField<ZptVec2f>*>(data->getField(index))->getValue(data, index);
      event.values = {v[0], v[1]};
      break;
    }
    case ZpField::SFVec3f: {
      ZptVec3f const v = static_cast<SField<ZptVec3f>*>(data->getField(index))->getValue(data, index);
      event.values = {v[0], v[1], v[2]};
      break;
    }
    case ZpField::SFRotation: {
      ZptRotation const r = static_cast<SField<ZptRotation>*>(data->getField(index))->getValue(data, index);
      event.values = {r[0], r[1], r[2], r[3]};
      break;
    }
    // A field of another type is still recorded, with its name and no values.
    default: break;
  }
  if (ZpSceneManager* manager = getSceneMgr())
    if (VbTime const* time = manager->getEventTime()) event.time = time->getValue();
  // Locked only now: the event was put together in a local, so the lock covers just the append.
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(event);
  return 1;
}

std::vector<SensorEvent> SensorRecorder::events() const {
  // The copy is made under the lock, so the caller can walk it while more events arrive.
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<std::string> SensorRecorder::texts() const {
  std::vector<std::string> out;
  for (SensorEvent const& event : events()) out.push_back(event.text());
  return out;
}

std::vector<SensorEvent> SensorRecorder::of(std::string const& field) const {
  std::vector<SensorEvent> out;
  // Goes through events() and takes no lock here: std::mutex is not recursive, and holding it
  // across that call would deadlock.
  for (SensorEvent const& event : events())
    if (event.field == field) out.push_back(event);
  return out;
}

void SensorRecorder::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

}  // namespace sensortest
