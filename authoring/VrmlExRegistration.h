#pragma once
// What the server writes under HKEY_CLASSES_ROOT: for each of its classes but
// VrmlExFieldBase the versioned and version-independent ProgIDs and the class key with its
// in-process server, then the type library.
#include <span>

#include "ZcRegistrar.h"
#include "ZcUnknown.h"

struct VrmlExClassName {
    const char* name;
    const CLSID* clsid;
};

class VrmlExRegistration {
public:
    // The classes in the type library's order; the last, VrmlExFieldBase, is never registered.
    static std::span<const VrmlExClassName> classes();
    static std::span<const ZcRegistrarRow> script();
};
