#pragma once

#include <cstdint>
#include <vector>

#include "ZpInputManager.h"

class ZpNode;
class ZpSceneManager;

// The input manager the scene manager makes. At scene start it creates one
// TwoDInputSensor, one KeyboardInputSensor and the UserNavigator node by type name and
// routes the sensors into the navigator; each report of the render window is then
// written into the eventOuts of its own active sensors, which runs the cascade. Sensors a
// world declares are never fed. The pointing-device sensors hear the pointer from the
// navigator, which decides per event whether it belongs to them.
class ZpWin32InputManager : public ZpInputManager {
public:
  static constexpr uint32_t kNo2DSensorWarning = 0x8000056Cu;
  static constexpr uint32_t kNoKeyboardSensorWarning = 0x8000056Du;
  static constexpr uint32_t kNoNavigatorWarning = 0x8000056Eu;

  static ZpInputManager* create(ZpSceneManager* sceneManager) { return new ZpWin32InputManager(sceneManager); }

  explicit ZpWin32InputManager(ZpSceneManager* sceneManager);
  // Runs after the scene's nodes are gone, so it lets go of none: that is
  // releaseInputNodes' work.
  ~ZpWin32InputManager() override = default;

  void createInputNodes() override;
  void releaseInputNodes() override;

  void mouseMoveEvent(ZptVec2f const& position) override;
  void mouseButtonEvent(ZptVec2f const& position, int32_t const* buttons, int32_t count) override;
  void keyEvent(int32_t key, int32_t pressed, int32_t const* modifiers, int32_t count) override;
  void modifiersEvent(int32_t const* modifiers, int32_t count) override;
  uint32_t extentEvent(ZptVec2f const& extent) override;

  std::vector<ZpNode*> get2DSensors() const override;
  std::vector<ZpNode*> getKeyboardSensors() const override;
  ZpNode* getUserNavigator() const override { return navigator_; }

private:
  // A listed sensor with its fields' indexes, looked up once; -1 for a field the node
  // lacks, which then hears nothing.
  struct PointerSensor {
    ZpNode* node;
    short isActive;
    short position;
    short buttons;
    short extent;
  };
  struct KeyboardSensor {
    ZpNode* node;
    short isActive;
    short key;
    short pressed;
    short modifiers;
  };

  void routeToNavigator(ZpNode* from, short fromField, char const* toField);

  ZpSceneManager* sceneManager_;
  std::vector<PointerSensor> pointers_;
  std::vector<KeyboardSensor> keyboards_;
  ZpNode* navigator_ = nullptr;
};
