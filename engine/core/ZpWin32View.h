#pragma once

#include <cstdint>

// The window classes of the player's windows ("ZpWin32ControlPanel",
// "ZpWin32RenderWindow", "ZpWin32ParentWindow"), registered once per process at
// application start-up and unregistered at termination. Until the window layer exists
// registration only records its state; the view work replaces this with the view class.
class ZpWin32View {
public:
  static constexpr uint32_t kRegistered = 0x21000001u;
  static constexpr uint32_t kRegisterFailed = 0xffffffffu;  // -1

  // kRegistered, or kRegisterFailed (nothing stays registered then).
  static uint32_t registerWindowClasses();
  // 0x20000000 when all three classes were unregistered, else 0xe0000000.
  static uint32_t unregisterWindowClasses();
  static bool windowClassesRegistered();

  // Tests only: makes the next registrations fail (true) or work again (false).
  static void setRegisterFailureForTesting(bool fail);
};
