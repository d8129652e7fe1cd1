/*
 * Keeps the process's registered class objects in one mutex-guarded list, where add takes a
 * reference for the entry and remove drops it after unlocking.
 */
#include "ZcClassTable.h"

#include <mutex>
#include <vector>

namespace {

struct Entry {
    DWORD cookie;
    CLSID clsid;
    IUnknown* classObject;
};

std::mutex gMutex;
std::vector<Entry>& entries() {
    // Never freed, so the list stays usable while other static objects are being destroyed.
    static auto* list = new std::vector<Entry>();
    return *list;
}
DWORD gNextCookie = 1;

}  // namespace

DWORD ZcClassTable::add(REFCLSID clsid, IUnknown* classObject) {
    classObject->AddRef();
    std::lock_guard<std::mutex> lock(gMutex);
    DWORD cookie = gNextCookie++;
    // Skips 0 when the counter wraps, so no cookie is ever 0.
    if (gNextCookie == 0) gNextCookie = 1;
    entries().push_back({cookie, clsid, classObject});
    return cookie;
}

bool ZcClassTable::remove(DWORD cookie) {
    IUnknown* gone = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto& list = entries();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->cookie == cookie) {
                gone = it->classObject;
                list.erase(it);
                break;
            }
    }
    if (!gone) return false;
    gone->Release();
    return true;
}

IUnknown* ZcClassTable::find(REFCLSID clsid) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (const Entry& e : entries())
        if (e.clsid == clsid) {
            // Referenced under the lock, so a concurrent remove cannot release the last reference
            // first.
            e.classObject->AddRef();
            return e.classObject;
        }
    return nullptr;
}
