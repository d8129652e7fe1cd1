/*
 * Forwards each question the clock asks about its scene to the scene manager, answering null or 0
 * when there is none.
 */
#include "ZpSceneManagerTimeHost.h"

#include "ZpSceneManager.h"
#include "ZpTimeManager.h"

ZpTransactionManager* ZpSceneManagerTimeHost::getTransactionManager() {
  return sceneManager_ != nullptr ? sceneManager_->getTransactionManager() : nullptr;
}

uint32_t ZpSceneManagerTimeHost::isRedrawPending() {
  return sceneManager_ != nullptr && sceneManager_->isRedrawPending() ? 1u : 0u;
}

ZpNode* ZpSceneManagerTimeHost::getSceneRoot() {
  return sceneManager_ != nullptr ? sceneManager_->getSceneRoot() : nullptr;
}

ZmTimeBase* ZpSceneManagerTimeHost::getMasterTimeBase() {
  ZpTimeManager* const time = sceneManager_ != nullptr ? sceneManager_->getTimeManager() : nullptr;
  // Can be null even with a time manager, when its media manager could not be created.
  return time != nullptr ? time->getMasterTimeBase() : nullptr;
}
