#pragma once
// Class objects registered by the process itself (CoRegisterClassObject), found before the
// registry's servers.
#include "ZcUnknown.h"

class ZcClassTable {
public:
    static DWORD add(REFCLSID clsid, IUnknown* classObject);
    static bool remove(DWORD cookie);
    // The class object with one reference for the caller, or null.
    static IUnknown* find(REFCLSID clsid);
};
