/*
 * Carries out the browser's calls against the scene. Each execute asks the link for the scene and
 * answers ZP_FAILURE when there is none, then makes its scene call and leaves what the caller
 * needs in public members. Finding a node by name and building nodes from text also make client
 * objects, which happens under the link's mutex and passes each object one node reference to keep.
 * The scene only queues route changes, so their answer is worked out beforehand from the fields
 * and the existing routes.
 */
#include "VrmlExBrowserTransactions.h"

#include <mutex>

#include "VbArray.h"
#include "VrmlExLink.h"
#include "VrmlExNode.h"
#include "ZpField.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpRoute.h"
#include "ZpRouteList.h"
#include "ZpSceneAPI.h"
#include "ZpStatus.h"
#include "ZpVProto.h"

VrmlExBrowserTransaction::VrmlExBrowserTransaction(VrmlExLink* link) : mLink(link) { mLink->ref(); }

VrmlExBrowserTransaction::~VrmlExBrowserTransaction() { mLink->unref(); }

uint32_t VrmlExGetSpeedTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    if (!scene) return ZP_FAILURE;
    result = scene->getCurrentSpeed();
    return ZP_SUCCESS;
}

uint32_t VrmlExGetFrameRateTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    if (!scene) return ZP_FAILURE;
    result = scene->getCurrentFrameRate();
    return ZP_SUCCESS;
}

uint32_t VrmlExGetWorldURLTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    if (!scene) return ZP_FAILURE;
    // Copied into a std::string of the transaction's own, so the caller can read it after execute
    // has returned.
    result = scene->getWorldURL().getString();
    return ZP_SUCCESS;
}

uint32_t VrmlExLoadURLTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    if (!scene) return ZP_FAILURE;
    // An empty parameter list goes in as a null pointer with count 0, because data() of an empty
    // vector need not be null.
    scene->loadURL(mUrls.data(), static_cast<uint32_t>(mUrls.size()), mParameters.empty() ? nullptr : mParameters.data(),
                   static_cast<uint32_t>(mParameters.size()), 1);
    return ZP_SUCCESS;
}

uint32_t VrmlExSetDescriptionTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    if (!scene) return ZP_FAILURE;
    scene->setDescription(mText);
    return ZP_SUCCESS;
}

uint32_t VrmlExCreateFromURLTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    // A null target covers both a detached link and an object without a node, so one test handles
    // the two.
    ZpNode* target = scene ? mTarget->sceneNode() : nullptr;
    if (!target) return ZP_FAILURE;
    scene->createVrmlFromURL(mUrls.empty() ? nullptr : mUrls.data(), static_cast<uint32_t>(mUrls.size()), target,
                             mEvent);
    // Tells the caller only that the request reached the scene, not that it produced any nodes.
    sent = true;
    return ZP_SUCCESS;
}

uint32_t VrmlExGetNodeTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    ZpNode* node = scene ? scene->getNode(mName) : nullptr;
    if (!node) return ZP_FAILURE;
    // Lookup and creation share one lock, so no other holder of the mutex can make a second object
    // for the same node in between.
    std::lock_guard<std::mutex> lock(mLink->mutex());
    result = mLink->findLocked(node);
    if (result) return ZP_SUCCESS;
    // Referenced here, on the transaction thread: once this returns a cascade may free it.
    node->ref();
    result = VrmlExNode::makeLocked(mLink, node);
    if (result) return ZP_SUCCESS;
    // Undoes the ref above. The node was only looked up, so this path must not be the one that
    // deletes it. outOfMemory then sets this failure apart from an unknown name.
    node->unrefNoDelete();
    outOfMemory = true;
    return ZP_FAILURE;
}

namespace {

// Whether a route from field out of from to field in of to exists. Records are matched by
// their fields in every chain of the source.
bool hasRoute(ZpNodeData* from, unsigned short out, ZpNodeData* to, unsigned short in) {
    ZpRouteList* list = from->getRouteList();
    if (!list) return false;
    // Incoming records can share these chains, so the direction is tested along with the peer and
    // both field indexes.
    for (int slot = 0; slot < list->getNumSlots(); ++slot)
        for (ZpRoute* route = list->getChain(slot); route; route = route->getNext())
            if (route->isRouteOut() && route->getOwnField() == out && route->getPeer() == to &&
                route->getPeerField() == in)
                return true;
    return false;
}

}  // namespace

