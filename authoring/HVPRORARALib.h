/*
 * Lays down the binary contract through which a client reaches into a running VRML scene. A client
 * starts at IVrmlExBrowser, gets IVrmlExNode objects by name or from VRML text, asks a node for an
 * event-in or event-out by name, and queries the returned IUnknown for the interface that fits the
 * field type. Event-ins carry values into the scene; event-outs give values back and can report to
 * an observer. Compiled callers reach methods by slot number and interfaces by identifier, so
 * reordering, inserting or removing a method breaks them without any compile error.
 */
#pragma once
// The authoring server's type library HVPRORARALib 1.0: its classes, its interfaces in slot
// order, the field type enumeration and every identifier they carry, as clients, the
// registration script and the server itself use them. The identifiers were minted once and
// never change. Every interface derives from IUnknown alone (no dispatch); a derived
// interface's methods follow its base's.
#include <cstdint>

#include "ZcVariant.h"

// The field types as clients see them; engine type codes map onto them through
// vrmlExFieldTypeOf.
enum VrmlExFieldTypes : int32_t {
    // Zero doubles as the answer for engine codes without an enumerator, so a client cannot tell
    // MFBool from an out-of-range code by this value alone.
    UnknownType = 0,
    // These numbers cross the interface: getType writes them through a pointer as 32-bit integers,
    // so add new ones at the end rather than renumber. They do not follow the engine's order;
    // SFCOLOR is 5 here but engine code 1.
    SFBOOL = 1,
    SFIMAGE = 2,
    SFTIME = 3,
    // Engine code 19 maps to this value, yet vrmlExHasEventClass refuses that code. Having an
    // enumerator therefore does not mean that an event class exists for the type.
    MFTIME = 4,
    SFCOLOR = 5,
    MFCOLOR = 6,
    SFFLOAT = 7,
    MFFLOAT = 8,
    SFINT32 = 9,
    MFINT32 = 10,
    SFNODE = 11,
    MFNODE = 12,
    SFROTATION = 13,
    MFROTATION = 14,
    SFSTRING = 15,
    MFSTRING = 16,
    SFVEC2F = 17,
    MFVEC2F = 18,
    SFVEC3F = 19,
    MFVEC3F = 20,
};

// Engine field type codes 0 (SFBool) to 21 (MFVec3f) to the enumeration; MFBool (11) and
// MFImage (14) have no enumerator.
inline constexpr VrmlExFieldTypes kVrmlExFieldTypeOfCode[22] = {
    SFBOOL,  SFCOLOR, SFFLOAT,    SFIMAGE, SFINT32,  SFNODE,  SFROTATION, SFSTRING,
    SFTIME,  SFVEC2F, SFVEC3F,    UnknownType, MFCOLOR, MFFLOAT, UnknownType, MFINT32,
    MFNODE,  MFROTATION, MFSTRING, MFTIME,  MFVEC2F, MFVEC3F,
};
// Checks the range before it indexes the table, so a negative code or 22 gives UnknownType instead
// of reading outside it. In the table a multiple-value type sits 11 places after its single-value
// partner: code 1 gives SFCOLOR (5) and code 12 gives MFCOLOR (6).
constexpr VrmlExFieldTypes vrmlExFieldTypeOf(int32_t code) {
    return code >= 0 && code < 22 ? kVrmlExFieldTypeOfCode[code] : UnknownType;
}
// Whether event-in and event-out classes exist for an engine type code: MFBool, MFImage and
// MFTime cannot be reached through the authoring interface.
constexpr bool vrmlExHasEventClass(int32_t code) {
    // The three exclusions leave 19 of the 22 codes, which matches the 11 SF and 8 MF interfaces
    // declared below for each direction. A new event class for one of these codes needs its
    // exclusion lifted here too.
    return code >= 0 && code < 22 && code != 11 && code != 14 && code != 19;
}

