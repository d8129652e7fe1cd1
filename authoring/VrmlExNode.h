#pragma once
// The node object: one node of the running world for a client. It tells the node's type
// and hands out event-in and event-out objects for its fields by name. While it lives it
// is its browser's cached object for that node, so the browser hands it out again.
#include <atomic>
#include <mutex>

#include "HVPRORARALib.h"
#include "VrmlExLinked.h"
#include "ZcModule.h"

// Private: finds the server's own node objects among the pointers clients pass in.
inline constexpr IID IID_VrmlExNodeSelf{0x87A81C32, 0x1FDE, 0x46C3, {0xAF, 0x1D, 0x7E, 0xB2, 0x49, 0xD8, 0x0B, 0x9B}};

class VrmlExNode : public IVrmlExNode, public VrmlExLinked {
public:
    static constexpr bool kAggregatable = true;

    // Through the class factory: no browser, no node; every method answers E_FAIL.
    VrmlExNode() = default;
    void* queryOwn(REFIID iid);

    // A new node object of link taking over one reference on node (may be null), entered
    // in the cache; one reference for the caller, null when memory runs out (node is then
    // still the caller's). Under the link's mutex.
    static VrmlExNode* makeLocked(VrmlExLink* link, ZpNode* node);
    // The server's own node object behind a client's pointer with one reference, or null.
    static VrmlExNode* unwrap(IVrmlExNode* client);

    HRESULT getType(BSTR* type) override;
    HRESULT getEventIn(BSTR name, IUnknown** ppiUnk) override;
    HRESULT getEventOut(BSTR name, IUnknown** ppiUnk) override;
    HRESULT reserved(void** reserv) override;

protected:
    ~VrmlExNode() = default;

private:
    HRESULT getEvent(BSTR name, bool in, IUnknown** out);
};

// A node object made from a browser: its last release leaves the cache under the link's
// mutex, so a cache look-up never revives an object on its way out.
class VrmlExLinkedNode final : private ZcModuleLock, public VrmlExNode {
public:
    VrmlExLinkedNode();
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override;

private:
    std::atomic<ULONG> mRefs{1};
};
