/*
 * Finds the node and its field afresh on the transaction thread, giving derived transactions null
 * once the scene is detached or the field's type differs.
 */
#include "VrmlExFieldTransaction.h"

#include "VrmlExLink.h"
#include "VrmlExLinked.h"
#include "ZpField.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpSceneAPI.h"

VrmlExFieldTransaction::VrmlExFieldTransaction(VrmlExLinked& owner, IUnknown* holder, int32_t fieldIndex,
                                               int32_t type, bool write)
    : VrmlExBrowserTransaction(owner.link()), mOwner(owner), mHolder(holder),
      mIndex(static_cast<short>(fieldIndex)), mType(type), mWrite(write) {
    mHolder->AddRef();
}

VrmlExFieldTransaction::~VrmlExFieldTransaction() { mHolder->Release(); }

ZpNodeData* VrmlExFieldTransaction::nodeData() const {
    // Detachment takes the nodes on this same thread, so a node found here keeps its reference
    // until execute returns.
    ZpNode* node = mLink->attached() ? mOwner.sceneNode() : nullptr;
    return node ? node->getNodeData() : nullptr;
}

ZpField* VrmlExFieldTransaction::field(ZpNodeData* data) const {
    ZpField* field = data ? data->getField(mIndex) : nullptr;
    // A bad type counts as a missing field, so one null check covers both.
    return field && field->getType() == mType ? field : nullptr;
}

void VrmlExFieldTransaction::requestRedraw() const {
    if (ZpSceneAPI* scene = mLink->scene()) scene->requestRedraw(0);
}
