#pragma once
// What every event-in and event-out object shares: a COM object answering one typed
// interface of the type library, standing for one field of one scene node of its browser,
// and carrying its reads and writes to the transaction thread.
#include <atomic>
#include <new>
#include <type_traits>
#include <vector>

#include "HVPRORARALib.h"
#include "VrmlExFieldTransaction.h"
#include "VrmlExLink.h"
#include "VrmlExLinked.h"
#include "VrmlExModule.h"
#include "VrmlExNode.h"
#include "ZcModule.h"
#include "ZpNode.h"

// Interface is the typed interface, Base the generic one it derives from (IVrmlExEventIn,
// IVrmlExEventOut or IVrmlExEventOutMField), Code the engine type code.
template <class Interface, const IID& Iid, class Base, const IID& BaseIid, int32_t Code>
class VrmlExEventObject : private ZcModuleLock, public Interface, public VrmlExLinked {
public:
    using ClientInterface = Interface;
    static constexpr int32_t kCode = Code;

    VrmlExEventObject() : ZcModuleLock(vrmlExModule()) {}

    // Made by the node object on the transaction thread under the link's mutex: takes a
    // reference on its node.
    template <class Object>
    static IUnknown* make(VrmlExNode& owner, int32_t fieldIndex) {
        auto* object = new (std::nothrow) Object();
        if (!object) return nullptr;
        ZpNode* node = owner.sceneNode();
        node->ref();
        object->attachLocked(owner.link(), node);
        object->mFieldIndex = fieldIndex;
        return static_cast<Interface*>(object);
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == Iid || iid == BaseIid ||
            (iid == IID_IVrmlExEventOut && std::is_base_of_v<IVrmlExEventOut, Interface>))
            *out = static_cast<Interface*>(this);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        ULONG left = --mRefs;
        if (left == 0) delete this;
        return left;
    }

    HRESULT getType(VrmlExFieldTypes* type) override {
        if (!type) return E_FAIL;
        *type = vrmlExFieldTypeOf(Code);
        return S_OK;
    }

protected:
    virtual ~VrmlExEventObject() = default;

    // False when made through a class factory or for a detached browser.
    bool usable() { return link() && link()->attached() && sceneNode(); }

    // Runs transaction (filled in, referenced by the caller) and tells whether its step ran.
    bool run(VrmlExFieldTransaction* transaction) {
        VrmlExLink::Call call(link());
        if (call.status() != S_OK) return false;
        return call.run(transaction) && transaction->done;
    }

    IUnknown* holder() { return static_cast<Interface*>(this); }

    int32_t mFieldIndex = -1;

private:
    std::atomic<ULONG> mRefs{1};
};

// The maker of event class Object, as the tables by type code hold it.
template <class Object>
IUnknown* vrmlExEventMaker(VrmlExNode& owner, int32_t fieldIndex) {
    return Object::template make<Object>(owner, fieldIndex);
}

// Holds the client's node objects during a call and gives their scene nodes: only objects
// of the same browser that stand for a node qualify.
class VrmlExHeldNodes {
public:
    VrmlExHeldNodes() = default;
    VrmlExHeldNodes(const VrmlExHeldNodes&) = delete;
    VrmlExHeldNodes& operator=(const VrmlExHeldNodes&) = delete;
    ~VrmlExHeldNodes() {
        for (VrmlExNode* node : mHeld) node->Release();
    }
    // Null when client does not qualify.
    ZpNode* hold(VrmlExLink* link, IVrmlExNode* client) {
        VrmlExNode* own = VrmlExNode::unwrap(client);
        if (!own) return nullptr;
        mHeld.push_back(own);
        if (own->link() != link) return nullptr;
        std::lock_guard<std::mutex> lock(link->mutex());
        return link->attached() ? own->sceneNode() : nullptr;
    }

private:
    std::vector<VrmlExNode*> mHeld;
};