// VX_LIBID_HVPRORARALIB below spells this value as text and must stay equal to it. In the text
// form the first two bytes of the inner array make the fourth group: 0xB8, 0x31 reads as B831, and
// the other six bytes follow as the last group.
inline constexpr GUID LIBID_HVPRORARALib{0x78F5E54C, 0x75E3, 0x4961, {0xB8, 0x31, 0xC5, 0xEA, 0xC1, 0x87, 0x5B, 0x6D}};
// CLSIDs name the classes and the IIDs further down name the interfaces. A class and its interface
// carry different values, so CLSID_VrmlExNode cannot stand in for IID_IVrmlExNode in a
// QueryInterface call.
inline constexpr CLSID CLSID_VrmlExBrowser{0x0AC9AE79, 0x13CB, 0x4192, {0x85, 0x55, 0xB1, 0x02, 0xDE, 0x79, 0xC1, 0x49}};
inline constexpr CLSID CLSID_VrmlExNode{0x8DD426F5, 0xBFD4, 0x4ACF, {0xBE, 0x48, 0xA3, 0x06, 0xD8, 0x8C, 0xB7, 0x65}};
inline constexpr CLSID CLSID_VrmlExEventIn{0x30DDC2F8, 0x0552, 0x4762, {0xB2, 0x33, 0x32, 0x4F, 0x92, 0x58, 0x4D, 0x31}};
// A field type with event classes takes four identifiers: a class and an interface for the
// event-in, and the same pair for the event-out. Adding a type means adding all four.
inline constexpr CLSID CLSID_VrmlExEventInMFColor{0x34899059, 0x2D48, 0x4FCD, {0xAB, 0xB4, 0x30, 0x60, 0x28, 0xF6, 0xEA, 0x92}};
inline constexpr CLSID CLSID_VrmlExEventInMFFloat{0x91AE75B4, 0xB9F7, 0x446F, {0xB7, 0xD0, 0x54, 0x04, 0xD0, 0x90, 0x6B, 0x18}};
inline constexpr CLSID CLSID_VrmlExEventInMFInt32{0x993883E2, 0xBB3A, 0x464C, {0x8C, 0x64, 0x41, 0x09, 0x45, 0x94, 0x55, 0xB7}};
inline constexpr CLSID CLSID_VrmlExEventInMFNode{0xCB90FBAC, 0x010B, 0x465C, {0x86, 0x2D, 0x8A, 0x50, 0xF5, 0x83, 0x5E, 0xDB}};
inline constexpr CLSID CLSID_VrmlExEventInMFRotation{0xB35E451E, 0xDAA8, 0x41D6, {0x92, 0xD7, 0x4A, 0x0E, 0x74, 0xF6, 0x19, 0x8E}};
inline constexpr CLSID CLSID_VrmlExEventInMFString{0x974FAAF7, 0xF07B, 0x4BDB, {0xA4, 0x72, 0xE9, 0xDF, 0x46, 0x74, 0x3E, 0x9F}};
inline constexpr CLSID CLSID_VrmlExEventInMFVec2f{0xBB68BD63, 0x7727, 0x458D, {0x83, 0xA8, 0xCE, 0xF9, 0xBA, 0x5B, 0x7C, 0x38}};
inline constexpr CLSID CLSID_VrmlExEventInMFVec3f{0x7FF66820, 0x03AD, 0x4EA9, {0x8A, 0xB8, 0xFD, 0x3B, 0xC2, 0x0F, 0xC4, 0xFC}};
inline constexpr CLSID CLSID_VrmlExEventInSFBool{0x7857AF1E, 0x2C94, 0x43EF, {0x80, 0xE1, 0xE3, 0x50, 0xDB, 0x40, 0x97, 0x40}};
inline constexpr CLSID CLSID_VrmlExEventInSFColor{0x718047B9, 0xB961, 0x423F, {0x81, 0x09, 0x7B, 0x08, 0x15, 0xA7, 0x47, 0x42}};
inline constexpr CLSID CLSID_VrmlExEventInSFFloat{0xE13E6978, 0x2712, 0x4114, {0x9D, 0xF9, 0x55, 0x4B, 0xFB, 0x99, 0xEF, 0xA2}};
inline constexpr CLSID CLSID_VrmlExEventInSFImage{0x261C155D, 0x3963, 0x49C6, {0xAD, 0x30, 0xA0, 0xA9, 0x3A, 0xB0, 0xDF, 0x99}};
inline constexpr CLSID CLSID_VrmlExEventInSFInt32{0x3476FC4D, 0xA1FC, 0x42A7, {0x9D, 0x16, 0x15, 0x32, 0x28, 0x44, 0x49, 0x34}};
inline constexpr CLSID CLSID_VrmlExEventInSFNode{0x79D57F75, 0xB6EE, 0x4642, {0x86, 0xD9, 0x75, 0x18, 0xF2, 0x4E, 0xC4, 0xE3}};
inline constexpr CLSID CLSID_VrmlExEventInSFRotation{0x3C371002, 0x910B, 0x4DBA, {0x96, 0x29, 0xBE, 0x80, 0xF0, 0x55, 0x56, 0x69}};
inline constexpr CLSID CLSID_VrmlExEventInSFString{0x9062B046, 0x2355, 0x46AF, {0xB0, 0xC7, 0xC0, 0x21, 0x1A, 0xEB, 0xCB, 0x9D}};
inline constexpr CLSID CLSID_VrmlExEventInSFTime{0x4B7DDF51, 0x34BE, 0x443D, {0x9D, 0xC7, 0xF3, 0xD2, 0x6C, 0xC9, 0x90, 0x89}};
inline constexpr CLSID CLSID_VrmlExEventInSFVec2f{0xD1B46FD6, 0x9A58, 0x45D0, {0xA7, 0x47, 0x9C, 0x23, 0xA3, 0xD7, 0x60, 0xB5}};
inline constexpr CLSID CLSID_VrmlExEventInSFVec3f{0x3D2FDDFD, 0x372E, 0x4B53, {0xA2, 0x4C, 0xF7, 0x03, 0x17, 0xAC, 0xDF, 0xC5}};
inline constexpr CLSID CLSID_VrmlExEventOut{0x88FBDB6A, 0xD531, 0x4E15, {0x90, 0x78, 0x78, 0x7E, 0x67, 0x2B, 0x12, 0xE2}};
inline constexpr CLSID CLSID_VrmlExEventOutObserver{0xC58A2AFA, 0x203B, 0x48F3, {0x84, 0x3A, 0xE2, 0x57, 0x5C, 0x37, 0x92, 0x3A}};
// The shared base of the multiple-value event-outs has identifiers of its own, so a client can ask
// for the size of a field without knowing its element type.
inline constexpr CLSID CLSID_VrmlExEventOutMField{0x64D124E9, 0xCDEC, 0x4237, {0xBF, 0x1B, 0xAD, 0x89, 0xC5, 0xCF, 0x41, 0x54}};
inline constexpr CLSID CLSID_VrmlExEventOutMFColor{0x2645FDFF, 0xC5D5, 0x4C48, {0xB0, 0xD2, 0xDF, 0x46, 0xC8, 0x38, 0x40, 0xB1}};
inline constexpr CLSID CLSID_VrmlExEventOutMFFloat{0x58DF49D9, 0x0CB0, 0x4228, {0x9A, 0xE9, 0xCE, 0xBE, 0xEA, 0x6B, 0x91, 0x54}};
inline constexpr CLSID CLSID_VrmlExEventOutMFInt32{0x26F2CF65, 0x0CA9, 0x43DD, {0xAC, 0x10, 0x1D, 0xF9, 0x96, 0xD6, 0xAD, 0x92}};
inline constexpr CLSID CLSID_VrmlExEventOutMFNode{0xD34F5D3E, 0xBB7E, 0x492A, {0x8E, 0x16, 0xCE, 0xB2, 0x28, 0x8F, 0x2A, 0xB1}};
inline constexpr CLSID CLSID_VrmlExEventOutMFRotation{0x48E4EFF8, 0xC947, 0x4B17, {0x84, 0x4D, 0x10, 0x70, 0x4D, 0x09, 0x2E, 0x65}};
inline constexpr CLSID CLSID_VrmlExEventOutMFString{0x086A9ED0, 0x64EA, 0x4918, {0x93, 0x10, 0x87, 0x35, 0x10, 0x6C, 0x30, 0x8E}};
inline constexpr CLSID CLSID_VrmlExEventOutMFVec2f{0xB0BF23A0, 0x0562, 0x4E70, {0xBD, 0x60, 0x9A, 0x59, 0x59, 0x3B, 0x27, 0xD5}};
inline constexpr CLSID CLSID_VrmlExEventOutMFVec3f{0xB0379CFE, 0xAC44, 0x4AAD, {0xA6, 0x7D, 0xF8, 0x25, 0x05, 0x68, 0x7D, 0x1C}};
inline constexpr CLSID CLSID_VrmlExEventOutSFBool{0xB43C889B, 0xC495, 0x4FE0, {0xA5, 0xF5, 0x2D, 0xAD, 0x60, 0x77, 0x7A, 0x1B}};
inline constexpr CLSID CLSID_VrmlExEventOutSFColor{0x9C5ABAB3, 0xBC70, 0x4FF6, {0xA1, 0x13, 0x83, 0x43, 0x2A, 0x98, 0x58, 0xAA}};
inline constexpr CLSID CLSID_VrmlExEventOutSFFloat{0xFA600B86, 0x70AF, 0x41E7, {0x9E, 0xF7, 0xF3, 0xCB, 0x76, 0x8E, 0x86, 0xB0}};
inline constexpr CLSID CLSID_VrmlExEventOutSFImage{0x79CF3827, 0x6D24, 0x4313, {0x95, 0xEC, 0x8D, 0x21, 0x0E, 0xE5, 0xCD, 0x4F}};
inline constexpr CLSID CLSID_VrmlExEventOutSFInt32{0xDC4841F1, 0xEF6A, 0x4CD5, {0x98, 0xB7, 0x2F, 0x53, 0x86, 0x57, 0xA6, 0xDB}};
inline constexpr CLSID CLSID_VrmlExEventOutSFNode{0xAFFA9D95, 0xA488, 0x48CC, {0x8B, 0x2B, 0xFA, 0xF5, 0xF4, 0xD8, 0x14, 0x93}};
inline constexpr CLSID CLSID_VrmlExEventOutSFRotation{0xF676A0F7, 0x34A4, 0x4BCE, {0x80, 0x55, 0xED, 0xF0, 0x4A, 0xF0, 0x4A, 0x6F}};
inline constexpr CLSID CLSID_VrmlExEventOutSFString{0xD15E0D63, 0xA64E, 0x4285, {0xA4, 0x85, 0x02, 0x10, 0xE9, 0x38, 0x09, 0x82}};
inline constexpr CLSID CLSID_VrmlExEventOutSFTime{0xEB38BE5E, 0xE5E7, 0x4A7A, {0x99, 0xFD, 0xCF, 0xCD, 0x91, 0x31, 0x84, 0xE0}};
inline constexpr CLSID CLSID_VrmlExEventOutSFVec2f{0xD11C50AA, 0x67D5, 0x4067, {0xB6, 0x7F, 0x19, 0xA6, 0x08, 0x5C, 0xA9, 0xAC}};
inline constexpr CLSID CLSID_VrmlExEventOutSFVec3f{0x576F7A98, 0xFB67, 0x4801, {0x9D, 0xE0, 0x44, 0x92, 0x19, 0xB5, 0xC0, 0xAD}};
// This class identifier has no IID partner in the list that follows.
inline constexpr CLSID CLSID_VrmlExFieldBase{0xF7160EF5, 0xE42F, 0x463F, {0xAB, 0x47, 0xB0, 0x45, 0x94, 0xDA, 0xD6, 0x29}};
// QueryInterface compares against these values. A changed method list or signature under an
// unchanged IID would let an old client call the wrong slot or pass the wrong arguments.
inline constexpr IID IID_IVrmlExBrowser{0xEEFCF159, 0xC0C0, 0x43AA, {0xA4, 0xF7, 0x8A, 0x0B, 0x53, 0xB7, 0x47, 0x14}};
inline constexpr IID IID_IVrmlExNode{0xA9888061, 0x0805, 0x4230, {0x8A, 0x82, 0x5C, 0xB6, 0x3F, 0x17, 0x32, 0xFD}};
inline constexpr IID IID_IVrmlExEventIn{0xAA86071D, 0x8434, 0x4BBA, {0x9C, 0x36, 0xA8, 0x93, 0xD9, 0x98, 0xDD, 0x83}};
inline constexpr IID IID_IVrmlExEventInMFColor{0x3F2EA636, 0x6414, 0x41C2, {0x93, 0x21, 0x3A, 0x84, 0xC3, 0xE7, 0xB0, 0xAC}};
inline constexpr IID IID_IVrmlExEventInMFFloat{0x92AE3D89, 0xF167, 0x4C7B, {0x8E, 0xE5, 0xA1, 0xA5, 0x9C, 0x41, 0x7B, 0xEB}};
inline constexpr IID IID_IVrmlExEventInMFInt32{0x4A366EB2, 0x00D8, 0x4F65, {0x90, 0x0F, 0x22, 0x64, 0x35, 0xCB, 0x30, 0xF6}};
inline constexpr IID IID_IVrmlExEventInMFNode{0xFA49A9CA, 0xFD41, 0x49E9, {0xAA, 0xEB, 0x0D, 0x9E, 0x15, 0x7B, 0xD0, 0x54}};
inline constexpr IID IID_IVrmlExEventInMFRotation{0x894CA071, 0xEF9C, 0x4E3C, {0xAC, 0x8B, 0x7C, 0x5E, 0xBB, 0x97, 0x46, 0x33}};
inline constexpr IID IID_IVrmlExEventInMFString{0x727A8A7B, 0x9CEB, 0x4C8C, {0xA5, 0x1E, 0x53, 0x8D, 0x8C, 0x11, 0x5F, 0x24}};
inline constexpr IID IID_IVrmlExEventInMFVec2f{0xF8F73F2E, 0x9D7A, 0x4D9B, {0x96, 0xB1, 0x11, 0x52, 0xB9, 0x06, 0xA4, 0x98}};
inline constexpr IID IID_IVrmlExEventInMFVec3f{0xAD75D0F7, 0xCAB0, 0x4E9A, {0xA7, 0x51, 0xD4, 0x95, 0x7A, 0xD2, 0x9F, 0x50}};
inline constexpr IID IID_IVrmlExEventInSFBool{0x8A7BA80E, 0x70E3, 0x43B2, {0xB0, 0x79, 0x9F, 0x3E, 0x8A, 0x79, 0x1B, 0x73}};
inline constexpr IID IID_IVrmlExEventInSFColor{0x08668FD1, 0x42F0, 0x436E, {0x83, 0x31, 0xF0, 0x72, 0x7C, 0x18, 0xED, 0xBC}};
inline constexpr IID IID_IVrmlExEventInSFFloat{0xA562DE43, 0x8C49, 0x47C3, {0x8A, 0x2D, 0x1D, 0x19, 0x66, 0x11, 0xB3, 0x67}};
inline constexpr IID IID_IVrmlExEventInSFImage{0x5DEA4C77, 0xFC82, 0x498B, {0xBF, 0x47, 0x11, 0x56, 0x3F, 0x6A, 0x9D, 0x2C}};
inline constexpr IID IID_IVrmlExEventInSFInt32{0x3A74F9ED, 0x2EDC, 0x4B94, {0x88, 0x3E, 0xF9, 0x00, 0xD3, 0xC5, 0xC2, 0x72}};
inline constexpr IID IID_IVrmlExEventInSFNode{0x6DB426B0, 0x4890, 0x4E52, {0xAA, 0x39, 0x8D, 0xAB, 0xC1, 0xC6, 0x88, 0xB9}};
inline constexpr IID IID_IVrmlExEventInSFRotation{0x8C7FD2FE, 0x97B2, 0x4A2E, {0xB1, 0x84, 0x9C, 0x7B, 0x9A, 0xB5, 0x3C, 0x3B}};
inline constexpr IID IID_IVrmlExEventInSFString{0x634AFAE7, 0x23C0, 0x494B, {0x95, 0x43, 0x8E, 0x82, 0xED, 0xF3, 0xE5, 0x51}};
inline constexpr IID IID_IVrmlExEventInSFTime{0xF30EC893, 0xD056, 0x47F7, {0x95, 0x68, 0x63, 0x57, 0x3F, 0x37, 0x67, 0x61}};
inline constexpr IID IID_IVrmlExEventInSFVec2f{0xB42EEC27, 0xBCBC, 0x4BFB, {0xAC, 0x34, 0x62, 0x4B, 0xF8, 0x17, 0xDF, 0x6E}};
inline constexpr IID IID_IVrmlExEventInSFVec3f{0xDD949571, 0x2D8C, 0x45E2, {0xBC, 0xC3, 0x19, 0xB7, 0x61, 0x72, 0x85, 0x85}};
inline constexpr IID IID_IVrmlExEventOut{0xF2545372, 0x6364, 0x4C00, {0x91, 0x50, 0x9E, 0x07, 0x4B, 0x8F, 0x44, 0xDB}};
inline constexpr IID IID_IVrmlExEventOutObserver{0x36AE0460, 0xE999, 0x41F4, {0xA6, 0x58, 0xC4, 0x5E, 0x50, 0x96, 0xE9, 0xB7}};
inline constexpr IID IID_IVrmlExEventOutMField{0x4D14938B, 0xA3A9, 0x48C8, {0x99, 0x81, 0x5F, 0x28, 0x9D, 0x21, 0xAE, 0xF3}};
inline constexpr IID IID_IVrmlExEventOutMFColor{0x46AB6C49, 0xE94C, 0x4D05, {0xA2, 0xC1, 0x00, 0x9E, 0x27, 0xFB, 0x89, 0x4F}};
inline constexpr IID IID_IVrmlExEventOutMFFloat{0xBD4E01A7, 0x9314, 0x44A7, {0xAF, 0xC5, 0x9B, 0xD8, 0xDE, 0xDE, 0x2C, 0x8E}};
inline constexpr IID IID_IVrmlExEventOutMFInt32{0x55DEE40F, 0x0517, 0x4D5F, {0xAE, 0x5A, 0x69, 0xEB, 0xFE, 0x6A, 0xF7, 0x7A}};
inline constexpr IID IID_IVrmlExEventOutMFNode{0x5FCF3E15, 0x213E, 0x4C27, {0x8B, 0x0A, 0x54, 0x19, 0x46, 0xAF, 0xA7, 0x2D}};
inline constexpr IID IID_IVrmlExEventOutMFRotation{0xD7D2E6FF, 0xE9D1, 0x455E, {0xA7, 0xE8, 0x06, 0x61, 0x2A, 0x7A, 0xC9, 0xEC}};
inline constexpr IID IID_IVrmlExEventOutMFString{0xF7583A2C, 0xBE99, 0x4F91, {0x84, 0x86, 0xC2, 0x85, 0xFE, 0x42, 0x18, 0x9E}};
inline constexpr IID IID_IVrmlExEventOutMFVec2f{0x302872DA, 0x7906, 0x479A, {0x89, 0xD8, 0xB1, 0xB6, 0xCA, 0xDF, 0x7A, 0x45}};
inline constexpr IID IID_IVrmlExEventOutMFVec3f{0xABC925CF, 0x63C6, 0x430C, {0x82, 0x4C, 0x53, 0xD4, 0x1F, 0x39, 0x03, 0x12}};
inline constexpr IID IID_IVrmlExEventOutSFBool{0x7E554642, 0x6BA9, 0x419B, {0xB2, 0xC2, 0xB1, 0x60, 0x79, 0x75, 0x28, 0x23}};
inline constexpr IID IID_IVrmlExEventOutSFColor{0xB0494B22, 0x9BC8, 0x44DE, {0x89, 0x3E, 0x68, 0x5E, 0xE8, 0xEE, 0x2D, 0x7A}};
inline constexpr IID IID_IVrmlExEventOutSFFloat{0x6672AE8C, 0xFD83, 0x47EA, {0x8F, 0xA2, 0x20, 0x55, 0x8C, 0x1F, 0x5C, 0x66}};
inline constexpr IID IID_IVrmlExEventOutSFImage{0xCF9D251A, 0x412B, 0x41D1, {0xBA, 0x58, 0x3E, 0x3F, 0x71, 0xCE, 0x63, 0x2D}};
inline constexpr IID IID_IVrmlExEventOutSFInt32{0x88AD9E32, 0x5110, 0x4072, {0xBC, 0x3A, 0x1F, 0x3B, 0x86, 0x8D, 0x88, 0xC8}};
inline constexpr IID IID_IVrmlExEventOutSFNode{0x3E4B6048, 0x01E1, 0x4FFA, {0xB8, 0x1F, 0x73, 0x7A, 0x6E, 0xCE, 0x38, 0xDC}};
inline constexpr IID IID_IVrmlExEventOutSFRotation{0x2BE6B562, 0x8BCD, 0x4B31, {0x8C, 0xE4, 0x75, 0x21, 0x01, 0xB4, 0xC0, 0xCB}};
inline constexpr IID IID_IVrmlExEventOutSFString{0x26EE11E3, 0xF526, 0x44B4, {0xB8, 0xE7, 0x56, 0x1F, 0xD8, 0x29, 0x91, 0x4A}};
inline constexpr IID IID_IVrmlExEventOutSFTime{0xEF98C4D0, 0x7625, 0x48F3, {0xB0, 0xEE, 0x6D, 0x35, 0x6E, 0x61, 0x0D, 0x41}};
inline constexpr IID IID_IVrmlExEventOutSFVec2f{0x6B99E7E9, 0x344B, 0x44B8, {0x93, 0xCA, 0x23, 0x13, 0x5E, 0x53, 0x7D, 0x6B}};
inline constexpr IID IID_IVrmlExEventOutSFVec3f{0xCBE49E29, 0xF620, 0x44E4, {0x8F, 0x4A, 0x1B, 0xFD, 0x1A, 0xE6, 0x28, 0x81}};

