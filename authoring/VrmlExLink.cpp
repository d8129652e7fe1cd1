#include "VrmlExLink.h"

#include <algorithm>
#include <new>
#include <vector>

#include "VrmlExLinked.h"
#include "VrmlExModule.h"
#include "VrmlExNode.h"
#include "ZpNode.h"
#include "ZpSceneAPI.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZsWin32.h"

namespace {

// Between two looks at the world gate the waiting thread delivers its messages: on the
// user-interface thread they are the downloads that build the world.
constexpr uint32_t kWorldWaitStepMs = 50;
// The end signal of a transaction whose caller waits for it dispatching messages.
void setEvent(void* event) { SetEvent(static_cast<HANDLE>(event)); }

bool ran(ZpTransaction* transaction) {
    uint32_t state = transaction->getState();
    return state == ZpTransaction::kDone || state == ZpTransaction::kFailed;
}

// Lets go of one node reference on the transaction thread. Holds the module, whose code
// it runs, until it is gone.
class VrmlExDropTransaction final : public ZpTransaction {
public:
    explicit VrmlExDropTransaction(ZpNode* node) : mLock(vrmlExModule()), mNode(node) {}
    uint32_t execute() override {
        ZpNode* node = mNode;
        mNode = nullptr;
        if (node) node->unref();
        return ZP_SUCCESS;
    }

private:
    ZcModuleLock mLock;
    ZpNode* mNode;
};

}  // namespace

class VrmlExDetachTransaction final : public ZpTransaction {
public:
    explicit VrmlExDetachTransaction(VrmlExLink* link) : mLink(link) {}
    uint32_t execute() override {
        mLink->detachNow();
        return ZP_SUCCESS;
    }

private:
    VrmlExLink* mLink;
};

VrmlExLink* VrmlExLink::create(ZpSceneAPI* scene) { return new (std::nothrow) VrmlExLink(scene); }

