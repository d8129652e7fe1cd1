// Loaded by name in the kernel tests: finds its own file the way a plug-in does, from an
// address inside itself.
#include "ZsWin32.h"

extern "C" DWORD zsTestPluginOwnFile(char* buffer, DWORD size) {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&zsTestPluginOwnFile), &self))
        return 0;
    return GetModuleFileNameA(self, buffer, size);
}
