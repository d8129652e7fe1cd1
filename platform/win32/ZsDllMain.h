#pragma once
// The entry a library may export to hear that LoadLibraryA attached it (after its first
// load) and that FreeLibrary detaches it (before its last free). It runs outside every lock
// of the loader, so it may start threads that load libraries themselves. An attach that
// answers FALSE fails the load: the library is detached and unloaded again.
#include "ZsWin32Types.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
using ZsDllMainProc = BOOL (*)(HINSTANCE module, DWORD reason, LPVOID reserved);
