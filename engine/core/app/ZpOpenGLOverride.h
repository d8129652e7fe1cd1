#pragma once

#include <cstdint>

// The OpenGL override-dispatch setting the renderer choice and the preference default
// read: the first character of __GL_OVERRIDE_DISPATCH as a decimal digit when the
// variable is set, else the REG_DWORD "OverrideDispatch" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Halvorn Inc.\OpenGL", else 0.
class ZpOpenGLOverride {
public:
  static constexpr const char* kVariable = "__GL_OVERRIDE_DISPATCH";
  static constexpr const char* kKey = "SOFTWARE\\Halvorn Inc.\\OpenGL";
  static constexpr const char* kValue = "OverrideDispatch";

  static int32_t dispatchSetting();
};
