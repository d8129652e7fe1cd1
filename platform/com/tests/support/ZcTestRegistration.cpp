/*
 * Lets tests read back what registration wrote under HKEY_CLASSES_ROOT and call a server library's
 * registration entry points by name.
 */
#include "ZcTestRegistration.h"

#include <vector>

#include "ZcCom.h"

std::string ZcTestRegistration::read(const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "(missing)";
    DWORD type = 0, size = 0;
    std::string value;
    // The first query only asks for the size; a missing or empty value leaves the result an empty
    // string.
    if (RegQueryValueExA(handle, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        // The extra zero byte ends the text even if the stored data has no terminator.
        std::vector<char> data(size + 1, 0);
        RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        value = data.data();
    }
    RegCloseKey(handle);
    return value;
}

HRESULT ZcTestRegistration::callServer(const char* path, const char* entry) {
    HMODULE library = LoadLibraryA(path);
    if (!library) return E_FAIL;
    auto proc = reinterpret_cast<ZcRegisterServerProc>(GetProcAddress(library, entry));
    // Called before FreeLibrary, since proc points into the library's code.
    HRESULT hr = proc ? proc() : E_FAIL;
    FreeLibrary(library);
    return hr;
}
