#pragma once
// What every object made from one browser shares: the scene interface (null once the
// browser is detached), the node cache and the list of live objects that hold scene nodes.
// Reference counted; the browser and each of its objects hold one reference, so objects
// outliving their browser still reach the cache safely.
//
// Scene nodes are referenced and let go only on the scene's transaction thread: deleting a
// node beside a cascade is unsafe. Clients call on any thread; the cache and the objects'
// node pointers are guarded by one mutex.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ZcResults.h"
#include "ZcUnknown.h"

class VrmlExNode;
class VrmlExLinked;
class ZpNode;
class ZpSceneAPI;
class ZpTransaction;
class ZpTransactionManager;

class VrmlExLink {
public:
    // A link with one reference for the caller.
    static VrmlExLink* create(ZpSceneAPI* scene);
    void ref() { mRefs.fetch_add(1, std::memory_order_relaxed); }
    void unref();

    std::mutex& mutex() { return mMutex; }
    // Null once detached. Read under the mutex, or on the transaction thread.
    ZpSceneAPI* scene() const { return mScene.load(std::memory_order_acquire); }
    bool attached() const { return scene() != nullptr; }

    // Objects that hold a scene node are listed while they live (enter under the mutex).
    void enterLocked(VrmlExLinked* object);
    // Leaves the list and lets go of the object's node, if it still has one.
    void leave(VrmlExLinked* object);

    // The cache. Under the mutex: the cached object for node with one more reference for
    // the caller, or null.
    VrmlExNode* findLocked(ZpNode* node);
    void cacheLocked(ZpNode* node, VrmlExNode* object) { mCache[node] = object; }
    // Removes the entry only when it names object.
    void forgetLocked(ZpNode* node, VrmlExNode* object);

    // Lets go of one node reference: at once on the transaction thread, else by a
    // transaction queued there.
    void dropNode(ZpNode* node);
    void dropNodeLocked(ZpNode* node, std::unique_lock<std::mutex>& lock);

    // A client call: off the transaction thread it holds the scene in use (but not while it
    // dispatches messages), so that detachment waits for it. Answers E_FAIL when detached or
    // without a transaction manager.
    class Call {
    public:
        explicit Call(VrmlExLink* link);
        HRESULT status() const { return mStatus; }
        ZpSceneAPI* scene() const { return mScene; }
        ZpTransactionManager* manager() const { return mManager; }
        // Waits until the world is built (not on the transaction thread), dispatching this
        // thread's messages between steps; E_FAIL when no world is expected or the browser
        // was detached meanwhile.
        HRESULT waitForWorld();
        // Runs the transaction at priority 14 and waits for it (dispatching this thread's
        // messages off the transaction thread); true when it ran to its end.
        bool run(ZpTransaction* transaction);

    private:
        bool acquire();

        VrmlExLink* mLink;
        std::shared_lock<std::shared_mutex> mUse;
        ZpSceneAPI* mScene = nullptr;
        ZpTransactionManager* mManager = nullptr;
        bool mOnWorker = false;
        HRESULT mStatus = E_FAIL;
    };

    // An observer registration holds a reference on the observer and on the event-out
    // until detachment (the scene keeps its records without any). Under the mutex.
    void holdAdvisedLocked(IUnknown* eventOut, IUnknown* observer);

    // Drops every node reference and observer registration in one transaction; from then
    // on every object of the link answers E_FAIL.
    HRESULT detach();

private:
    explicit VrmlExLink(ZpSceneAPI* scene) : mScene(scene) {}
    ~VrmlExLink();
    // The detachment itself, on the transaction thread (or with none running).
    void detachNow();

    std::atomic<int32_t> mRefs{1};
    std::atomic<ZpSceneAPI*> mScene;
    std::mutex mMutex;
    // Held shared by calls in flight off the transaction thread, exclusively by detach.
    std::shared_mutex mUse;
    std::unordered_map<ZpNode*, VrmlExNode*> mCache;
    std::unordered_set<VrmlExLinked*> mObjects;
    std::vector<IUnknown*> mAdvised;

    friend class VrmlExDetachTransaction;
};
