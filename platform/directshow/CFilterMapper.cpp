/*
 * Stores filter registrations as registry keys and values. The register methods build a path from
 * the braced class id and hand it to writeValue, which creates the key and stores at most one
 * value per call; the unregister methods remove a key with everything below it through deleteTree,
 * and IsRegistered reads the name and merit back. The object caches nothing, so what one instance
 * writes is at once visible to others. Registering takes several separate writes, and a failing
 * one ends the call without undoing those before it.
 */
#include "CFilterMapper.h"

#include <new>
#include <string>

#include "ZcText.h"
#include "ZsWin32.h"

namespace {

// The braced form takes 38 characters and a terminator, so 40 elements hold it.
std::string braced(REFCLSID clsid) {
    OLECHAR text[40];
    StringFromGUID2(clsid, text, 40);
    return ZcText::narrow(text);
}

std::string filterKey(REFCLSID clsid) { return "Filter\\" + braced(clsid); }

// Creates the key if it is missing, then writes text as REG_SZ or, without text, number as
// REG_DWORD. With both null only the key is made. A null valueName addresses the key's default
// value.
HRESULT writeValue(const std::string& path, const char* valueName, const std::string* text, const DWORD* number) {
    HKEY key = nullptr;
    LONG error = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(error));
    // The stored size includes the terminating zero: a text of 5 bytes is written as 6.
    if (text)
        error = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                               static_cast<DWORD>(text->size() + 1));
    else if (number)
        error = RegSetValueExA(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(number), sizeof(DWORD));
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

// RegDeleteKeyA refuses a key that still has subkeys, so the children are removed first, by
// recursion.
LONG deleteTree(HKEY parent, const std::string& path) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    if (error != ERROR_SUCCESS) return error;
    char child[256];
    // Index 0 is asked each time because deleting a child moves the next one into its place. A
    // child that cannot be deleted must end the loop, or it would be found again without end.
    while (RegEnumKeyA(key, 0, child, sizeof child) == ERROR_SUCCESS) {
        if (deleteTree(key, child) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    return RegDeleteKeyA(parent, path.c_str());
}

}  // namespace

IUnknown* CFilterMapper::CreateInstance(IUnknown* outer, HRESULT* result) {
    if (outer) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    // refs_ starts at 0, so the receiver has to take the first reference itself.
    auto* mapper = new (std::nothrow) CFilterMapper();
    *result = mapper ? S_OK : E_OUTOFMEMORY;
    return mapper;
}

HRESULT CFilterMapper::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IFilterMapper) {
        *out = static_cast<IFilterMapper*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CFilterMapper::AddRef() { return ++refs_; }

ULONG CFilterMapper::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT CFilterMapper::RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) {
    std::string text = ZcText::narrow(name);
    HRESULT hr = writeValue(filterKey(clsid), nullptr, &text, nullptr);
    return FAILED(hr) ? hr : writeValue(filterKey(clsid), "Merit", nullptr, &merit);
}

HRESULT CFilterMapper::RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many,
                                   CLSID connectsToFilter, LPCWSTR connectsToPin) {
    std::string pin = filterKey(filter) + "\\Pins\\" + ZcText::narrow(name);
    // flags and names run in parallel: each flag is stored under the name at the same index, so
    // output goes into Direction.
    DWORD flags[4] = {static_cast<DWORD>(rendered), static_cast<DWORD>(output), static_cast<DWORD>(zero),
                      static_cast<DWORD>(many)};
    const char* names[4] = {"IsRendered", "Direction", "AllowedZero", "AllowedMany"};
    for (int i = 0; i < 4; ++i) {
        HRESULT hr = writeValue(pin, names[i], nullptr, &flags[i]);
        if (FAILED(hr)) return hr;
    }
    std::string filterText = braced(connectsToFilter);
    std::string pinText = ZcText::narrow(connectsToPin);
    HRESULT hr = writeValue(pin, "ConnectsToFilter", &filterText, nullptr);
    return FAILED(hr) ? hr : writeValue(pin, "ConnectsToPin", &pinText, nullptr);
}

HRESULT CFilterMapper::RegisterPinType(CLSID filter, LPCWSTR pin, CLSID majorType, CLSID subType) {
    std::string path = filterKey(filter) + "\\Pins\\" + ZcText::narrow(pin) + "\\Types\\" + braced(majorType) + "\\" +
                       braced(subType);
    // The path itself is the record: both type ids are key names, and no value is written.
    return writeValue(path, nullptr, nullptr, nullptr);
}

HRESULT CFilterMapper::UnregisterFilter(CLSID filter) {
    LONG error = deleteTree(HKEY_CLASSES_ROOT, filterKey(filter));
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

HRESULT CFilterMapper::UnregisterPin(CLSID filter, LPCWSTR name) {
    LONG error = deleteTree(HKEY_CLASSES_ROOT, filterKey(filter) + "\\Pins\\" + ZcText::narrow(name));
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

// The key's existence alone decides the result. A name or merit that cannot be read leaves the
// caller's variable as it was.
bool CFilterMapper::IsRegistered(REFCLSID clsid, std::u16string* name, DWORD* merit) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, filterKey(clsid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char text[256] = {};
    DWORD size = sizeof text;
    DWORD type = 0;
    if (name && RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) == ERROR_SUCCESS)
        *name = ZcText::widen(text);
    // The name query may have changed size to the length it read, so it is set again to the room
    // merit offers.
    size = sizeof(DWORD);
    if (merit) RegQueryValueExA(key, "Merit", nullptr, &type, reinterpret_cast<LPBYTE>(merit), &size);
    RegCloseKey(key);
    return true;
}
