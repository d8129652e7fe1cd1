/*
 * Gives clients the type of a scene node, its raw pointer and event objects for its fields. The
 * type and pointer are read directly under the link's mutex, while an event look-up is run as a
 * transaction whose public members carry the result back to getEvent(). A node object is made and
 * cached under that same mutex, and its last Release takes it out of the cache there too. The node
 * can go away by detachment, so methods check for it again each time they need it.
 */
#include "VrmlExNode.h"

#include <new>
#include <string>

#include "VbString.h"
#include "VrmlExEventClasses.h"
#include "VrmlExLink.h"
#include "VrmlExModule.h"
#include "ZcText.h"
#include "ZpField.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpVProto.h"

namespace {

// Looks a field of the node object's node up by name on the transaction thread and, when
// it serves the direction asked for and its type has a class, makes the event object there.
class VrmlExFieldLookupTransaction final : public ZpTransaction {
public:
    // Holds the node object: the waiting call may dispatch messages meanwhile.
    VrmlExFieldLookupTransaction(VrmlExNode& owner, std::string name, bool in)
        : mOwner(owner), mName(std::move(name)), mIn(in) {
        mOwner.AddRef();
    }
    // This may be the owner's last reference, and a linked node's Release locks the link's mutex,
    // so the transaction must not be destroyed while that mutex is held.
    ~VrmlExFieldLookupTransaction() override { mOwner.Release(); }

    uint32_t execute() override {
        VrmlExLink* link = mOwner.link();
        ZpNode* node = link->attached() ? mOwner.sceneNode() : nullptr;
        ZpNodeData* data = node ? node->getNodeData() : nullptr;
        if (!data) return ZP_FAILURE;
        VbString name(mName);
        if (!data->getField(name)) return ZP_FAILURE;
        // The two flags select the direction: 1, 0 for an event in and 0, 1 for an event out.
        unsigned short index = data->getFieldIndex(name, mIn ? 1 : 0, mIn ? 0 : 1);
        if (index == ZpVProto::notFound) return ZP_FAILURE;
        found = true;
        fieldIndex = index;
        fieldType = static_cast<int32_t>(data->getFieldType(static_cast<int>(index)));
        fieldClass = static_cast<int32_t>(data->getFieldClass(static_cast<int>(index)));
        // Success with made still null: the field exists but not for this direction. getEvent()
        // tells this apart by calling serves() itself.
        if (!serves()) return ZP_SUCCESS;
        VrmlExEventMaker make = mIn ? VrmlExEventClasses::eventIn(fieldType) : VrmlExEventClasses::eventOut(fieldType);
        if (!make) return ZP_SUCCESS;
        std::lock_guard<std::mutex> lock(link->mutex());
        // Detached meanwhile: nothing is made for a node no longer held.
        if (mOwner.sceneNode()) made = make(mOwner, fieldIndex);
        return ZP_SUCCESS;
    }

    // Exposed fields serve both directions.
    bool serves() const {
        // Stays false until execute() has found the field, so a look-up that failed or never ran
        // serves nothing. An EventOut field asked for as an event in gives false too.
        if (!found) return false;
        if (fieldClass == ZpField::ExposedField) return true;
        return fieldClass == (mIn ? ZpField::EventIn : ZpField::EventOut);
    }

    bool found = false;
    int32_t fieldIndex = 0;
    int32_t fieldType = -1;
    int32_t fieldClass = 0;
    // Carries a reference that the destructor does not release; getEvent() must hand it on or
    // release it.
    IUnknown* made = nullptr;

private:
    VrmlExNode& mOwner;
    std::string mName;
    bool mIn;
};

}  // namespace

void* VrmlExNode::queryOwn(REFIID iid) {
    // Returns the pointer without counting it; the calling QueryInterface adds the reference.
    if (iid == IID_IUnknown || iid == IID_IVrmlExNode) return static_cast<IVrmlExNode*>(this);
    // Must be the IVrmlExNode base pointer, because unwrap() casts down from exactly that type.
    if (iid == IID_VrmlExNodeSelf) return static_cast<IVrmlExNode*>(this);
    return nullptr;
}

VrmlExNode* VrmlExNode::makeLocked(VrmlExLink* link, ZpNode* node) {
    auto* object = new (std::nothrow) VrmlExLinkedNode();
    if (!object) return nullptr;
    object->attachLocked(link, node);
    // An object for no node is never cached, so each such request makes a new one. The reference
    // returned is the 1 that mRefs starts with.
    if (node) link->cacheLocked(node, object);
    return object;
}