// The same identifiers as registry text.
#define VX_LIBID_HVPRORARALIB "{78F5E54C-75E3-4961-B831-C5EAC1875B6D}"

// This descriptive text differs from the library name HVPRORARALib; it is LIBID_HVPRORARALib that
// identifies the library.
inline constexpr const char* kVrmlExTypeLibraryName = "hvpcomeai 1.0 Type Library";

// Needed because IVrmlExBrowser takes node pointers and the observer takes an event-out pointer
// before either interface is defined.
class IVrmlExNode;
class IVrmlExEventOut;

// The entry point for clients. IUnknown takes slots 0 to 2, so getName is slot 3 and replaceWorld
// slot 15. Like the other interfaces it declares no virtual destructor, since that would occupy
// slots as well; an object's lifetime runs through AddRef and Release.
class IVrmlExBrowser : public IUnknown {
public:
    // By COM's rule for out strings the client owns the text and frees it with SysFreeString. The
    // call fails once the browser has been detached from its scene.
    virtual HRESULT getName(BSTR* pName) = 0;
    virtual HRESULT getVersion(BSTR* pVersion) = 0;
    // A failed call leaves *pSpeed as it was, so test the HRESULT before reading the value.
    // getCurrentFrameRate behaves the same way.
    virtual HRESULT getCurrentSpeed(float* pSpeed) = 0;
    virtual HRESULT getCurrentFrameRate(float* pRate) = 0;
    // The pointer is written after the transaction has run, so on an earlier failure it still
    // holds whatever the client put there.
    virtual HRESULT getWorldURL(BSTR* pUrl) = 0;
    // Needs at least one URL. With numParams at 0, parameter may be null; with a positive count a
    // null array fails the call.
    virtual HRESULT loadURL(int32_t numUrls, BSTR* url, int32_t numParams, BSTR* parameter) = 0;
    virtual HRESULT setDescription(BSTR description) = 0;
    // The node is required and must come from this same browser, while numUrls may be 0. S_OK
    // means that the request was sent, not that the URL has been loaded.
    virtual HRESULT createVrmlFromURL(int32_t numUrls, BSTR* url, IVrmlExNode* node, BSTR event) = 0;
    // On success the client receives one reference and must Release it. An unknown name gives
    // E_FAIL and a null pointer.
    virtual HRESULT getNode(BSTR name, IVrmlExNode** ppiNode) = 0;
    // Both nodes must belong to the browser being called; a node from another browser fails the
    // call before the scene is asked. deleteRoute takes the same four arguments under the same
    // rule.
    virtual HRESULT addRoute(IVrmlExNode* piFromNode, BSTR fromEventOut, IVrmlExNode* piToNode, BSTR toEventIn) = 0;
    virtual HRESULT deleteRoute(IVrmlExNode* piFromNode, BSTR fromEventOut, IVrmlExNode* piToNode,
                                BSTR toEventIn) = 0;
    // The array comes from CoTaskMemAlloc; the client frees it with CoTaskMemFree.
    virtual HRESULT createVrmlFromString(BSTR vrmlSyntax, int32_t* numNodes, IVrmlExNode*** ppiNodes) = 0;
    // An entry that is not a node of this browser does not fail the call by itself; it is passed
    // on as a null entry. A count of 0 is accepted, even with a null array.
    virtual HRESULT replaceWorld(int32_t numNodes, IVrmlExNode** nodes) = 0;
};

