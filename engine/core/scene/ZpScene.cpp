/*
 * Passes the host's camera and time calls on to objects reached through the scene manager, and
 * governs the lifetime of the view and that manager. newView makes the view before the manager,
 * and the destructor deletes them in reverse. While there is no manager, camera and tempo calls do
 * nothing and still return success, but stepTime fails.
 */
#include "ZpScene.h"

#include <mutex>

#include "VbString.h"
#include "ZmManager.h"
#include "ZmTimeBase.h"
#include "ZpApp.h"
#include "ZpHeadApp.h"
#include "ZpLog.h"
#include "ZpNavController.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"
#include "ZpTimeStepTransaction.h"
#include "ZpTransactionManager.h"
#include "ZpView.h"

namespace {
std::atomic<ZmTimeSource*> gTimeSource{nullptr};
}

void ZpScene::setTimeSourceForTesting(ZmTimeSource* source) { gTimeSource.store(source); }

ZpScene::~ZpScene() {
  // The manager's shutdown still reaches the view.
  delete mSceneManager;
  // Makes getSceneManager return null, not a freed pointer, while the view is being deleted.
  mSceneManager = nullptr;
  attachView(nullptr);
}

ZpView* ZpScene::getView() const { return mView.load(std::memory_order_acquire); }

void ZpScene::newView(ZpHeadContainer* container) {
  mContainer = container;
  ZpLog::postTrace("ZpScene::newView\n");
  attachView(ZpView::create(this, container));
  createSceneManager();
}

void ZpScene::createSceneManager() {
  // A second newView replaces the view but keeps the manager already made.
  if (mSceneManager != nullptr) return;
  mSceneManager = new ZpSceneManager();
  mSceneManager->initialize(mContainer, this, gTimeSource.load());
}

uint32_t ZpScene::deleteView(ZpView*) {
  ZpLog::postTrace("ZpScene::deleteView\n");
  attachView(nullptr);
  // The application runs this scene's destructor; nothing of it may be used afterwards.
  auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp));
  if (app != nullptr) app->deleteScene(this);
  return ZP_SUCCESS;
}

void ZpScene::shutdown() {
  if (mSceneManager != nullptr) mSceneManager->shutdown();
}

ZpSceneAPI* ZpScene::getSceneAPI() { return mSceneManager; }

uint32_t ZpScene::setCamera(int32_t kind, VbString const& text) {
  ZpNavController* nav = mSceneManager != nullptr ? mSceneManager->getNavController() : nullptr;
  if (kind == 0 && nav != nullptr) nav->externalSetCamera(text);
  return ZP_SUCCESS;
}

uint32_t ZpScene::getCamera(int32_t kind, VbString& out) {
  ZpNavController* nav = mSceneManager != nullptr ? mSceneManager->getNavController() : nullptr;
  // Without a navigation controller out keeps its earlier content although success is returned.
  if (kind == 0 && nav != nullptr) nav->externalGetCamera(out);
  return ZP_SUCCESS;
}

namespace {

uint32_t setMasterTempo(ZpSceneManager* sceneManager, float tempo) {
  ZpTimeManager* time = sceneManager != nullptr ? sceneManager->getTimeManager() : nullptr;
  ZmTimeBase* base = time != nullptr ? time->getMasterTimeBase() : nullptr;
  if (base != nullptr) base->setTempo(tempo);
  return ZP_SUCCESS;
}

}  // namespace

uint32_t ZpScene::pauseTime() { return setMasterTempo(mSceneManager, 0.0f); }
// Sets 1 and not the factor in force before the pause: after setTempo(2) and pauseTime, the clock
// resumes at 1.
uint32_t ZpScene::resumeTime() { return setMasterTempo(mSceneManager, 1.0f); }
uint32_t ZpScene::setTempo(float factor) { return setMasterTempo(mSceneManager, factor); }
uint32_t ZpScene::stepTime(uintptr_t milliseconds) {
  // A host that stopped the clock (tempo 0) moves world time by hand, step by step.
  ZpTimeManager* time = mSceneManager != nullptr ? mSceneManager->getTimeManager() : nullptr;
  ZmTimeBase* base = time != nullptr ? time->getMasterTimeBase() : nullptr;
  // The clock steps in seconds, so 40 milliseconds become 0.04. When the step fails, no
  // transaction is queued.
  if (base == nullptr || base->step(static_cast<double>(milliseconds) / 1000.0) != ZM_OK) return ZP_FAILURE;
  // Stamped now, at the stepped time.
  if (ZpTransactionManager* transactions = mSceneManager->getTransactionManager()) {
    auto* update = new ZpTimeStepTransaction(mSceneManager);
    // Holds the transaction through submitTransaction; the unref below gives up only this
    // reference.
    update->ref();
    transactions->submitTransaction(update, 0, ZpTransactionManager::kRender);
    update->unref();
  }
  return ZP_SUCCESS;
}

void ZpScene::attachView(ZpView* view) {
  ZpView* old;
  {
    std::lock_guard<std::recursive_mutex> lock(ZpHeadApp::sceneListLock());
    old = mView.exchange(view, std::memory_order_acq_rel);
  }
  // Whoever reads and uses the view under the lock is done with it before the swap, so the old one
  // is deleted after the lock is released. Attaching the same view again deletes nothing.
  if (old != view) delete old;
}
