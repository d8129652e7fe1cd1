#pragma once

#include <cstdint>
#include <vector>

#include "ZptVec2f.h"

class ZpNode;
class ZpSceneManager;

// The scene's input service, as the scene manager and the view know it: at scene start it
// makes its own input-device sensors and the user navigator they are routed into, and
// then turns the render window's pointer, keyboard and size reports into the sensors'
// eventOuts. The class doing the work lives with the sensor nodes and registers its
// factory here as the engine loads.
class ZpInputManager {
public:
  using Factory = ZpInputManager* (*)(ZpSceneManager* sceneManager);

  // Null when no factory was registered.
  static ZpInputManager* create(ZpSceneManager* sceneManager);
  static void setFactory(Factory factory);

  ZpInputManager() = default;
  virtual ~ZpInputManager() = default;
  ZpInputManager(ZpInputManager const&) = delete;
  ZpInputManager& operator=(ZpInputManager const&) = delete;

  // Everything below runs on the scene's transaction thread; nothing takes a lock.
  // Once, at scene start: the sensors, the navigator and the routes between them.
  virtual void createInputNodes() = 0;
  // At shutdown: every node let go; later events reach nobody.
  virtual void releaseInputNodes() = 0;

  // Positions and sizes are render-window pixels, y downward. Buttons: left, middle,
  // right, each 1 after it went down and 2 after it came up. Modifiers: Alt, Control,
  // Shift, 1 while held.
  virtual void mouseMoveEvent(ZptVec2f const& position) = 0;
  virtual void mouseButtonEvent(ZptVec2f const& position, int32_t const* buttons, int32_t count) = 0;
  // key is the platform's virtual-key code; pressed 1 on key-down, 0 on key-up.
  virtual void keyEvent(int32_t key, int32_t pressed, int32_t const* modifiers, int32_t count) = 0;
  virtual void modifiersEvent(int32_t const* modifiers, int32_t count) = 0;
  // Answers the number of entries in the 2D sensor list.
  virtual uint32_t extentEvent(ZptVec2f const& extent) = 0;

  // The manager's own nodes; released entries read as null.
  virtual std::vector<ZpNode*> get2DSensors() const = 0;
  virtual std::vector<ZpNode*> getKeyboardSensors() const = 0;
  virtual ZpNode* getUserNavigator() const = 0;
};
