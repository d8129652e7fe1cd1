/*
 * Adds and removes a back-end's subkey under HKEY_LOCAL_MACHINE. Both operations build the same
 * key name, open a ZsRegistryBatch before the first registry call and return S_OK only after its
 * commit succeeds. A renderer string must therefore be the same in both calls for the entry to be
 * found again.
 */
#include "KelRendererRegistration.h"

#include <cstring>
#include <string>

#include "ZsRegistryBatch.h"
#include "ZsWin32.h"

namespace {

std::string keyName(const char* renderer) { return std::string("SOFTWARE\\Halvorn\\KelRenderer\\1.0\\") + renderer; }

}  // namespace

HRESULT KelRendererRegistration::registerRenderer(HMODULE module, const char* renderer, const char* uiName) {
    char file[260];
    // A null module would make GetModuleFileNameA name the running executable, so it counts as a
    // failure instead. A path that does not fit gives a length equal to the buffer size, which the
    // next test catches.
    DWORD length = module ? GetModuleFileNameA(module, file, sizeof file) : 0;
    // A cut name would register a file that does not exist.
    if (length == 0 || length >= sizeof file) return E_FAIL;
    // The key and its values appear together: a player scanning meanwhile never finds the
    // key without its path.
    ZsRegistryBatch batch(HKEY_LOCAL_MACHINE);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName(renderer).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return E_FAIL;
    bool ok = RegSetValueExA(key, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), length) == ERROR_SUCCESS;
    if (ok && uiName)
        ok = RegSetValueExA(key, "UIName", 0, REG_SZ, reinterpret_cast<const BYTE*>(uiName),
                            static_cast<DWORD>(std::strlen(uiName) + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    // A failed value skips the commit; the caller sees the same E_FAIL for either failure.
    return ok && batch.commit() == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT KelRendererRegistration::unregisterRenderer(const char* renderer) {
    const std::string name = keyName(renderer);
    ZsRegistryBatch batch(HKEY_LOCAL_MACHINE);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return E_FAIL;
    if (RegDeleteValueA(key, "path") != ERROR_SUCCESS) {
        RegCloseKey(key);
        return E_FAIL;
    }
    char value[100];
    // This pass only looks, so nothing beyond `path` is gone when `debug_path` turns up.
    for (DWORD i = 0;; ++i) {
        // RegEnumValueA overwrites size with the name's length, so it is set afresh for each
        // value.
        DWORD size = sizeof value;
        if (RegEnumValueA(key, i, value, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (std::strcmp(value, "debug_path") == 0) {
            RegCloseKey(key);
            return batch.commit() == ERROR_SUCCESS ? S_OK : E_FAIL;
        }
    }
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                     nullptr);
    // Deleting a value shifts the later ones down. Going from the last index, 2, 1, 0 for three
    // values, visits each once, and a count of zero skips the loop.
    for (DWORD i = count; i-- > 0;) {
        DWORD size = sizeof value;
        if (RegEnumValueA(key, i, value, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            RegDeleteValueA(key, value);
    }
    RegCloseKey(key);
    // An empty key would keep the engine from registering the back-end again.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, name.c_str());
    return batch.commit() == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// The flags make the string parameter an address inside the module and leave its reference count
// alone. The caller must not free the handle.
HMODULE KelRendererRegistration::moduleOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return nullptr;
    return module;
}
