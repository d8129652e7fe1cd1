/*
 * Reads the override setting afresh at each call, with the environment ahead of the registry.
 */
#include "ZpOpenGLOverride.h"

#include <cstdlib>

#include "ZsWin32.h"

int32_t ZpOpenGLOverride::dispatchSetting()
{
  // A set variable wins even when it reads as 0: "12" gives 1, "on" gives 0, and the registry is
  // not consulted.
  if (const char* value = std::getenv(kVariable)) {
    // Only the first character counts; anything but a digit reads as 0.
    return (value[0] >= '0' && value[0] <= '9') ? value[0] - '0' : 0;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  LONG status = RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return 0;
  return static_cast<int32_t>(data);
}
