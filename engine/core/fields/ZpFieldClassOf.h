/*
 * Maps a field type code to the class that stores its values, entirely at compile time.
 * Single-valued codes lead to an SField instantiation, except SFNode, which has its own class, as
 * has each mapped multi-valued code. The primary template is declared but never defined, so asking
 * for the class of an unmapped code fails to compile.
 */
#pragma once

#include <cstdint>

#include "MFColor.h"
#include "MFFloat.h"
#include "MFInt32.h"
#include "MFNode.h"
#include "MFRotation.h"
#include "MFString.h"
#include "MFTime.h"
#include "MFVec2f.h"
#include "MFVec3f.h"
#include "SFNode.h"
#include "SField.h"
#include "ZpField.h"

// The field class that holds values of a type code, for typed access to node fields
// at compile time. MFBool and MFImage have no class and no specialisation.
template <ZpField::Type T>
struct ZpFieldClassOf;

// A class changed here must change in typeTable of ZpFieldFactory.cpp too: ZpFieldSlot.h sizes
// slots from this mapping, while ZpField::create builds from that table.
template <> struct ZpFieldClassOf<ZpField::SFBool> { using type = SField<bool>; };
template <> struct ZpFieldClassOf<ZpField::SFColor> { using type = SField<VbColor>; };
template <> struct ZpFieldClassOf<ZpField::SFFloat> { using type = SField<float>; };
template <> struct ZpFieldClassOf<ZpField::SFImage> { using type = SField<VbImage>; };
template <> struct ZpFieldClassOf<ZpField::SFInt32> { using type = SField<int32_t>; };
template <> struct ZpFieldClassOf<ZpField::SFNode> { using type = SFNode; };
template <> struct ZpFieldClassOf<ZpField::SFRotation> { using type = SField<ZptRotation>; };
template <> struct ZpFieldClassOf<ZpField::SFString> { using type = SField<VbString>; };
template <> struct ZpFieldClassOf<ZpField::SFTime> { using type = SField<VbTime>; };
template <> struct ZpFieldClassOf<ZpField::SFVec2f> { using type = SField<ZptVec2f>; };
template <> struct ZpFieldClassOf<ZpField::SFVec3f> { using type = SField<ZptVec3f>; };
// Code 11 is skipped before this one and 14 after MFFloat, so slotSizes writes a literal 0 there
// instead of calling slotOf.
template <> struct ZpFieldClassOf<ZpField::MFColor> { using type = MFColor; };
template <> struct ZpFieldClassOf<ZpField::MFFloat> { using type = MFFloat; };
template <> struct ZpFieldClassOf<ZpField::MFInt32> { using type = MFInt32; };
template <> struct ZpFieldClassOf<ZpField::MFNode> { using type = MFNode; };
template <> struct ZpFieldClassOf<ZpField::MFRotation> { using type = MFRotation; };
template <> struct ZpFieldClassOf<ZpField::MFString> { using type = MFString; };
template <> struct ZpFieldClassOf<ZpField::MFTime> { using type = MFTime; };
template <> struct ZpFieldClassOf<ZpField::MFVec2f> { using type = MFVec2f; };
template <> struct ZpFieldClassOf<ZpField::MFVec3f> { using type = MFVec3f; };
