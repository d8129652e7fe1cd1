#pragma once

#include <cstdint>

#include "ZpKelManager.h"

// The renderer manager of this build. For now it scans nothing: the registry scan, the
// probes and the automatic choice arrive with renderer selection, which replaces this
// class. What it already answers (the OpenGL override) is final.
class ZpWin32KelManager : public ZpKelManager {
public:
  // Never null.
  static ZpWin32KelManager* create();

  // The OpenGL override-dispatch setting: the first character of __GL_OVERRIDE_DISPATCH
  // as a decimal digit when the variable is set, else 0 (the registry value is read once
  // the registry layer exists).
  static int32_t openGLOverrideDispatch();

private:
  ZpWin32KelManager() = default;
};
