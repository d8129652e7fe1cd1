/*
 * Picks the maker of an event object by type code: codes that vrmlExHasEventClass rejects answer
 * null, others go to the matching table.
 */
#include "VrmlExEventClasses.h"

#include "HVPRORARALib.h"
#include "VrmlExEventIn.h"
#include "VrmlExEventOut.h"

// MFBool, MFImage and MFTime have no classes.
VrmlExEventMaker VrmlExEventClasses::eventIn(int32_t typeCode) {
    return vrmlExHasEventClass(typeCode) ? VrmlExEventIns::maker(typeCode) : nullptr;
}

VrmlExEventMaker VrmlExEventClasses::eventOut(int32_t typeCode) {
    return vrmlExHasEventClass(typeCode) ? VrmlExEventOuts::maker(typeCode) : nullptr;
}
