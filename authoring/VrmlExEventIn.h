#pragma once
// The event-in objects: one class per field type, sending a value into one eventIn or
// exposed field of one node, whole or (for lists) one element. Each setter blocks until
// its transaction has run; a node refusing the value is not reported.
#include <cstdint>

#include "HVPRORARALib.h"
#include "VrmlExEventClasses.h"

class VrmlExEventIns {
public:
    // The maker for engine type code, or null for one without a class.
    static VrmlExEventMaker maker(int32_t typeCode);
};
