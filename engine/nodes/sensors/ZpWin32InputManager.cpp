/*
 * Feeds window input into the scene through sensor nodes it creates and holds references to.
 * createInputNodes stores each sensor with its field indexes and then adds the routes to the
 * navigator, which must exist by then. The event methods walk those lists, pass over entries with
 * a null node or an isActive of FALSE, and write the new values through the helpers below.
 * releaseInputNodes gives up the references and leaves null entries behind, so later events find
 * no node to write to.
 */
#include "ZpWin32InputManager.h"

#include <algorithm>
#include <cmath>


#include "MFInt32.h"
#include "SField.h"
#include "VbString.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"

namespace {

// Its constructor runs during static initialisation, so the factory is set without a caller having
// to name this class.
struct Registration {
  Registration() { ZpInputManager::setFactory(&ZpWin32InputManager::create); }
} const registerInputManager;

// The index of node's field name when it has that type, else -1.
short fieldIndex(ZpNode* node, char const* name, ZpField::Type type) {
  ZpNodeData* const data = node->getNodeData();
  if (data == nullptr) return -1;
  unsigned short const index = data->getFieldIndex(VbString(name), 0, 0);
  // The type check is what makes the static_casts in isActive, push and pushList valid: a field of
  // the right name but another type is treated as absent.
  if (index == 0xFFFF || data->getFieldType(static_cast<int>(index)) != type) return -1;
  return static_cast<short>(index);
}

// The field's current value, as routes into it left it.
bool isActive(ZpNode* node, short index) {
  // A node without an isActive field reads as inactive, so the event methods pass it over
  // entirely.
  if (index < 0) return false;
  ZpNodeData* const data = node->getNodeData();
  return static_cast<SField<bool>*>(data->getField(index))->getValue(data, index);
}

// T must be the C++ type of the field type given to fieldIndex: bool for SFBool, ZptVec2f for
// SFVec2f, int32_t for SFInt32. The cast checks nothing.
template <typename T>
void push(ZpNode* node, short index, T const& value) {
  if (index < 0) return;
  ZpNodeData* const data = node->getNodeData();
  static_cast<SField<T>*>(data->getField(index))->setValue(data, index, value);
}

// Null values or a negative count write an empty list: a count of -3 becomes 0, and so does a
// count of 2 with null values.
void pushList(ZpNode* node, short index, int32_t const* values, int32_t count) {
  if (index < 0) return;
  ZpNodeData* const data = node->getNodeData();
  static_cast<MFInt32*>(data->getField(index))->setAllValues(data, index, values != nullptr ? std::max(count, 0) : 0,
                                                             values);
}

}  // namespace

ZpWin32InputManager::ZpWin32InputManager(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}

// Makes the two sensors first and the navigator last, since the routes need both ends. A node that
// cannot be made costs a warning and its own routes; the others are still created. Calling it
// again appends further sensors.
void ZpWin32InputManager::createInputNodes() {
  if (sceneManager_ == nullptr) return;
  ZpNode* const pointer = sceneManager_->createNode("TwoDInputSensor");
  ZpNode* const keyboard = sceneManager_->createNode("KeyboardInputSensor");
  if (pointer != nullptr) {
    pointer->ref();
    PointerSensor const sensor{pointer, fieldIndex(pointer, "isActive", ZpField::SFBool),
                               fieldIndex(pointer, "position", ZpField::SFVec2f),
                               fieldIndex(pointer, "buttons", ZpField::MFInt32),
                               fieldIndex(pointer, "extent", ZpField::SFVec2f)};
    pointers_.push_back(sensor);
    // The event methods skip a sensor whose isActive is FALSE, so without this write it would
    // receive no input.
    push(pointer, sensor.isActive, true);
  } else {
    ZpLog::postWarn(kNo2DSensorWarning, "Could not allocate a 2D input sensor");
  }
  if (keyboard != nullptr) {
    keyboard->ref();
    KeyboardSensor const sensor{keyboard, fieldIndex(keyboard, "isActive", ZpField::SFBool),
                                fieldIndex(keyboard, "key", ZpField::SFInt32),
                                fieldIndex(keyboard, "pressed", ZpField::SFBool),
                                fieldIndex(keyboard, "modifiers", ZpField::MFInt32)};
    keyboards_.push_back(sensor);
    push(keyboard, sensor.isActive, true);
  } else {
    ZpLog::postWarn(kNoKeyboardSensorWarning, "Could not allocate a keyboard sensor");
  }

  ZpNode* const navigator = sceneManager_->createNode("UserNavigator");
  if (navigator == nullptr) {
    ZpLog::postWarn(kNoNavigatorWarning, "Could not allocate a UserNavigator node -- expect problems");
    // The sensors made above stay listed and are still fed, but nothing routes them to a
    // navigator.
    return;
  }
  navigator->ref();
  navigator_ = navigator;
  if (pointer != nullptr) {
    // The last entry is the sensor pushed above, because a null pointer would have added none.
    PointerSensor const& sensor = pointers_.back();
    routeToNavigator(pointer, sensor.position, "mousePosition");
    routeToNavigator(pointer, sensor.buttons, "mouseButtons");
    routeToNavigator(pointer, sensor.extent, "mouseExtent");
  }
  if (keyboard != nullptr) {
    KeyboardSensor const& sensor = keyboards_.back();
    routeToNavigator(keyboard, sensor.key, "keyboardKey");
    routeToNavigator(keyboard, sensor.pressed, "keyPressed");
    routeToNavigator(keyboard, sensor.modifiers, "keyboardModifiers");
  }
}

