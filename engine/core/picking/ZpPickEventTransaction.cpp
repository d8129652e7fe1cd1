/*
 * Holds the arguments of one pointer event until execute passes them to the event handler and
 * turns its consumed flag into a status.
 */
#include "ZpPickEventTransaction.h"

#include "ZpEventHandler.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

ZpPickEventTransaction::ZpPickEventTransaction(ZpEventHandler* handler, int32_t kind, int32_t x, int32_t y,
                                               ZpSceneManager* sceneManager)
    : ZpPickEventTransaction(handler, kind, x, y, sceneManager,
                             sceneManager != nullptr ? sceneManager->getPickRenderer() : nullptr) {}

ZpPickEventTransaction::ZpPickEventTransaction(ZpEventHandler* handler, int32_t kind, int32_t x, int32_t y,
                                               ZpSceneManager* sceneManager, ZpPickRenderer* renderer)
    : handler_(handler), kind_(kind), x_(x), y_(y), renderer_(renderer), sceneManager_(sceneManager) {}

uint32_t ZpPickEventTransaction::execute() {
  if (handler_ == nullptr || sceneManager_ == nullptr) return ZP_FAILURE;
  // Event time and scene root are read now, not at construction, so a queued event walks the root
  // that is current when it runs.
  uint32_t const handled = handler_->handle(kind_, x_, y_, renderer_, sceneManager_->getEventTime(),
                                            sceneManager_->getSceneRoot());
  return handled != 0 ? ZP_SUCCESS : ZP_FAILURE;
}
