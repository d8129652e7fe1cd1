/*
 * Hands out class objects from in-process server libraries and unloads those no longer needed. The
 * first request for a path loads the library and lists its entry points; later ones reuse the
 * entry. A mutex guards the list, while loading, unloading and the DllGetClassObject call happen
 * outside it.
 */
#include "ZcServerLibraries.h"

#include <mutex>
#include <vector>

#include "ZcCom.h"
#include "ZpLog.h"
#include "ZptWin32Library.h"
#include "ZsWin32.h"

namespace {

struct Server {
    std::string path;
    HMODULE module;
    ZcGetClassObjectProc getClassObject;
    ZcCanUnloadNowProc canUnloadNow;
    // While above 0, freeUnused() leaves the library loaded, as its code may be running.
    int callers;  // inside DllGetClassObject now
};

std::mutex gMutex;
std::vector<Server>& servers() {
    // Never destroyed, so it stays usable during process exit.
    static auto* list = new std::vector<Server>();
    return *list;
}

// The pointer holds only while gMutex is held, since adding or erasing entries moves the others.
// Paths must match exactly, letter case included.
Server* findLocked(const std::string& path) {
    for (Server& s : servers())
        if (s.path == path) return &s;
    return nullptr;
}

}  // namespace

HRESULT ZcServerLibraries::getClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** out) {
    ZcGetClassObjectProc entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (Server* s = findLocked(path)) {
            ++s->callers;
            entry = s->getClassObject;
        }
    }
    if (!entry) {
        // Loaded outside the lock: the library's attach may itself create objects.
        HMODULE module = LoadLibraryA(path.c_str());
        if (!module) {
            ZpLog::postError(0xc0000061u, "Server library '%s' did not load: %s", path.c_str(),
                             ZptWin32Library::GetLastLoadError());
            return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        }
        auto get = reinterpret_cast<ZcGetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
        auto canUnload = reinterpret_cast<ZcCanUnloadNowProc>(GetProcAddress(module, "DllCanUnloadNow"));
        if (!get) {
            ZpLog::postError(0xc0000062u, "Server library '%s' has no DllGetClassObject", path.c_str());
            FreeLibrary(module);
            return CO_E_ERRORINDLL;
        }
        // Two threads can both miss the entry and load the library. The second to take the lock
        // uses the first one's entry and gives back its extra load reference.
        bool loadedTwice = false;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (Server* s = findLocked(path)) {
                loadedTwice = true;
                ++s->callers;
                entry = s->getClassObject;
            } else {
                servers().push_back({path, module, get, canUnload, 1});
                entry = get;
            }
        }
        if (loadedTwice) FreeLibrary(module);
    }
    HRESULT hr = entry(clsid, iid, out);
    std::lock_guard<std::mutex> lock(gMutex);
    // Looked up again because the vector may have moved during the call.
    if (Server* s = findLocked(path)) --s->callers;
    return hr;
}

void ZcServerLibraries::freeUnused() {
    // Freed after the lock is dropped, so a library's detach code can call in here without
    // deadlock.
    std::vector<HMODULE> unload;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto& list = servers();
        for (auto it = list.begin(); it != list.end();) {
            // A server without DllCanUnloadNow stays for the life of the process.
            if (it->callers == 0 && it->canUnloadNow && it->canUnloadNow() == S_OK) {
                unload.push_back(it->module);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HMODULE module : unload) FreeLibrary(module);
}
