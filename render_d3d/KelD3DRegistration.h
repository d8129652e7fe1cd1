#pragma once
// The library's registration exports (the engine calls DllRegisterServer when it finds no
// entry for the back-end).
#include "KelRendererEntries.h"
