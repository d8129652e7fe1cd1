/*
 * Casts across from the view to the owner interface; a null view gives null.
 */
#include "KelD3DDeviceOwner.h"

#include "KelView.h"

KelD3DRenderer* KelD3DDeviceOwner::deviceOf(KelView* view) {
    auto* owner = dynamic_cast<KelD3DDeviceOwner*>(view);
    return owner ? owner->getDevice() : nullptr;
}
