#pragma once
// The exports the player looks up by name in back-ends, the capability probe and an
// OpenGL library. Both sides include this header, so a definition that drifts from the
// type the caller uses fails to compile instead of being called through the wrong type.
#include <cstdint>

#include "ZsWin32Types.h"

extern "C" {
// Four outputs: usable (non-zero when Direct3D can run), hardware, sufficient, unused.
void GetRendererCaps(int32_t* usable, int32_t* hardware, int32_t* sufficient, int32_t* unused);
// A back-end writes its own entry under the renderer key.
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor);
}

using KelRendererCapsEntry = decltype(&GetRendererCaps);
using KelRegisterServerEntry = decltype(&DllRegisterServer);
using KelDescribePixelFormatEntry = decltype(&DescribePixelFormat);