void VrmlExLink::unref() {
    if (mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

VrmlExLink::~VrmlExLink() {
    for (IUnknown* object : mAdvised) object->Release();
}

void VrmlExLink::holdAdvisedLocked(IUnknown* eventOut, IUnknown* observer) {
    eventOut->AddRef();
    observer->AddRef();
    mAdvised.push_back(eventOut);
    mAdvised.push_back(observer);
}

void VrmlExLink::enterLocked(VrmlExLinked* object) { mObjects.insert(object); }

void VrmlExLink::leave(VrmlExLinked* object) {
    std::unique_lock<std::mutex> lock(mMutex);
    mObjects.erase(object);
    if (ZpNode* node = object->takeNode()) dropNodeLocked(node, lock);
}

VrmlExNode* VrmlExLink::findLocked(ZpNode* node) {
    auto found = mCache.find(node);
    if (found == mCache.end()) return nullptr;
    // Its count cannot reach zero meanwhile: the last release takes this mutex.
    found->second->AddRef();
    return found->second;
}

void VrmlExLink::forgetLocked(ZpNode* node, VrmlExNode* object) {
    auto found = mCache.find(node);
    if (found != mCache.end() && found->second == object) mCache.erase(found);
}

void VrmlExLink::dropNode(ZpNode* node) {
    std::unique_lock<std::mutex> lock(mMutex);
    dropNodeLocked(node, lock);
}

void VrmlExLink::dropNodeLocked(ZpNode* node, std::unique_lock<std::mutex>& lock) {
    // Submitted under the mutex: detachment takes it too, so the scene cannot go between
    // the look at it and the submission.
    ZpSceneAPI* scene = this->scene();
    ZpTransactionManager* manager = scene ? scene->getTransactionManager() : nullptr;
    if (manager && !manager->isCurrentThreadActive() && manager->isRunning()) {
        if (auto* transaction = new (std::nothrow) VrmlExDropTransaction(node)) {
            transaction->ref();
            manager->submitTransaction(transaction, 0, ZpTransactionManager::kRender);
            bool queued = transaction->getState() != ZpTransaction::kNew;
            transaction->unref();
            if (queued) return;
        }
    }
    // On the transaction thread, or with none running: nothing runs beside this.
    lock.unlock();
    node->unref();
}

HRESULT VrmlExLink::detach() {
    std::unique_lock<std::shared_mutex> use(mUse);
    for (;;) {
        ZpSceneAPI* scene = this->scene();
        if (!scene) return S_OK;
        ZpTransactionManager* manager = scene->getTransactionManager();
        if (!manager || !manager->isRunning() || manager->isCurrentThreadActive()) {
            detachNow();
            return S_OK;
        }
        auto* transaction = new (std::nothrow) VrmlExDetachTransaction(this);
        if (!transaction) return E_FAIL;
        transaction->ref();
        manager->submitTransaction(transaction, 1, ZpTransactionManager::kRender);
        bool done = ran(transaction);
        transaction->unref();
        if (done) return S_OK;
        // Turned away while a flush waits for downloads this thread delivers: deliver
        // them, then ask again.
        use.unlock();
        bool alive = vrmlExPumpMessages();
        use.lock();
        if (!alive) return E_FAIL;
    }
}

void VrmlExLink::detachNow() {
    std::vector<ZpNode*> nodes;
    std::vector<IUnknown*> advised;
    ZpSceneAPI* scene;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        scene = mScene.exchange(nullptr, std::memory_order_acq_rel);
        advised.swap(mAdvised);
        for (VrmlExLinked* object : mObjects)
            if (ZpNode* node = object->takeNode()) nodes.push_back(node);
        mCache.clear();
    }
    if (scene) {
        std::vector<ZpNode*> observed = nodes;
        std::sort(observed.begin(), observed.end());
        observed.erase(std::unique(observed.begin(), observed.end()), observed.end());
        for (ZpNode* node : observed) scene->removeObserver(node);
    }
    for (ZpNode* node : nodes) node->unref();
    // Once the records are gone; the event-outs leave this link as they go.
    for (IUnknown* object : advised) object->Release();
}

// ---- calls -------------------------------------------------------------------------------

VrmlExLink::Call::Call(VrmlExLink* link) : mLink(link) {
    if (link && acquire()) mStatus = S_OK;
}

bool VrmlExLink::Call::acquire() {
    std::shared_lock<std::shared_mutex> use(mLink->mUse, std::try_to_lock);
    ZpSceneAPI* scene = mLink->scene();
    if (!scene) return false;
    ZpTransactionManager* manager = scene->getTransactionManager();
    if (!manager) return false;
    mOnWorker = manager->isCurrentThreadActive();
    // A detachment in progress waits for the transaction thread: there it must not be
    // waited for in turn.
    if (!use.owns_lock() && !mOnWorker) {
        use.lock();
        scene = mLink->scene();
        if (!scene) return false;
        manager = scene->getTransactionManager();
        if (!manager) return false;
    }
    mUse = std::move(use);
    mScene = scene;
    mManager = manager;
    return true;
}

HRESULT VrmlExLink::Call::waitForWorld() {
    if (mStatus != S_OK) return mStatus;
    // The world is built on the transaction thread: a call made there does not wait.
    if (mOnWorker) return S_OK;
    for (;;) {
        uint32_t answer = mScene->waitForWorld(kWorldWaitStepMs, 0);
        if (zpFailed(answer)) return E_FAIL;
        if (answer != ZP_WORLD_NOT_BUILT) return S_OK;
        if (mUse.owns_lock()) mUse.unlock();
        bool alive = vrmlExPumpMessages();
        mUse.lock();
        if (!alive || mLink->scene() != mScene) return E_FAIL;
    }
}

bool VrmlExLink::Call::run(ZpTransaction* transaction) {
    if (mStatus != S_OK || !transaction) return false;
    transaction->ref();
    if (mOnWorker) {
        mManager->submitTransaction(transaction, 1, ZpTransactionManager::kRender);
    } else {
        // Not a blocking submission: the transaction may wait for downloads this thread
        // delivers (prototypes named in a text), so the thread dispatches its messages
        // until the transaction has run, holding nothing a message might need. The event
        // is set once the transaction thread is done with the transaction: waiting for it
        // rather than for the state leaves this thread its last reference, and so the
        // server's code that runs as it goes.
        HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!ended) {
            transaction->unref();
            return false;
        }
        transaction->setEndSignal(&setEvent, ended);
        mManager->submitTransaction(transaction, 0, ZpTransactionManager::kRender);
        // A transaction that was never queued (the manager refused it) gives no signal.
        if (transaction->getState() != ZpTransaction::kNew) {
            bool held = mUse.owns_lock();
            if (held) mUse.unlock();
            bool pumping = true;
            for (;;) {
                if (pumping) pumping = vrmlExPumpMessages();
                // After a quit only the end is waited for: the quit, queued again, would
                // end every wait at once.
                DWORD kinds = pumping ? kVrmlExWaitKinds : 0;
                if (MsgWaitForMultipleObjects(1, &ended, FALSE, INFINITE, kinds) == WAIT_OBJECT_0) break;
            }
            if (held) mUse.lock();
        }
        CloseHandle(ended);
    }
    bool done = ran(transaction);
    transaction->unref();
    return done;
}