// Needs navigator_ to be set. A field missing at either end drops that one route and leaves the
// others working.
void ZpWin32InputManager::routeToNavigator(ZpNode* from, short fromField, char const* toField) {
  ZpNodeData* const target = navigator_->getNodeData();
  if (fromField < 0 || target == nullptr) return;
  unsigned short const to = target->getFieldIndex(VbString(toField), 0, 0);
  if (to == 0xFFFF) return;
  from->getNodeData()->addRoute(static_cast<unsigned short>(fromField), target, to, -1, 0, 0);
}

// Pairs with the ref calls in createInputNodes. Nulling each pointer after its unref makes a
// second call do nothing.
void ZpWin32InputManager::releaseInputNodes() {
  for (PointerSensor& sensor : pointers_) {
    if (sensor.node != nullptr) sensor.node->unref();
    sensor.node = nullptr;
  }
  for (KeyboardSensor& sensor : keyboards_) {
    if (sensor.node != nullptr) sensor.node->unref();
    sensor.node = nullptr;
  }
  if (navigator_ != nullptr) navigator_->unref();
  navigator_ = nullptr;
}

void ZpWin32InputManager::mouseMoveEvent(ZptVec2f const& position) {
  for (PointerSensor const& sensor : pointers_) {
    if (sensor.node == nullptr || !isActive(sensor.node, sensor.isActive)) continue;
    push(sensor.node, sensor.position, position);
  }
}

void ZpWin32InputManager::mouseButtonEvent(ZptVec2f const& position, int32_t const* buttons, int32_t count) {
  for (PointerSensor const& sensor : pointers_) {
    if (sensor.node == nullptr || !isActive(sensor.node, sensor.isActive)) continue;
    // Position goes first, so whatever reacts to the buttons already finds the pointer where the
    // press happened.
    push(sensor.node, sensor.position, position);
    pushList(sensor.node, sensor.buttons, buttons, count);
  }
}

// Writes the key before its pressed state, so a reaction to pressed reads the right key. The
// modifiers passed here are ignored; modifiersEvent writes that field.
void ZpWin32InputManager::keyEvent(int32_t key, int32_t pressed, int32_t const*, int32_t) {
  for (KeyboardSensor const& sensor : keyboards_) {
    if (sensor.node == nullptr || !isActive(sensor.node, sensor.isActive)) continue;
    push(sensor.node, sensor.key, key);
    push(sensor.node, sensor.pressed, pressed != 0);
  }
}

void ZpWin32InputManager::modifiersEvent(int32_t const* modifiers, int32_t count) {
  for (KeyboardSensor const& sensor : keyboards_) {
    if (sensor.node == nullptr || !isActive(sensor.node, sensor.isActive)) continue;
    pushList(sensor.node, sensor.modifiers, modifiers, count);
  }
}

uint32_t ZpWin32InputManager::extentEvent(ZptVec2f const& extent) {
  for (PointerSensor const& sensor : pointers_) {
    if (sensor.node == nullptr || !isActive(sensor.node, sensor.isActive)) continue;
    push(sensor.node, sensor.extent, extent);
  }
  // Counts the listed sensors, not those that took the extent: one inactive sensor still gives 1.
  return static_cast<uint32_t>(pointers_.size());
}

// Keeps one element per list entry, so after releaseInputNodes the result holds null pointers.
std::vector<ZpNode*> ZpWin32InputManager::get2DSensors() const {
  std::vector<ZpNode*> nodes;
  for (PointerSensor const& sensor : pointers_) nodes.push_back(sensor.node);
  return nodes;
}

std::vector<ZpNode*> ZpWin32InputManager::getKeyboardSensors() const {
  std::vector<ZpNode*> nodes;
  for (KeyboardSensor const& sensor : keyboards_) nodes.push_back(sensor.node);
  return nodes;
}
