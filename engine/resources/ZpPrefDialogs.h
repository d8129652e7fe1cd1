#pragma once

#include "ZsWin32Types.h"

// The dialog templates of the preferences sheet's seven pages, registered under their
// resource ids for module. Registering again replaces them.
class ZpPrefDialogs {
public:
  static constexpr int kWorld = 278;
  static constexpr int kPerformance = 279;
  static constexpr int kMouse = 280;
  static constexpr int kKeyboard = 281;
  static constexpr int kAudio = 101;
  static constexpr int kGraphics = 283;
  static constexpr int kAdvanced = 277;
  static constexpr int kPageWidth = 400;
  static constexpr int kPageHeight = 300;

  static void registerAll(HINSTANCE module);
};
