#pragma once
// What the registration tests of the servers share: a key's value under HKEY_CLASSES_ROOT as
// the registry holds it, and a server's registration entry called through its library.
#include <string>

#include "ZsWin32.h"

class ZcTestRegistration {
public:
    // The key's value (the default one without a name; "" when it has none), or "(missing)".
    static std::string read(const std::string& key, const char* name = nullptr);
    // The entry (DllRegisterServer, DllUnregisterServer) of the library loaded from path; E_FAIL
    // when it cannot be loaded or has no such entry.
    static HRESULT callServer(const char* path, const char* entry);
};