// Changes nothing: it resolves both names to field indexes, then a delete needs just an existing
// route, while an add needs a new one between routable fields of equal type.
bool VrmlExRouteTransaction::willSucceed(ZpNode* from, ZpNode* to) const {
    ZpNodeData* fromData = from->getNodeData();
    ZpNodeData* toData = to->getNodeData();
    if (!fromData || !toData) return false;
    // The flags are swapped between the two lookups: 0, 1 asks for the eventOut form of a name and
    // 1, 0 for the eventIn form.
    unsigned short out = fromData->getFieldIndex(mEventOut, 0, 1);
    unsigned short in = toData->getFieldIndex(mEventIn, 1, 0);
    if (out == ZpVProto::notFound || in == ZpVProto::notFound) return false;
    bool exists = hasRoute(fromData, out, toData, in);
    if (!mAdd) return exists;
    // A negative slot means the field cannot be routed in that direction. A duplicate route is
    // refused as well.
    if (exists || fromData->getRouteOutSlot(out) < 0 || toData->getRouteInSlot(in) < 0) return false;
    ZpField* source = fromData->getField(static_cast<int>(out));
    ZpField* target = toData->getField(static_cast<int>(in));
    // Equal size is not enough: an SFVec3f cannot feed an SFColor, though both hold three floats.
    return source && target && source->getType() == target->getType();
}

uint32_t VrmlExRouteTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    ZpNode* from = scene ? mFrom->sceneNode() : nullptr;
    ZpNode* to = scene ? mTo->sceneNode() : nullptr;
    if (!from || !to) return ZP_FAILURE;
    // The scene applies route changes later in a transaction of their own, and warns there
    // about one it cannot make; the answer is known here already.
    bool ok = willSucceed(from, to);
    // Called even when ok is false, so the scene still gives its own warning. Adding a route that
    // exists therefore answers 0 even if the scene queued it.
    uint32_t queued = mAdd ? scene->addRoute(from, mEventOut, to, mEventIn) : scene->deleteRoute(from, mEventOut, to, mEventIn);
    result = ok && queued ? 1 : 0;
    return result ? ZP_SUCCESS : ZP_FAILURE;
}

uint32_t VrmlExCreateFromStringTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    if (!scene) return ZP_FAILURE;
    VbArray<ZpNode*>* list = scene->createVrmlFromString(mText);
    if (!list) return ZP_FAILURE;
    built = true;
    int32_t count = list->getLength();
    // Room for all objects is set aside first, so push_back does not reallocate while the mutex is
    // held.
    result.reserve(static_cast<size_t>(count));
    {
        std::lock_guard<std::mutex> lock(mLink->mutex());
        for (int32_t i = 0; i < count; ++i) {
            ZpNode* node = (*list)[i];
            // After the first failure no more objects are made and the remaining nodes are just
            // let go. With three nodes and a failure on the second, result keeps one object, nodes
            // two and three are unreferenced, and the answer is ZP_FAILURE.
            VrmlExNode* object = outOfMemory ? nullptr : VrmlExNode::makeLocked(mLink, node);
            if (object) {
                result.push_back(object);
                continue;
            }
            outOfMemory = true;
            if (node) node->unref();
        }
    }
    // By now each node's reference has gone to an object or been dropped, so just the list itself
    // is left to free.
    delete list;
    return outOfMemory ? ZP_FAILURE : ZP_SUCCESS;
}

uint32_t VrmlExReplaceWorldTransaction::execute() {
    ZpSceneAPI* scene = mLink->scene();
    if (!scene) return ZP_FAILURE;
    std::vector<ZpNode*> nodes;
    nodes.reserve(mNodes.size());
    // A null entry stays null instead of being skipped, so positions and count match the client's
    // array.
    for (VrmlExNode* object : mNodes) nodes.push_back(object ? object->sceneNode() : nullptr);
    // The new root Group takes its own references before this returns.
    scene->replaceWorld(nodes.empty() ? nullptr : nodes.data(), static_cast<int32_t>(nodes.size()));
    return ZP_SUCCESS;
}
