#pragma once
// The library's registration exports (the engine calls DllRegisterServer when it finds no
// entry for the back-end).
#include "ZsWin32Types.h"

extern "C" {
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
