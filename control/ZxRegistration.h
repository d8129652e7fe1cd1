#pragma once
// What the control writes under HKEY_CLASSES_ROOT: the player control's class and ProgIDs,
// its property page's, and the type library.
#include <span>

#include "ZcRegistrar.h"

class ZxRegistration {
public:
    static std::span<const ZcRegistrarRow> script();
};
