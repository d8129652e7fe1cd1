/*
 * Binding notifications store the current Viewpoint, its parent matrix and a set of flags;
 * navigate() turns them into a camera pose once per frame. placeCamera() works in the Viewpoint's
 * parent coordinates, passes the pose through collide() and converts the result back to world
 * coordinates for the CameraLocus. A bind request is carried out after the camera is placed, so it
 * shows in a later frame. Pointer events take a separate path: handleInputEvent() submits a pick
 * transaction and reads the answer from the shared event handler.
 */
#include "ZpNavController.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <string>

#include "MFFloat.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpCameraLocus.h"
#include "ZpCollisionManager.h"
#include "ZpEventHandler.h"
#include "ZpLog.h"
#include "ZpNavigationInfo.h"
#include "ZpNode.h"
#include "ZpPickEventTransaction.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"
#include "ZpViewpoint.h"

namespace {

// Locale-independent "%f".
void appendFixed(std::string& text, float value) {
  char buffer[64];
  // The longest finite value takes 47 characters (sign, 39 digits, point, six decimals), so the
  // buffer suffices. to_chars() writes no terminator, hence the append up to result.ptr.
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

void ZpNavController::navigate(ZpCollisionManager* collision, ZpNode* root) {
  ZpBindingStackMgr* const stacks = sceneManager_->getBindingStackMgr();
  if (stacks != nullptr) {
    auto* const viewpoint = dynamic_cast<ZpViewpoint*>(stacks->getTop(ZpBindingStackMgr::kViewpoint));
    auto* const locus = dynamic_cast<ZpCameraLocus*>(stacks->getBoundCameraLocus());
    if (viewpoint != nullptr && locus != nullptr) placeCamera(viewpoint, locus, collision, root);
  }
  // Every frame: a renderer made anew (full-screen switch) starts with its own switch.
  if (ZpRenderer* renderer = sceneManager_->getRenderer()) renderer->headlightOn = headlight_ ? 1 : 0;

  // placeCamera() above has used the flag; it counts for one frame only.
  rebindCurrent_ = false;
  ZpNode* const requested = requested_;
  if (requested == nullptr) return;
  // Cleared before bindNode(), so that a request made during the bind survives for the next frame.
  // The local pointer keeps the reference until unref().
  requested_ = nullptr;
  if (stacks != nullptr) {
    ZpBindableNode* const viewpoint = ZpBindingStackMgr::asKind(requested, ZpBindingStackMgr::kViewpoint);
    if (viewpoint != nullptr && viewpoint == stacks->getTop(ZpBindingStackMgr::kViewpoint)) {
      // Already on top, so nothing is bound. The flag makes the next placeCamera() treat the
      // Viewpoint as newly arrived and, if it jumps, leave out the stored offset.
      rebindCurrent_ = true;
    } else if (viewpoint != nullptr) {
      stacks->bindNode(viewpoint, 0);
    }
  }
  requested->unref();
  sceneManager_->requestRedraw(reinterpret_cast<uintptr_t>(this));
}

ZptMatrix ZpNavController::viewpointGlobal(ZptVec3f const& position, ZptRotation const& orientation) const {
  ZptMatrix local;
  local.setTransform(position, orientation, ZptVec3f(1.0f, 1.0f, 1.0f));
  // Points are multiplied from the left, so the Viewpoint's own transform comes first and its
  // parent's second.
  return local * parent_;
}

void ZpNavController::placeCamera(ZpViewpoint* viewpoint, ZpCameraLocus* locus, ZpCollisionManager* collision,
                                  ZpNode* root) {
  // Remembered here because transformChanged_ may be cleared further down while vpGlobal_ still
  // has to be refreshed.
  bool recompute = transformChanged_;
  if (expectingTransform_) {
    // No report came: the Viewpoint's parent counts as the identity.
    expectingTransform_ = false;
    parent_.makeIdentity();
    inverseParent_.makeIdentity();
    parentRotation_ = ZptRotation(0.0f, 0.0f, 0.1f, 0.0f);
    parentScale_ = 1.0f;
    transformChanged_ = false;
    recompute = true;
  }

  globalCamPos_ = locus->getPosition();
  globalCamRot_ = locus->getOrientation();
  ZptVec3f workingPos = inverseParent_.multVecMatrix(globalCamPos_);
  // parentRotation_ is taken from the inverse parent matrix, so this product leads from world to
  // parent coordinates; its inverse leads back at the end.
  ZptRotation workingRot = globalCamRot_ * parentRotation_;
  bool moved = false;

  ZptVec3f vpPos = viewpoint->getPosition();
  ZptRotation vpRot = viewpoint->getOrientation();
  float const vpFieldOfView = viewpoint->getFieldOfView();

  if (rebindCurrent_ || viewpoint != lastVp_) {
    // After a set_bind FALSE or a removal, the jump flag of the Viewpoint that was left decides,
    // in place of the one belonging to the Viewpoint now on top.
    if (keepOffset_) {
      jump_ = savedJump_;
      keepOffset_ = false;
    }
    // The first Viewpoint of a world always places the camera.
    if (lastVp_ == nullptr) jump_ = true;
    // A return to an earlier Viewpoint also restores where the camera stood. Left at z 7 with the
    // Viewpoint at z 10 under an identity parent, the stored offset is -3 and the camera comes
    // back to 7. A fresh bind has a zero offset.
    if (!rebindCurrent_ && jump_ && lastVp_ != nullptr) {
      vpPos += viewpoint->cameraOffsetPosition;
      vpRot = vpRot * viewpoint->cameraOffsetOrientation;
    }
    // Without a jump the working pose remains the camera's present one, and only the field of view
    // is taken over.
    if (jump_) {
      workingPos = vpPos;
      workingRot = vpRot;
      moved = true;
    }
    locus->setFieldOfView(vpFieldOfView);
    locus->applyFieldOfView(false);
    lastVp_ = viewpoint;
    // Left set, this would run the block below, which starts from the old globalCamPos_ and would
    // overwrite the jump.
    transformChanged_ = false;
  }

  if (transformChanged_) {
    // The parent moved: the camera keeps its pose relative to the Viewpoint.
    ZptMatrix const global = viewpointGlobal(vpPos, vpRot);
    // The delta undoes the Viewpoint's old global transform and applies the new one. If the parent
    // slides from x 0 to x 5, a camera at world x 2 goes to 7, which is again 2 in parent
    // coordinates.
    ZptMatrix const delta = vpGlobal_.inverse() * global;
    workingPos = inverseParent_.multVecMatrix(delta.multVecMatrix(globalCamPos_));
    ZptRotation deltaRotation;
    deltaRotation.setValue(delta);
    workingRot = (globalCamRot_ * deltaRotation) * parentRotation_;
    vpGlobal_ = global;
    transformChanged_ = false;
    moved = true;
    locus->setFieldOfView(vpFieldOfView);
    locus->applyFieldOfView(false);
  } else if (recompute) {
    // The camera does not ride along this time, but the next delta must be measured from the
    // present transform.
    vpGlobal_ = viewpointGlobal(vpPos, vpRot);
  }

  // Every frame, a still one too: ProximitySensors follow the eye through the step.
  if (collision != nullptr && root != nullptr && collide(collision, root, workingPos, workingRot, moved)) moved = true;
  // The frame being drawn shows the move; a still camera is not written again.
  if (!moved) return;
  globalCamPos_ = parent_.multVecMatrix(workingPos);
  globalCamRot_ = workingRot * parentRotation_.inverse();
  locus->setPosition(globalCamPos_);
  locus->setOrientation(globalCamRot_);
  locus->applyPosition(false);
  locus->applyOrientation(false);
}

bool ZpNavController::collide(ZpCollisionManager* collision, ZpNode* root, ZptVec3f& position, ZptRotation& rotation,
                              bool jumped) {
  // The first step of a world has no earlier pose. Starting at the desired one gives a move of
  // zero length instead of a sweep from the old world's last position.
  if (!havePose_) {
    lastPos_ = position;
    lastRot_ = rotation;
    havePose_ = true;
  }
  // All poses handed over are in the Viewpoint's parent coordinates; this matrix relates them to
  // the world.
  collision->setBaseMatrix(parent_);
  collision->setStartPose({lastPos_, lastRot_});
  collision->setIntermediatePose({position, rotation});
  collision->setDesiredPose({position, rotation});
  // Geometry is met in GO mode only, which the user navigation brings; until then the
  // camera goes where the Viewpoint puts it.
  collision->setCollide(false);
  collision->setJumping(jumped);
  VbTime const* now = sceneManager_->getEventTime();
  collision->computeAllowedMotion(root, now != nullptr ? *now : VbTime());
  falling_ = collision->isFalling();
  ZpCollisionManager::Pose const& allowed = collision->getAllowedPose();
  bool const changed = allowed.position != position || allowed.rotation != rotation;
  position = allowed.position;
  rotation = allowed.rotation;
  // The allowed pose, not the desired one, is where the next frame's step starts.
  lastPos_ = position;
  lastRot_ = rotation;
  return changed;
}

void ZpNavController::storeClipLimits() {
  // Both limits are avatar lengths scaled by the parent: radius 0.25 under scale 2 gives 0.25 for
  // the first. A visibility limit of 0 stays 0.
  sceneManager_->setClipLimits(radius_ * parentScale_ * 0.5f, visibilityLimit_ * parentScale_);
}

void ZpNavController::updateCurrentViewpoint(ZpNode* viewpoint, int reason) {
  if (!sceneLoaded_.load()) {
    ZpLog::postTrace("ZpNavController::updateCurrentViewpoint(): scene not loaded yet!");
    return;
  }
  // A second report of the same Viewpoint is no new bind; it makes the camera follow the changed
  // transform.
  if (viewpoint == currentVp_) {
    transformChanged_ = true;
  } else {
    previousVp_ = currentVp_;
    currentVp_ = viewpoint;
    expectingTransform_ = true;
    if (auto* place = dynamic_cast<ZpViewpoint*>(viewpoint)) {
      // A fresh bind starts without an offset. When the Viewpoint comes back because another was
      // unbound or removed, its offset is kept for placeCamera().
      if (reason != ZpBindingStackMgr::kSetBindFalse && reason != ZpBindingStackMgr::kRemoved) {
        place->cameraOffsetPosition = ZptVec3f(0.0f, 0.0f, 0.0f);
        place->cameraOffsetOrientation = ZptRotation(0.0f, 0.0f, 0.1f, 0.0f);
      }
      jump_ = place->getJump();
    }
  }
  sceneManager_->requestRedraw(reinterpret_cast<uintptr_t>(this));
}

// Has to run while inverseParent_ and parentRotation_ still describe the parent of the Viewpoint
// being left, since the offset is measured with them.
void ZpNavController::viewpointUnbound(ZpNode* viewpoint, int reason) {
  auto* const place = dynamic_cast<ZpViewpoint*>(viewpoint);
  // The Viewpoint may be reported before or after its successor is made current, so it can be
  // found in either pointer.
  if (place == nullptr || (viewpoint != currentVp_ && viewpoint != previousVp_)) {
    keepOffset_ = false;
    previousVp_ = nullptr;
    return;
  }
  // Where the camera stands relative to the Viewpoint it leaves, for a return to it.
  place->cameraOffsetPosition = inverseParent_.multVecMatrix(globalCamPos_) - place->getPosition();
  place->cameraOffsetOrientation = (globalCamRot_ * parentRotation_) * place->getOrientation().inverse();
  keepOffset_ = reason == ZpBindingStackMgr::kSetBindFalse || reason == ZpBindingStackMgr::kRemoved;
  savedJump_ = place->getJump();
  previousVp_ = nullptr;
}

void ZpNavController::updateCurrentViewpointTransform(ZptMatrix const& parent) {
  parent_ = parent;
  inverseParent_ = parent.inverse();
  parentRotation_.setValue(inverseParent_);
  // The scale is the mean length of the three axis rows: scales 1, 2 and 3 give 2.
  float rows = 0.0f;
  for (int r = 0; r < 3; ++r) rows += ZptVec3f(parent.at(r, 0), parent.at(r, 1), parent.at(r, 2)).length();
  parentScale_ = rows / 3.0f;
  storeClipLimits();
  // The first report after a bind only sets the reference transform; later ones count as movement
  // of the parent.
  if (expectingTransform_) {
    expectingTransform_ = false;
    ZpBindingStackMgr* const stacks = sceneManager_->getBindingStackMgr();
    auto* const viewpoint =
        dynamic_cast<ZpViewpoint*>(stacks != nullptr ? stacks->getTop(ZpBindingStackMgr::kViewpoint) : nullptr);
    if (viewpoint != nullptr) vpGlobal_ = viewpointGlobal(viewpoint->getPosition(), viewpoint->getOrientation());
  } else {
    transformChanged_ = true;
  }
}

void ZpNavController::updateCurrentNavInfo(ZpNode* navigationInfo) {
  if (!sceneLoaded_.load()) {
    ZpLog::postTrace("  updateCurrentNavInfo(): scene not loaded yet!");
    return;
  }
  auto* const info = dynamic_cast<ZpNavigationInfo*>(navigationInfo);
  if (info == nullptr) return;
  MFFloat& size = info->getAvatarSize();
  int const n = size.getNum();
  float radius = 0.25f;
  float torso = 0.85f;
  float knee = 0.75f;
  float foot = 0.04f;
  if (n >= 1) radius = size.get1LocalValue(0);
  // Sizes 0.25, 1.6, 0.75 give knee 0.75 and torso 0.85. With only 0.25 and 1.6 the knee is 40
  // percent of the height, 0.64, and the torso 0.96.
  if (n >= 3) {
    knee = size.get1LocalValue(2);
    torso = size.get1LocalValue(1) - knee;
  } else if (n == 2) {
    knee = size.get1LocalValue(1) * 0.4f;
    torso = size.get1LocalValue(1) - knee;
  }
  if (n >= 1) foot = knee * 0.06f;
  if (ZpCollisionManager* collision = sceneManager_->getCollisionManager()) {
    float* const a = collision->getParamsA();
    float* const b = collision->getParamsB();
    a[0] = radius;
    a[1] = torso;
    b[0] = knee;
    b[1] = foot;
  }
  radius_ = radius;
  visibilityLimit_ = info->getVisibilityLimit();
  storeClipLimits();
  setHeadlight(info->getHeadlight());
  speed_ = info->getSpeed();
}

void ZpNavController::updateViewpointActiveStatus(ZpNode* viewpoint) {
  // Erasing first keeps entries unique: a Viewpoint reported again while active moves to the end,
  // and one that has left the graph just disappears.
  std::erase(activeViewpoints_, viewpoint);
  if (viewpoint != nullptr && viewpoint->isInActiveSceneGraph() != 0) activeViewpoints_.push_back(viewpoint);
}

void ZpNavController::setHeadlight(bool on) {
  headlight_ = on;
  if (ZpRenderer* renderer = sceneManager_->getRenderer()) renderer->headlightOn = on ? 1 : 0;
}

void ZpNavController::resetScene() {
  // From here on Viewpoint and NavigationInfo updates are ignored until sceneLoaded() is called.
  sceneLoaded_.store(false);
  if (requested_ != nullptr) requested_->unref();
  requested_ = nullptr;
  // The old world's Viewpoints go with it.
  activeViewpoints_.clear();
  currentVp_ = nullptr;
  previousVp_ = nullptr;
  // With no last Viewpoint, the first one of the next world places the camera whatever its jump
  // flag says.
  lastVp_ = nullptr;
  expectingTransform_ = false;
  transformChanged_ = false;
  keepOffset_ = false;
  rebindCurrent_ = false;
  havePose_ = false;
  falling_ = false;
}

void ZpNavController::requestViewpointBind(ZpNode* viewpoint) {
  // Taking the new reference before dropping the old keeps the node alive when the same one is
  // requested twice. Null cancels a pending request.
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
  // appendFixed() ends each number with a space, which also separates it from the next keyword.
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
  // Our own reference keeps the transaction alive after submission, so that its state can still be
  // read.
  transaction->ref();
  transactions->submitTransaction(transaction, 1, ZpTransactionManager::kRender);
  uint32_t const state = transaction->getState();
  transaction->unref();
  // A transaction dropped unrun leaves the handler's flags of an earlier event.
  if (state != ZpTransaction::kDone && state != ZpTransaction::kFailed) return 0;
  overSensor_.store(eventHandler_->isOverSensor());
  return eventHandler_->isConsumed() ? 1 : 0;
}
