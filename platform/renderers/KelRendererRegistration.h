#pragma once
// A back-end's entry under the renderer key SOFTWARE\Halvorn\KelRenderer\1.0 of
// HKEY_LOCAL_MACHINE: the subkey named after the renderer, with the library's path and,
// optionally, the name shown to the user.
#include "ZsWin32Types.h"

class KelRendererRegistration {
public:
    // Writes `path` (the module's file, its size without the null) and, when uiName is not
    // null, `UIName` (size with the null). E_FAIL when a step fails.
    static HRESULT registerRenderer(HMODULE module, const char* renderer, const char* uiName);
    // Removes `path`; a developer's `debug_path` keeps the rest of the entry, otherwise every
    // value and then the key go. E_FAIL when the key or `path` is missing.
    static HRESULT unregisterRenderer(const char* renderer);
    // The handle of the module holding address (a library's own code), or null.
    static HMODULE moduleOf(const void* address);
};
