#include "VrmlExEventClasses.h"

#include "HVPRORARALib.h"

namespace {

// Rows by engine type code 0 (SFBool) to 21 (MFVec3f); MFBool, MFImage and MFTime stay
// empty for good.
constexpr VrmlExEventMaker kEventIns[22] = {};
constexpr VrmlExEventMaker kEventOuts[22] = {};

}  // namespace

VrmlExEventMaker VrmlExEventClasses::eventIn(int32_t typeCode) {
    return vrmlExHasEventClass(typeCode) ? kEventIns[typeCode] : nullptr;
}

VrmlExEventMaker VrmlExEventClasses::eventOut(int32_t typeCode) {
    return vrmlExHasEventClass(typeCode) ? kEventOuts[typeCode] : nullptr;
}