// Stands for one scene node. It offers no field access of its own: values go in through event-ins
// and come out through event-outs.
class IVrmlExNode : public IUnknown {
public:
    virtual HRESULT getType(BSTR* type) = 0;
    // The result is a plain IUnknown because the fitting interface depends on the field type
    // behind the name. The client queries it for IVrmlExEventIn to learn the type, or directly for
    // a typed interface such as IVrmlExEventInSFBool. getEventOut follows the same pattern.
    virtual HRESULT getEventIn(BSTR name, IUnknown** ppiUnk) = 0;
    virtual HRESULT getEventOut(BSTR name, IUnknown** ppiUnk) = 0;
    // The scene node behind the object, without a reference.
    virtual HRESULT reserved(void** reserv) = 0;
};

// ---- event-ins -------------------------------------------------------------------------
class IVrmlExEventIn : public IUnknown {
public:
    // Takes slot 3, so setValue is slot 4 in the derived interfaces and set1Value is slot 5 in the
    // multiple-value ones. A method added to this base would shift them all.
    virtual HRESULT getType(VrmlExFieldTypes* type) = 0;
};

class IVrmlExEventInSFBool : public IVrmlExEventIn {
public:
    // A 16-bit value, the width of COM's VARIANT_BOOL, whose true is -1. It must not be narrowed
    // to the one-byte C++ bool.
    virtual HRESULT setValue(short value) = 0;
};
class IVrmlExEventInSFColor : public IVrmlExEventIn {
public:
    // The parameter is really a float*, so the compiler does not check the 3; the caller must
    // supply three floats, in VRML order red, green, blue.
    virtual HRESULT setValue(float value[3]) = 0;
};
class IVrmlExEventInSFFloat : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(float value) = 0;
};
class IVrmlExEventInSFImage : public IVrmlExEventIn {
public:
    // There is no length parameter, so the size of pixels follows from the other three: an image
    // of 2 by 2 with 3 components takes 12 bytes.
    virtual HRESULT setValue(int32_t width, int32_t height, int32_t numComponents, unsigned char* pixels) = 0;
};
class IVrmlExEventInSFInt32 : public IVrmlExEventIn {
public:
    // VRML's SFInt32 is signed but travels here as unsigned with the same bits, so -1 is passed as
    // 0xFFFFFFFF.
    virtual HRESULT setValue(uint32_t value) = 0;
};
class IVrmlExEventInSFNode : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(IVrmlExNode* piValue) = 0;
};
class IVrmlExEventInSFRotation : public IVrmlExEventIn {
public:
    // In VRML the first three floats are the rotation axis and the fourth is the angle in radians.
    virtual HRESULT setValue(float value[4]) = 0;
};
class IVrmlExEventInSFString : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(BSTR value) = 0;
};
class IVrmlExEventInSFTime : public IVrmlExEventIn {
public:
    // VRML times are seconds since the start of 1970, which need a double: a float cannot resolve
    // single seconds at such magnitudes.
    virtual HRESULT setValue(double value) = 0;
};
class IVrmlExEventInSFVec2f : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(float value[2]) = 0;
};
class IVrmlExEventInSFVec3f : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(float value[3]) = 0;
};

