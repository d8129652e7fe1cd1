#pragma once
// The part of a server object that stands for one scene node of one browser's world: its
// link and its reference on the node. Node objects and the event objects made from them
// derive from it. An object made through a class factory has neither and answers E_FAIL.
#include <atomic>

class VrmlExLink;
class ZpNode;

class VrmlExLinked {
public:
    VrmlExLinked(const VrmlExLinked&) = delete;
    VrmlExLinked& operator=(const VrmlExLinked&) = delete;

    VrmlExLink* link() const { return mLink; }
    // Null when detached, factory-made or standing for no node. Use it on the transaction
    // thread, or under the link's mutex.
    ZpNode* sceneNode() const { return mNode.load(std::memory_order_acquire); }

protected:
    VrmlExLinked() = default;
    // Leaves the link, letting go of the node reference on the transaction thread.
    ~VrmlExLinked();
    // Takes over one reference on node (may be null) and enters link's live objects; under
    // the link's mutex.
    void attachLocked(VrmlExLink* link, ZpNode* node);

private:
    friend class VrmlExLink;
    ZpNode* takeNode() { return mNode.exchange(nullptr, std::memory_order_acq_rel); }

    VrmlExLink* mLink = nullptr;
    std::atomic<ZpNode*> mNode{nullptr};
};
