#pragma once
// The event-in and event-out classes by engine field type code, as the node object hands
// them out. A maker runs on the transaction thread under the link's mutex and answers a
// new event object for field index of node's scene node, with one reference for the
// caller (null when memory runs out). A type whose row is empty has no class yet.
#include <cstdint>

#include "ZcUnknown.h"

class VrmlExNode;

using VrmlExEventMaker = IUnknown* (*)(VrmlExNode& node, int32_t fieldIndex);

class VrmlExEventClasses {
public:
    static VrmlExEventMaker eventIn(int32_t typeCode);
    static VrmlExEventMaker eventOut(int32_t typeCode);
};
