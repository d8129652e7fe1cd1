#include "ZpNavController.h"

#include <charconv>
#include <new>
#include <string>

#include "ZpBindingStackMgr.h"
#include "ZpEventHandler.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpPickEventTransaction.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"

namespace {

// Locale-independent "%f".
void appendFixed(std::string& text, float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  text.append(buffer, result.ptr);
  text += ' ';
}

}  // namespace

ZpNavController::ZpNavController(ZpSceneManager* sceneManager)
    : sceneManager_(sceneManager), eventHandler_(std::make_unique<ZpEventHandler>()) {}

ZpNavController::~ZpNavController() {
  if (requested_ != nullptr) requested_->unref();
}

void ZpNavController::navigate(ZpCollisionManager*, ZpNode*) {
  ZpNode* const viewpoint = requested_;
  if (viewpoint == nullptr) return;
  requested_ = nullptr;
  if (ZpBindingStackMgr* stacks = sceneManager_->getBindingStackMgr()) stacks->bindNode(viewpoint, 0);
  viewpoint->unref();
}

void ZpNavController::resetScene() {
  sceneLoaded_.store(false);
  if (requested_ != nullptr) requested_->unref();
  requested_ = nullptr;
}

void ZpNavController::requestViewpointBind(ZpNode* viewpoint) {
  if (viewpoint != nullptr) viewpoint->ref();
  if (requested_ != nullptr) requested_->unref();
  requested_ = viewpoint;
  sceneManager_->requestRedraw(reinterpret_cast<uintptr_t>(this));
}

void ZpNavController::externalSetCamera(VbString const& text) {
  {
    std::lock_guard<std::mutex> guard(cameraMutex_);
    cameraText_ = text;
  }
  sceneManager_->requestRedraw(reinterpret_cast<uintptr_t>(this));
}

void ZpNavController::externalGetCamera(VbString& out) const {
  // The default camera until navigation moves one.
  std::string text = "#VRML V2.0 utf8\nViewpoint { position ";
  for (float v : {0.0f, 0.0f, 10.0f}) appendFixed(text, v);
  text += "orientation ";
  for (float v : {0.0f, 0.0f, 1.0f, 0.0f}) appendFixed(text, v);
  text += "fieldOfView ";
  appendFixed(text, 0.785398f);
  text += "}";
  out = VbString(text);
}

uint32_t ZpNavController::handleInputEvent(int32_t kind, int32_t x, int32_t y, ZpNode*) {
  if (!inputEnabled_.load() || sceneManager_ == nullptr) return 0;
  ZpTransactionManager* transactions = sceneManager_->getTransactionManager();
  if (transactions == nullptr || transactions->isFlushing()) return 0;
  ZpPickRenderer* renderer = pickRenderer_.load();
  if (renderer == nullptr) renderer = sceneManager_->getPickRenderer();
  auto* transaction =
      new (std::nothrow) ZpPickEventTransaction(eventHandler_.get(), kind, x, y, sceneManager_, renderer);
  if (transaction == nullptr) {
    ZpLog::postWarn(kInputEventWarning, "ZpNavController: Out of memory handling an input event.");
    return 0;
  }
  transaction->ref();
  transactions->submitTransaction(transaction, 1, ZpTransactionManager::kRender);
  uint32_t const state = transaction->getState();
  transaction->unref();
  // A transaction dropped unrun leaves the handler's flags of an earlier event.
  if (state != ZpTransaction::kDone && state != ZpTransaction::kFailed) return 0;
  overSensor_.store(eventHandler_->isOverSensor());
  return eventHandler_->isConsumed() ? 1 : 0;
}
