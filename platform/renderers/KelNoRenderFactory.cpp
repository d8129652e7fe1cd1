/*
 * Maps numeric type ids to new objects: the drawing kinds get their NoRender classes, and the rest
 * of the supported ids go to the shared kelCreateUtilityObject. The factory has no state of its
 * own, so the one static instance can serve any number of requests.
 */
#include "KelNoRenderFactory.h"

#include <new>

#include "KelNoRenderBackground.h"
#include "KelNoRenderBitmap.h"
#include "KelNoRenderFaceSet.h"
#include "KelNoRenderFog.h"
#include "KelNoRenderLight.h"
#include "KelNoRenderLineSet.h"
#include "KelNoRenderMaterial.h"
#include "KelNoRenderPointSet.h"
#include "KelNoRenderTexture.h"
#include "KelNoRenderView.h"
#include "KelUtilityObjects.h"

extern "C" {
KelNoRenderFactory StaticKelFactory;
}

// An unknown id and a failed allocation both come back as null, since the nothrow form of new does
// not throw when memory runs out.
KelObject* KelNoRenderFactory::create(int typeId) {
    switch (typeId) {
        case 1: return new (std::nothrow) KelNoRenderView();
        case 2: return new (std::nothrow) KelNoRenderTexture();
        case 3: return new (std::nothrow) KelNoRenderMaterial();
        case 7: return new (std::nothrow) KelNoRenderFaceSet();
        case 9: return new (std::nothrow) KelNoRenderBitmap();
        case 11: return new (std::nothrow) KelNoRenderLight();
        case 13: return new (std::nothrow) KelNoRenderFog();
        case 14: return new (std::nothrow) KelNoRenderLineSet();
        case 15: return new (std::nothrow) KelNoRenderPointSet();
        case 19: return new (std::nothrow) KelNoRenderBackground();
        case 5: case 6: case 12: case 16: case 18: return kelCreateUtilityObject(typeId);
        default: return nullptr;
    }
}

// This list must name the same ids as create; an id added to one belongs in the other.
bool KelNoRenderFactory::isSupported(int typeId) {
    switch (typeId) {
        case 1: case 2: case 3: case 5: case 6: case 7: case 9: case 11:
        case 12: case 13: case 14: case 15: case 16: case 18: case 19: return true;
        default: return false;
    }
}

bool KelNoRenderFactory::isCompatible(uint32_t playerVersion) {
    // The high half must match exactly and the low half may be at most 1: 0x160001 and 0x160000
    // pass, while 0x160002 and 0x170000 fail.
    return (playerVersion >> 16) == 0x0016 && (playerVersion & 0xFFFF) <= 1;
}
