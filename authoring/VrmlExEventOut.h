#pragma once
// The event-out objects: one class per field type, reading the current value of one
// eventOut or exposed field of one node and registering observers called back on the
// transaction thread whenever the field sends an event.
#include <cstdint>

#include "HVPRORARALib.h"
#include "VrmlExEventClasses.h"

class VrmlExEventOuts {
public:
    // The maker for engine type code, or null for one without a class.
    static VrmlExEventMaker maker(int32_t typeCode);
};
