#pragma once
// Module handles for code written against the Win32 calls (LoadLibrary, GetProcAddress,
// FreeLibrary); the system-services layer forwards those calls here.
#include <string>

using ZptModuleHandle = void*;

class ZptWin32Library {
public:
    // By name, following the library-name rules of ZptLibraryResolver ("hvm13_dshow.dll"
    // is libhvm13_dshow.so). Null on failure.
    static ZptModuleHandle LoadWin32Library(const char* name);
    // Releases one load of the module; false for a null or unknown handle.
    static bool FreeWin32Library(ZptModuleHandle module);
    // Address of an exported symbol, or null.
    static void* GetWin32ProcAddress(ZptModuleHandle module, const char* name);
    // Full file name of a loaded module; false when it cannot be told.
    static bool GetWin32ModuleFileName(ZptModuleHandle module, std::string& fileName);
    // Why the last load on this thread failed ("" when none).
    static const char* GetLastLoadError();
};
