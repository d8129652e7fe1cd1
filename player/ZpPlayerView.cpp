/*
 * Feeds the bound viewpoint's position and orientation to a private renderer's camera ahead of
 * each pre-render pass, and forwards console lines to the log.
 */
#include "ZpPlayerView.h"

#include "ZmWin32Window.h"
#include "ZpBindingStackMgr.h"
#include "ZpCamera.h"
#include "ZpCameraLocus.h"
#include "ZpNode.h"
#include "ZpSceneManager.h"
#include "ZpPlayerLog.h"
#include "ZpRenderer.h"

ZpPlayerView::ZpPlayerView(ZpPlayerLog& log, HWND mediaWindow)
    : console_(log),
      renderer_(std::make_unique<ZpRenderer>(nullptr, 0, nullptr, nullptr, nullptr)),
      mediaWindow_(mediaWindow != nullptr ? std::make_unique<ZmWin32Window>(mediaWindow) : nullptr) {}

// Defined here because the header only forward-declares the types its unique_ptr members have to
// delete.
ZpPlayerView::~ZpPlayerView() = default;

ZmWindow* ZpPlayerView::getMediaWindow() const { return mediaWindow_.get(); }

void ZpPlayerView::preRenderScene(ZpNode* root, uint32_t mask) {
  if (root == nullptr) return;
  ZpSceneManager* const scene = root->getSceneMgr();
  ZpBindingStackMgr* const stacks = scene != nullptr ? scene->getBindingStackMgr() : nullptr;
  // When there is no scene, no stack manager or no bound ZpCameraLocus, the camera keeps its
  // previous pose and the pass still runs.
  if (auto* const locus = dynamic_cast<ZpCameraLocus*>(stacks != nullptr ? stacks->getBoundCameraLocus() : nullptr)) {
    renderer_->getCamera()->setPosition(locus->getPosition());
    renderer_->getCamera()->setOrientation(locus->getOrientation());
  }
  renderer_->preRenderScene(root, mask);
}

void ZpPlayerView::Console::postConsoleMessage(ZpLevel level, char const* text) { log_.addPosted(level, text); }