VrmlExNode* VrmlExNode::unwrap(IVrmlExNode* client) {
    if (!client) return nullptr;
    IVrmlExNode* own = nullptr;
    // Only the server's own objects know this private identifier, so a foreign implementation
    // fails here instead of being cast wrongly. On success the caller owes one Release.
    if (FAILED(client->QueryInterface(IID_VrmlExNodeSelf, reinterpret_cast<void**>(&own))) || !own) return nullptr;
    return static_cast<VrmlExNode*>(own);
}

HRESULT VrmlExNode::getType(BSTR* type) {
    VrmlExLink* link = this->link();
    if (!link || !type) return E_FAIL;
    std::string name;
    {
        // Detachment lets go of the node under this mutex.
        std::lock_guard<std::mutex> lock(link->mutex());
        ZpNode* node = link->attached() ? sceneNode() : nullptr;
        ZpVProto* proto = node ? node->getProto() : nullptr;
        if (!proto) return E_FAIL;
        // The name is copied while the node is held, so the BSTR can be allocated after the mutex
        // is released.
        name = proto->getName().getString();
    }
    *type = ZcText::allocate(name.c_str());
    return *type ? S_OK : E_FAIL;
}

HRESULT VrmlExNode::getEventIn(BSTR name, IUnknown** ppiUnk) { return getEvent(name, true, ppiUnk); }

HRESULT VrmlExNode::getEventOut(BSTR name, IUnknown** ppiUnk) { return getEvent(name, false, ppiUnk); }

HRESULT VrmlExNode::getEvent(BSTR name, bool in, IUnknown** out) {
    if (!out) return E_FAIL;
    *out = nullptr;
    VrmlExLink* link = this->link();
    if (!link || !name) return E_FAIL;
    VrmlExLink::Call call(link);
    if (call.status() != S_OK) return E_FAIL;
    std::string text = ZcText::narrowBstr(name);
    auto* lookup = new (std::nothrow) VrmlExFieldLookupTransaction(*this, text, in);
    if (!lookup) return E_FAIL;
    // Keeps the transaction alive past run(), since its results are read afterwards. They are
    // copied out before unref(), which may destroy it.
    lookup->ref();
    bool ran = call.run(lookup);
    bool serves = lookup->serves();
    int32_t type = lookup->fieldType;
    IUnknown* made = lookup->made;
    lookup->unref();
    if (!ran) {
        // An event object may exist even though the call did not complete; without this release it
        // would leak.
        if (made) made->Release();
        return E_FAIL;
    }
    if (!serves) {
        if (in)
            ZpLog::postLog(0x40000655u, "EventIn %s could not be found.", text.c_str());
        else
            ZpLog::postLog(0x40000656u, "EventOut %s could not be found.", text.c_str());
        // An unknown name or wrong direction is logged and answered with S_OK and a null pointer,
        // so clients must test the pointer as well as the result.
        return S_OK;
    }
    // MFBool, MFImage and MFTime have no class, and the others none until it is built.
    if (!vrmlExHasEventClass(type) || !made) return E_FAIL;
    *out = made;
    return S_OK;
}

HRESULT VrmlExNode::reserved(void** reserv) {
    VrmlExLink* link = this->link();
    if (!link || !reserv) return E_FAIL;
    std::lock_guard<std::mutex> lock(link->mutex());
    ZpNode* node = link->attached() ? sceneNode() : nullptr;
    // The node is handed out with no reference added, so the pointer is good only as long as
    // something else holds the node.
    if (!node) return E_FAIL;
    *reserv = node;
    return S_OK;
}

// ---- the browser's node objects ----------------------------------------------------------

VrmlExLinkedNode::VrmlExLinkedNode() : ZcModuleLock(vrmlExModule()) {}

HRESULT VrmlExLinkedNode::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = queryOwn(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG VrmlExLinkedNode::Release() {
    ULONG left;
    {
        // Every decrement happens under the mutex, not just the last, so a cache look-up cannot
        // find an object whose count has already reached zero. The link is reached through this
        // object, so the lock is dropped before the delete, and left is kept for the return.
        std::lock_guard<std::mutex> lock(link()->mutex());
        left = --mRefs;
        if (left == 0)
            if (ZpNode* node = sceneNode()) link()->forgetLocked(node, this);
    }
    if (left == 0) delete this;
    return left;
}
