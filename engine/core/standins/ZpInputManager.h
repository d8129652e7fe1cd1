#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "ZpPointerRelay.h"

class ZpSceneManager;

// The scene's input-device sensors. Only the scene's side (made at start, nodes made on
// the transaction thread, released at reset) and the events the render window hands over
// are here so far; the sensors come with the input-sensor nodes. Until then an observer
// set by the host sees each event as text ("move 10 20", "buttons 10 20 1 0 0",
// "key 65 1 0 0 1", "modifiers 0 0 1", "extent 320 240"). Pointer moves and buttons also
// go to the pointing-device sensors through the navigation controller, as the user
// navigator will pass them on.
class ZpInputManager {
public:
  using Observer = std::function<void(std::string const&)>;

  static ZpInputManager* create(ZpSceneManager* sceneManager) { return new ZpInputManager(sceneManager); }
  virtual ~ZpInputManager() = default;
  ZpInputManager(ZpInputManager const&) = delete;
  ZpInputManager& operator=(ZpInputManager const&) = delete;

  // Transaction thread.
  virtual void createInputNodes() {}
  virtual void releaseInputNodes() {}

  // Transaction thread. Positions are render-window pixels; buttons 0 never pressed,
  // 1 down, 2 released (left, middle, right); modifiers alt, control, shift as 0/1.
  virtual void mouseMoveEvent(float x, float y);
  virtual void mouseButtonEvent(float x, float y, int32_t const* buttons, int32_t count);
  virtual void keyEvent(int32_t key, int32_t pressed, int32_t const* modifiers, int32_t count);
  virtual void modifiersEvent(int32_t const* modifiers, int32_t count);
  virtual uint32_t extentEvent(float width, float height);

  void setObserver(Observer observer);

protected:
  explicit ZpInputManager(ZpSceneManager* sceneManager);
  ZpSceneManager* sceneManager_;

private:
  void tell(std::string const& event);

  std::mutex observerMutex_;
  Observer observer_;
  ZpPointerRelay pointer_;  // transaction thread
};
