/*
 * Maps a type id to a newly allocated array or picker; the non-throwing form of new turns
 * exhausted memory into a null result, so one check covers both ways to fail.
 */
#include "KelUtilityObjects.h"

#include <new>

#include "KelFacePicker.h"
#include "KelFloatArray.h"

KelObject* kelCreateUtilityObject(int typeId) {
    switch (static_cast<KelObjectType>(typeId)) {
        case KelObjectType::Coordinates: return new (std::nothrow) KelCoordinateArray();
        case KelObjectType::Normals: return new (std::nothrow) KelNormalArray();
        case KelObjectType::TexCoords: return new (std::nothrow) KelTexCoordArray();
        case KelObjectType::Colors: return new (std::nothrow) KelColorArray();
        case KelObjectType::Picker: return new (std::nothrow) KelFacePicker();
        default: return nullptr;
    }
}
