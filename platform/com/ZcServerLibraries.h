#pragma once
// The in-process server libraries loaded for their classes, kept until they say they can
// unload.
#include <string>

#include "ZcUnknown.h"

class ZcServerLibraries {
public:
    // The class object from the server library at path (absolute, existing), loading the
    // library on first use.
    static HRESULT getClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** out);
    // Unloads every server not in use whose DllCanUnloadNow answers S_OK.
    static void freeUnused();
};