class IVrmlExEventInMFColor : public IVrmlExEventIn {
public:
    // value points to num rows of three floats lying back to back, so two colors are six
    // consecutive floats, not two separate pointers.
    virtual HRESULT setValue(int32_t num, float (*value)[3]) = 0;
    // Replaces one element and leaves the client free of resending the array; the element has the
    // form that the single-value setValue takes.
    virtual HRESULT set1Value(int32_t index, float value[3]) = 0;
};
class IVrmlExEventInMFFloat : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(int32_t num, float* value) = 0;
    virtual HRESULT set1Value(int32_t index, float value) = 0;
};
class IVrmlExEventInMFInt32 : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(int32_t num, uint32_t* value) = 0;
    virtual HRESULT set1Value(int32_t index, uint32_t value) = 0;
};
class IVrmlExEventInMFNode : public IVrmlExEventIn {
public:
    // Unlike the float rows, this is an array of pointers, one interface pointer for each node.
    virtual HRESULT setValue(int32_t num, IVrmlExNode** ppiNode) = 0;
    virtual HRESULT set1Value(int32_t index, IVrmlExNode* piNode) = 0;
};
class IVrmlExEventInMFRotation : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(int32_t num, float (*value)[4]) = 0;
    virtual HRESULT set1Value(int32_t index, float value[4]) = 0;
};
class IVrmlExEventInMFString : public IVrmlExEventIn {
public:
    // An array of num separate BSTRs, which the client still has to free itself under COM's rule
    // for in parameters.
    virtual HRESULT setValue(int32_t num, BSTR* value) = 0;
    virtual HRESULT set1Value(int32_t index, BSTR value) = 0;
};
class IVrmlExEventInMFVec2f : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(int32_t num, float (*value)[2]) = 0;
    virtual HRESULT set1Value(int32_t index, float value[2]) = 0;
};
class IVrmlExEventInMFVec3f : public IVrmlExEventIn {
public:
    virtual HRESULT setValue(int32_t num, float (*value)[3]) = 0;
    virtual HRESULT set1Value(int32_t index, float value[3]) = 0;
};

