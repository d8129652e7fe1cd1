#include "ZpWin32KelManager.h"

#include <cstdlib>

ZpWin32KelManager* ZpWin32KelManager::create() { return new ZpWin32KelManager(); }

int32_t ZpWin32KelManager::openGLOverrideDispatch()
{
  const char* value = std::getenv("__GL_OVERRIDE_DISPATCH");
  if (!value) return 0;
  // Only the first character counts; anything but a digit reads as 0.
  return (value[0] >= '0' && value[0] <= '9') ? value[0] - '0' : 0;
}
