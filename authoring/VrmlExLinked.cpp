/*
 * Lists an object with its link while it lives, leaving before the unref that may delete the link.
 */
#include "VrmlExLinked.h"

#include "VrmlExLink.h"

VrmlExLinked::~VrmlExLinked() {
    if (!mLink) return;
    mLink->leave(this);
    mLink->unref();
}

void VrmlExLinked::attachLocked(VrmlExLink* link, ZpNode* node) {
    mLink = link;
    link->ref();
    mNode.store(node, std::memory_order_release);
    link->enterLocked(this);
}