// ---- event-outs ------------------------------------------------------------------------
class IVrmlExEventOutObserver : public IUnknown {
public:
    // Implemented by the client and called by the server side. It hands over the base interface,
    // so an observer that needs the value queries it for the typed one.
    virtual HRESULT Callback(IVrmlExEventOut* value, double timeStamp, void* userData) = 0;
};

class IVrmlExEventOut : public IUnknown {
public:
    virtual HRESULT getType(VrmlExFieldTypes* pValue) = 0;
    // The data pointer is opaque to this interface; userData in Callback is where an observer
    // receives such a pointer. Slot 4 here puts the first method of a derived event-out in slot 5.
    virtual HRESULT advise(IVrmlExEventOutObserver* piObserver, void* data) = 0;
};

class IVrmlExEventOutSFBool : public IVrmlExEventOut {
public:
    virtual HRESULT getValue(short* value) = 0;
};
class IVrmlExEventOutSFColor : public IVrmlExEventOut {
public:
    // Fills three floats that the caller provides, so nothing has to be freed afterwards. The
    // rotation and vector versions work alike with four, two or three floats.
    virtual HRESULT getValue(float value[3]) = 0;
};
class IVrmlExEventOutSFFloat : public IVrmlExEventOut {
public:
    virtual HRESULT getValue(float* value) = 0;
};
class IVrmlExEventOutSFImage : public IVrmlExEventOut {
public:
    // An image is read through four calls rather than one getValue. The pixel bytes mean nothing
    // without the width, height and component count.
    virtual HRESULT getWidth(int32_t* width) = 0;
    virtual HRESULT getHeight(int32_t* height) = 0;
    virtual HRESULT getNumComponents(int32_t* numComponents) = 0;
    virtual HRESULT getPixels(int32_t* num, unsigned char** value) = 0;
};
class IVrmlExEventOutSFInt32 : public IVrmlExEventOut {
public:
    virtual HRESULT getValue(uint32_t* value) = 0;
};
class IVrmlExEventOutSFNode : public IVrmlExEventOut {
public:
    // By COM's rule an interface pointer handed out carries a reference, which the client
    // releases.
    virtual HRESULT getValue(IVrmlExNode** value) = 0;
};
class IVrmlExEventOutSFRotation : public IVrmlExEventOut {
public:
    virtual HRESULT getValue(float value[4]) = 0;
};
class IVrmlExEventOutSFString : public IVrmlExEventOut {
public:
    virtual HRESULT getValue(BSTR* value) = 0;
};
class IVrmlExEventOutSFTime : public IVrmlExEventOut {
public:
    virtual HRESULT getValue(double* value) = 0;
};
class IVrmlExEventOutSFVec2f : public IVrmlExEventOut {
public:
    virtual HRESULT getValue(float value[2]) = 0;
};
class IVrmlExEventOutSFVec3f : public IVrmlExEventOut {
public:
    virtual HRESULT getValue(float value[3]) = 0;
};

