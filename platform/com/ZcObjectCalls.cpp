// Apartments and object creation: registered class objects first, then the in-process
// servers that HKEY_CLASSES_ROOT names.
#include <sys/stat.h>

#include <string>

#include "ZcApartment.h"
#include "ZcClassTable.h"
#include "ZcCom.h"
#include "ZcServerLibraries.h"
#include "ZcText.h"
#include "ZpLog.h"
#include "ZsWin32.h"

namespace {

// The default value of HKEY_CLASSES_ROOT\<path>, or false when the key or value is missing.
bool readClassesText(const std::string& path, std::string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only learns the size; a type other than REG_SZ counts
    // as missing.
    bool ok = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
    std::string text(size, '\0');
    if (ok && size)
        ok = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) ==
             ERROR_SUCCESS;
    RegCloseKey(key);
    if (!ok) return false;
    // The reported size can include the terminator, so the text is cut at the first null;
    // otherwise a subkey name appended to it later would be lost behind that null.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    out = text;
    return true;
}

std::string braced(REFCLSID clsid) {
    // The 38 characters and the terminator need 39 places.
    OLECHAR text[40];
    StringFromGUID2(clsid, text, 40);
    return ZcText::narrow(text);
}

// Server paths come from the registry, which anyone may write: only an absolute path to a
// file that exists is loaded, so no library is ever found through a search.
bool isLoadablePath(const std::string& path) {
    struct stat info {};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

HRESULT CoInitialize(LPVOID) { return ZcApartment::enter(); }

// The concurrency model is ignored: both calls enter the apartment the same way.
HRESULT CoInitializeEx(LPVOID, DWORD) { return ZcApartment::enter(); }

void CoUninitialize() {
    if (ZcApartment::leave()) ZcServerLibraries::freeUnused();
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!ZcApartment::isEntered()) return CO_E_NOTINITIALIZED;
    // A registered class object wins whatever the context asks for; the context is tested only
    // before trying an in-process server. The reference from find is released once QueryInterface
    // has given out its own.
    if (IUnknown* registered = ZcClassTable::find(clsid)) {
        HRESULT hr = registered->QueryInterface(iid, out);
        registered->Release();
        return hr;
    }
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::string id = braced(clsid);
    std::string path;
    if (!readClassesText("CLSID\\" + id + "\\InprocServer32", path)) return REGDB_E_CLASSNOTREG;
    // An empty default value reads successfully and is turned down here, with the module-not-found
    // code rather than class-not-registered.
    if (!isLoadablePath(path)) {
        ZpLog::postError(0xc0000060u, "The server of class %s is not an absolute path to an existing file: '%s'",
                         id.c_str(), path.c_str());
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    return ZcServerLibraries::getClassObject(path, clsid, iid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    void* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, &factory);
    if (FAILED(hr)) return hr;
    // The cast is valid because CoGetClassObject was asked for IID_IClassFactory.
    auto* classFactory = static_cast<IClassFactory*>(factory);
    hr = classFactory->CreateInstance(outer, iid, out);
    classFactory->Release();
    return hr;
}

// The class context and registration flags are unnamed and have no effect; the cookie is what
// CoRevokeClassObject needs to undo this.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD, DWORD, DWORD* cookie) {
    if (!classObject || !cookie) return E_INVALIDARG;
    if (!ZcApartment::isEntered()) return CO_E_NOTINITIALIZED;
    *cookie = ZcClassTable::add(clsid, classObject);
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) { return ZcClassTable::remove(cookie) ? S_OK : CO_E_OBJNOTREG; }

void CoFreeUnusedLibraries() { ZcServerLibraries::freeUnused(); }

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (!progId || !clsid) return E_INVALIDARG;
    std::string name = ZcText::narrow(progId);
    // CurVer leads from a version-independent name to a versioned one; a loop ends here.
    for (int hop = 0; hop < 8 && !name.empty() && name.find('\\') == std::string::npos; ++hop) {
        // The name is not empty and has no backslash here, so it can only mean a key directly
        // under HKEY_CLASSES_ROOT.
        std::string text;
        if (readClassesText(name + "\\CLSID", text)) {
            std::u16string wide = ZcText::widen(text.c_str());
            CLSID found{};
            // Text without a brace must stop here: CLSIDFromString would hand it back to this
            // function.
            if (wide.empty() || wide[0] != u'{' || FAILED(CLSIDFromString(wide.c_str(), &found)))
                return CO_E_CLASSSTRING;
            *clsid = found;
            return S_OK;
        }
        if (!readClassesText(name + "\\CurVer", text)) break;
        // If App.Doc has no CLSID key and its CurVer is App.Doc.2, the next turn looks for a CLSID
        // under App.Doc.2. At most eight names are tried.
        name = text;
    }
    return CO_E_CLASSSTRING;
}
