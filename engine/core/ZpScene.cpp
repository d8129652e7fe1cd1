/*
 * Owns one view behind an atomic pointer, which getView reads without taking a lock.
 */
#include "ZpScene.h"

#include <mutex>

#include "ZpHeadApp.h"
#include "ZpLog.h"
#include "ZpView.h"

ZpScene::~ZpScene() { attachView(nullptr); }

ZpView* ZpScene::getView() const { return mView.load(std::memory_order_acquire); }

void ZpScene::newView(ZpHeadContainer* container)
{
  mContainer = container;
  ZpLog::postTrace("ZpScene::newView\n");
}

void ZpScene::attachView(ZpView* view)
{
  ZpView* old;
  {
    std::lock_guard<std::recursive_mutex> lock(ZpHeadApp::sceneListLock());
    old = mView.exchange(view, std::memory_order_acq_rel);
  }
  // Deleted after the guard has ended, so this function does not hold the scene-list lock during
  // the view's destructor. Attaching the current view again deletes nothing.
  if (old != view) delete old;
}
