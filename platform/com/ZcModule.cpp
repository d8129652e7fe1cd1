/*
 * Finds a server's class by CLSID, asks a new factory for the wanted interface, and names the
 * library file behind an address.
 */
#include "ZcModule.h"

#include <dlfcn.h>

HRESULT ZcModule::getClassObject(std::span<const ZcClassEntry> classes, REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const ZcClassEntry& entry : classes) {
        if (!(*entry.clsid == clsid)) continue;
        IClassFactory* factory = entry.makeFactory(*this);
        if (!factory) return E_OUTOFMEMORY;
        HRESULT hr = factory->QueryInterface(iid, out);
        // Drops the reference from makeFactory; on success out holds its own.
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::string ZcModule::fileOf(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return {};
    return info.dli_fname;
}
