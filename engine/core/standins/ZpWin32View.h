#pragma once

#include <atomic>
#include <cstdint>

#include "ZpView.h"

class ZpHeadContainer;
class ZpScene;

// The view of a scene in its host window, and the window classes of the player's windows
// ("ZpWin32ControlPanel", "ZpWin32RenderWindow", "ZpWin32ParentWindow"), registered once
// per process at application start-up and unregistered at termination.
//
// Until the window layer exists the view has no windows, renderer or dashboard: an
// invalidation asks the host to repaint, and registration only records its state.
class ZpWin32View : public ZpView {
public:
  static constexpr uint32_t kRegistered = 0x21000001u;
  static constexpr uint32_t kRegisterFailed = 0xffffffffu;  // -1

  // The view of scene inside the container's window; owned by the scene.
  static ZpView* create(ZpScene* scene, ZpHeadContainer* container);

  ZpControlPanel* getControlPanel() const override { return nullptr; }
  void invalidate() override;
  int32_t getInvalidateCount() const { return invalidates_.load(); }
  ZpScene* getScene() const { return scene_; }

  // kRegistered, or kRegisterFailed (nothing stays registered then).
  static uint32_t registerWindowClasses();
  // 0x20000000 when all three classes were unregistered, else 0xe0000000.
  static uint32_t unregisterWindowClasses();
  static bool windowClassesRegistered();

  // Tests only: makes the next registrations fail (true) or work again (false).
  static void setRegisterFailureForTesting(bool fail);

private:
  ZpWin32View(ZpScene* scene, ZpHeadContainer* container) : scene_(scene), container_(container) {}

  ZpScene* scene_;
  ZpHeadContainer* container_;
  std::atomic<int32_t> invalidates_{0};
};