// Puts getSize in slot 5, ahead of the typed methods, which moves getValue to slot 6 where the
// single-value event-outs have it in slot 5.
class IVrmlExEventOutMField : public IVrmlExEventOut {
public:
    virtual HRESULT getSize(int32_t* size) = 0;
};

// getValue hands out a new array that the client gives back through free of the same
// object (the strings inside an MFString array are the client's to free).
class IVrmlExEventOutMFColor : public IVrmlExEventOutMField {
public:
    // The client declares float (*rows)[3], passes &rows, and then reads rows[i][0] to rows[i][2]
    // for i below *num.
    virtual HRESULT getValue(int32_t* num, float (**values)[3]) = 0;
    // Copies one element into the caller's own storage, so unlike getValue it leaves no array to
    // give back.
    virtual HRESULT get1Value(int32_t index, float value[3]) = 0;
    // Inside a class with this method an unqualified free(p) finds the member, not the C library
    // function; an implementation that wants the latter must write ::free or std::free.
    virtual HRESULT free(float (**values)[3]) = 0;
};
class IVrmlExEventOutMFFloat : public IVrmlExEventOutMField {
public:
    virtual HRESULT getValue(int32_t* num, float** values) = 0;
    virtual HRESULT get1Value(int32_t index, float* value) = 0;
    virtual HRESULT free(float** values) = 0;
};
class IVrmlExEventOutMFInt32 : public IVrmlExEventOutMField {
public:
    virtual HRESULT getValue(int32_t* num, uint32_t** values) = 0;
    virtual HRESULT get1Value(int32_t index, uint32_t* value) = 0;
    virtual HRESULT free(uint32_t** values) = 0;
};
class IVrmlExEventOutMFNode : public IVrmlExEventOutMField {
public:
    // One level of indirection more than the numeric arrays, because the elements are themselves
    // interface pointers. This interface declares no free, so the return rule above does not reach
    // it.
    virtual HRESULT getValue(int32_t* num, IVrmlExNode*** pppiValues) = 0;
    virtual HRESULT get1Value(int32_t index, IVrmlExNode** value) = 0;
};
class IVrmlExEventOutMFRotation : public IVrmlExEventOutMField {
public:
    virtual HRESULT getValue(int32_t* num, float (**values)[4]) = 0;
    virtual HRESULT get1Value(int32_t index, float value[4]) = 0;
    virtual HRESULT free(float (**values)[4]) = 0;
};
class IVrmlExEventOutMFString : public IVrmlExEventOutMField {
public:
    virtual HRESULT getValue(int32_t* num, BSTR** values) = 0;
    virtual HRESULT get1Value(int32_t index, BSTR* value) = 0;
    // Takes the array itself; the strings in it have to be freed first, while the array that holds
    // their pointers still exists.
    virtual HRESULT free(BSTR** values) = 0;
};
class IVrmlExEventOutMFVec2f : public IVrmlExEventOutMField {
public:
    virtual HRESULT getValue(int32_t* num, float (**values)[2]) = 0;
    virtual HRESULT get1Value(int32_t index, float value[2]) = 0;
    virtual HRESULT free(float (**values)[2]) = 0;
};
// Has the same method shapes as IVrmlExEventOutMFColor, so a mix-up between the two would go
// unnoticed by layout; the IID is what tells colors from vectors.
class IVrmlExEventOutMFVec3f : public IVrmlExEventOutMField {
public:
    virtual HRESULT getValue(int32_t* num, float (**values)[3]) = 0;
    virtual HRESULT get1Value(int32_t index, float value[3]) = 0;
    virtual HRESULT free(float (**values)[3]) = 0;
};

// Exports of the server, looked up by name: the browser around a scene (one reference for
// the caller, null when it cannot be made), the control's detachment of that browser
// before its scene goes, and the observer call the control's container makes.
class ZpSceneAPI;
using VrmlExCreateBrowserProc = IVrmlExBrowser* (*)(ZpSceneAPI* scene);
using VrmlExDetachBrowserProc = HRESULT (*)(IVrmlExBrowser* browser);
using VrmlExFireThreadProc = HRESULT (*)(IVrmlExEventOutObserver* observer, IVrmlExEventOut* eventOut,
                                         void* userData);
