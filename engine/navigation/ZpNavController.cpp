/*
 * Works out one camera pose per step from the bound Viewpoint, the bound NavigationInfo and the
 * user's input, and keeps the dashboard told of Viewpoints and modes. The binding side reports a
 * Viewpoint, then its parent matrix. navigate() picks both up, carries the pose through
 * transition, user input, gravity and collision in the parent's coordinates, and writes the global
 * result to the camera locus. Other callers leave requests (a node in requested_, a text in
 * cameraText_) and ask for a redraw; a later navigate() serves them. listMutex_, cameraMutex_ and
 * poseMutex_ guard what those callers share with the step.
 */
#include "ZpNavController.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>

#include "MFFloat.h"
#include "MFString.h"
#include "VbArray.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpBox3f.h"
#include "ZpCameraLocus.h"
#include "ZpCollisionManager.h"
#include "ZpControlPanel.h"
#include "ZpEventHandler.h"
#include "ZpInputManager.h"
#include "ZpLog.h"
#include "ZpNavTrace.h"
#include "ZpNavigationInfo.h"
#include "ZpNode.h"
#include "ZpNodeOrigin.h"
#include "ZpPickEventTransaction.h"
#include "ZpPickManager.h"
#include "ZpPickRenderer.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"
#include "ZpUserNavigator.h"
#include "ZpViewpoint.h"

namespace {

// An angle of 0 turns nothing; the axis is kept non-zero so that it still has a direction.
ZptRotation const kIdentity(0.0f, 0.0f, 0.1f, 0.0f);

// Locale-independent "%f".
void appendFixed(std::string& text, float value) {
  // The largest float has 39 digits before the point; with sign, point and six decimals that makes
  // 47 characters, so the conversion fits. 1.5 is written as "1.500000" and a space.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  text.append(buffer, result.ptr);
  text += ' ';
}

// The rotation part of an inverse parent matrix, rows orthonormalised.
ZptRotation rotationOf(ZptMatrix const& m) {
  ZptVec3f const first(m.at(0, 0), m.at(0, 1), m.at(0, 2));
  ZptVec3f const second(m.at(1, 0), m.at(1, 1), m.at(1, 2));
  ZptVec3f z(m.at(2, 0), m.at(2, 1), m.at(2, 2));
  // The third row keeps its direction and the other two are rebuilt around it, so scale and shear
  // in the parent drop out of the rotation.
  z.normalize();
  ZptVec3f x;
  ZptVec3f y;
  // The usual case builds x from the second row. For an identity matrix, (0,1,0) x (0,0,1) gives x
  // = (1,0,0), and z x x gives back y = (0,1,0). A second row close to zero has no direction to
  // use, so the first row stands in for it.
  if (second.dot(second) >= 1e-5f) {
    x = second.cross(z);
    x.normalize();
    y = z.cross(x);
  } else {
    x = first;
    y = z.cross(x);
    y.normalize();
    // x was taken over unscaled and perhaps oblique; the cross product of the two finished axes
    // makes it perpendicular to both and of unit length.
    x = y.cross(z);
  }
  ZptMatrix rows(x[0], x[1], x[2], 0.0f, y[0], y[1], y[2], 0.0f, z[0], z[1], z[2], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  ZptRotation r;
  r.setValue(rows);
  return r;
}

// Null and nodes of other kinds give an empty text, which is what makes isEligible() turn them
// down.
VbString descriptionOf(ZpNode* node) {
  auto* viewpoint = dynamic_cast<ZpViewpoint*>(node);
  return viewpoint != nullptr ? viewpoint->getDescription() : VbString("");
}

// Decides which Viewpoints can be stepped through and listed: those in the active scene graph that
// have a description. The null test must come first, as the node is called right after it.
bool isEligible(ZpNode* node) {
  return node != nullptr && node->isInActiveSceneGraph() != 0 && descriptionOf(node).getLength() > 0;
}

// Lists hold a node once. A group lets its children go last first, so a world's
// Viewpoints leave from the back: found and erased there at once.
void eraseFromBack(std::vector<ZpNode*>& list, ZpNode* node) {
  auto const at = std::find(list.rbegin(), list.rend(), node);
  // A reverse iterator's base() points one past its element, so the iterator is advanced once
  // first. For C in {A, B, C}, at.base() is the end of the list and next(at).base() is C itself.
  if (at != list.rend()) list.erase(std::next(at).base());
}

// Gives back a reference that came out of requested_. Callers with a node to release do so after
// leaving listMutex_: the mutex is not recursive and forgetViewpoint() locks it, so a last unref
// that led there under the lock would deadlock.
void release(ZpNode* node) {
  if (node != nullptr) node->unref();
}

}  // namespace

ZpNavController* ZpNavController::create(ZpSceneManager* sceneManager) {
  auto* controller = new (std::nothrow) ZpNavController(sceneManager);
  // With nothrow a failed allocation shows up as null here and can be reported; should postFatal()
  // return, the caller receives null.
  if (controller == nullptr) ZpLog::postFatal(1391, "ZpNavController: memory allocation failed.");
  return controller;
}

ZpNavController::ZpNavController(ZpSceneManager* sceneManager)
    : sceneManager_(sceneManager), eventHandler_(std::make_unique<ZpEventHandler>()) {}

ZpNavController::~ZpNavController() {
  // Set before anything is taken down, because the update methods and navigate() test it and then
  // leave the state alone.
  shutDown_.store(true);
  ZpNode* requested = nullptr;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    // A pending request owns a reference. It is taken out under the lock and given back outside
    // it.
    std::swap(requested, requested_);
  }
  release(requested);
  std::lock_guard<std::mutex> guard(listMutex_);
  // These containers hold plain pointers without references, so clearing them releases no node.
  vpCache_.clear();
  eligible_.clear();
  vpEligible_.clear();
}

// Looked up at each call and null when the scene manager, the input manager or a navigator of this
// type is absent, so each caller has to test the result.
ZpUserNavigator* ZpNavController::getUserNavigator() const {
  ZpInputManager* input = sceneManager_ != nullptr ? sceneManager_->getInputManager() : nullptr;
  return input != nullptr ? dynamic_cast<ZpUserNavigator*>(input->getUserNavigator()) : nullptr;
}

ZpControlPanel* ZpNavController::getControlPanel() const {
  return sceneManager_ != nullptr ? sceneManager_->getControlPanel() : nullptr;
}

// Without a panel the message is dropped; nothing is kept here for a panel that appears later.
void ZpNavController::sendPanel(int32_t command, int32_t first, int32_t second) const {
  if (ZpControlPanel* panel = getControlPanel()) panel->processMessage(command, first, second);
}

void ZpNavController::requestRedraw() {
  if (sceneManager_ != nullptr) sceneManager_->requestRedraw(reinterpret_cast<uintptr_t>(this));
}

// A renderer set on the controller goes before the scene manager's own. The result can still be
// null.
ZpPickRenderer* ZpNavController::pickRenderer() const {
  ZpPickRenderer* renderer = pickRenderer_.load();
  if (renderer == nullptr && sceneManager_ != nullptr) renderer = sceneManager_->getPickRenderer();
  return renderer;
}

// Runs one step. The pose goes through three stages in the coordinates of the Viewpoint's parent:
// workPos (start, transition or undo), desiredPos (after input and gravity) and finalLocalPos
// (after collision). Only the last is turned into global coordinates. Each path returns the same
// success code, so the caller cannot tell a skipped step from a full one.
uint32_t ZpNavController::navigate(ZpCollisionManager* collision, ZpNode* root) {
  constexpr uint32_t kSuccess = 0x20000000u;
  // Every frame: a renderer made anew (full-screen switch) starts with its own switch.
  headlightChanged_.store(false);
  if (sceneManager_ != nullptr) {
    if (ZpRenderer* renderer = sceneManager_->getRenderer()) renderer->headlightOn = headlight_.load() ? 1 : 0;
  }
  if (shutDown_.load() || sceneManager_ == nullptr || collision == nullptr) return kSuccess;
  ZpBindingStackMgr* const stacks = sceneManager_->getBindingStackMgr();
  ZpUserNavigator* const navigator = getUserNavigator();
  auto* const locus = dynamic_cast<ZpCameraLocus*>(stacks != nullptr ? stacks->getBoundCameraLocus() : nullptr);
  auto* const viewpoint =
      dynamic_cast<ZpViewpoint*>(stacks != nullptr ? stacks->getTop(ZpBindingStackMgr::kViewpoint) : nullptr);
  // A scene without a navigator still serves "#name" requests.
  if (navigator == nullptr || locus == nullptr || viewpoint == nullptr) {
    {
      std::lock_guard<std::mutex> guard(listMutex_);
      // Read before serveBindRequest() empties requested_: a step that has a request to serve does
      // not count as standing still.
      stoodStill_ = requested_ == nullptr;
    }
    serveBindRequest(stacks);
    return kSuccess;
  }

  // The step's time as the time manager gave it out, never the clock running on.
  VbTime const now = sceneManager_->readStepTime();
  // A second call for the same time must not move the camera twice. Leaving here also keeps flags
  // such as userBind_ and rebindCurrent_ for the next real step.
  if (now <= lastRun_) return kSuccess;
  lastRun_ = now;
  double const seconds = now.getValue();

  // Copied now because the branches below clear transformChanged_; after a cut this copy is what
  // still causes vpGlobal_ to be worked out again.
  bool recompute = transformChanged_;
  bool const parentMoved = transformChanged_ || expectingTransform_;
  // updateCurrentViewpoint() sets this flag and updateCurrentViewpointTransform() clears it. Still
  // set, it means that parent_ belongs to the Viewpoint bound before.
  if (expectingTransform_) {
    // No report came: the Viewpoint's parent counts as the identity.
    expectingTransform_ = false;
    parent_.makeIdentity();
    inverseParent_.makeIdentity();
    parentRotation_ = kIdentity;
    collision->setBaseMatrix(parent_);
    // Left set, it would shift the camera by the difference between the former Viewpoint's
    // vpGlobal_ and the new one. Here the reference alone has to be renewed.
    transformChanged_ = false;
    recompute = true;
  }

  ZptVec3f globalPos = locus->getPosition();
  ZptRotation globalRot = locus->getOrientation();
  // What the step starts from besides the pose: a step that ends where it started repeats.
  bool const wasOverTerrain = overTerrain_;
  bool const wasFalling = collision->isFalling();
  float const wasFallSpeed = navigator->getGravityVelocity();
  float fieldOfView = locus->getFieldOfView();
  // Global to local. With a parent moved by (10,0,0), a camera at (12,0,0) has the local position
  // (2,0,0). parentRotation_ holds the rotation of the inverse parent, so multiplying by it goes
  // from global to local, and multiplying by its inverse goes back.
  ZptVec3f const premovePos = inverseParent_.multVecMatrix(globalPos);
  ZptRotation const premoveRot = globalRot * parentRotation_;
  ZptVec3f workPos = premovePos;
  ZptRotation workRot = premoveRot;

  bool const goMode = navigator->getMajorMode() == ZpUserNavigator::GO;
  // The world's first picture shows the bound Viewpoint as the world gives it: gravity and
  // collision start with the step after it.
  bool const firstFrame = firstFrameAfterLoad_;
  collision->setCollide(goMode && collisionDetection_.load() && !firstFrame);
  collision->setGravity(goMode && navigator->getGravity());
  // The start is the pose before any jump, transition or input, so that collision can judge the
  // whole movement of the step. The first frame after a load replaces it further down.
  collision->setStartPose({premovePos, premoveRot});
  navigator->updateFrameTime(seconds);
  // The dashboard's commands of the last frame, before the camera moves on from its pose.
  navigator->serveDashboardRequests();

  ZptVec3f vpPos = viewpoint->getPosition();
  ZptRotation vpRot = viewpoint->getOrientation();
  float const vpFieldOfView = viewpoint->getFieldOfView();
  bool jumped = false;

  // Either another Viewpoint is bound or the user asked for the present one again. The outcome is
  // a transition, a cut to the new pose, or, with jump_ false, a cut that leaves the camera where
  // it is.
  if (rebindCurrent_ || viewpoint != lastVp_) {
    // The last Viewpoint was left by set_bind FALSE or by removal. The jump setting that
    // viewpointUnbound() saved from it then decides, not the one of the Viewpoint returned to.
    if (keepOffset_) {
      jump_ = savedJump_;
      keepOffset_ = false;
    }
    bool const first = lastVp_ == nullptr;
    // With no Viewpoint before it there is no pose worth keeping, so the first one places the
    // camera whatever its jump field says.
    if (first) jump_ = true;
    navigator->invalidateExamineCenter();
    // The offset is non-zero on a return, since updateCurrentViewpoint() zeroes it for other
    // binds. A camera that left a Viewpoint at (0,0,10) while standing at (0,0,4) has the offset
    // (0,0,-6) and comes back to (0,0,4). A rebind of the current one skips it and goes to the
    // Viewpoint itself.
    if (!rebindCurrent_ && jump_ && !first) {
      vpPos += viewpoint->cameraOffsetPosition;
      vpRot = vpRot * viewpoint->cameraOffsetOrientation;
    }
    // Binds served from a user's request glide; others cut. The first Viewpoint also cuts, as
    // there is no earlier one to glide from.
    if (userBind_ && !first && navigator->getPrefs().animate) {
      float const fromFieldOfView = dynamic_cast<ZpViewpoint*>(lastVp_) != nullptr
                                        ? static_cast<ZpViewpoint*>(lastVp_)->getFieldOfView()
                                        : fieldOfView;
      transition_.start(seconds, kTransitionTime, premovePos, premoveRot, fromFieldOfView, vpPos, vpRot,
                        vpFieldOfView, ZpCameraAnimation::Cosine);
    } else {
      // A cut ends a transition still under way.
      transition_.setActive(false);
      // Set even if jump_ leaves the pose alone: the collision manager is told of the cut in both
      // cases, and the field of view changes at once.
      jumped = true;
      if (jump_) {
        workPos = vpPos;
        workRot = vpRot;
      }
      fieldOfView = vpFieldOfView;
      locus->setFieldOfView(fieldOfView);
      locus->applyFieldOfView(false);
    }
    lastVp_ = viewpoint;
    // The pose already comes from the new Viewpoint. The parent-moved branch would measure from
    // the former Viewpoint's vpGlobal_ and shift the camera by the distance between the two.
    transformChanged_ = false;
  } else if (transition_.isActive()) {
    // The Viewpoint's own fields moved during the transition: so does its end.
    ZptVec3f const delta = vpPos - lastVpPos_;
    ZptRotation const turn = lastVpRot_.inverse() * vpRot;
    if (delta != ZptVec3f() || turn != ZptRotation()) {
      ZptVec3f targetPos;
      ZptRotation targetRot;
      float targetFov = vpFieldOfView;
      // A copy run to a time far beyond the end yields the present target and leaves the running
      // transition undisturbed.
      ZpCameraAnimation probe = transition_;
      probe.updateAnimation(1e300, targetPos, targetRot, targetFov);
      transition_.setTarget(targetPos + delta, targetRot * turn, vpFieldOfView);
    }
    transformChanged_ = false;
  }

  if (transition_.isActive()) {
    transition_.updateAnimation(seconds, workPos, workRot, fieldOfView);
    locus->setFieldOfView(fieldOfView);
    locus->applyFieldOfView(false);
    // The glide is reckoned in the parent's coordinates and parent_ is applied at the end of the
    // step, so a moving parent carries it along without a correction.
    transformChanged_ = false;
  } else if (transformChanged_) {
    // The parent moved: the camera keeps its pose relative to the Viewpoint.
    ZptMatrix local;
    local.setTransform(vpPos, vpRot, ZptVec3f(1.0f, 1.0f, 1.0f));
    ZptMatrix const global = local * parent_;
    // Matrices apply left to right: out of the Viewpoint's old global frame, then into the new
    // one. If the parent moves from x = 0 to x = 5, a camera at global x = 1 goes to 6, which is
    // local x = 1 again.
    ZptMatrix const delta = vpGlobal_.inverse() * global;
    workPos = inverseParent_.multVecMatrix(delta.multVecMatrix(globalPos));
    ZptRotation deltaRotation;
    deltaRotation.setValue(delta);
    workRot = (globalRot * deltaRotation) * parentRotation_;
    vpGlobal_ = global;
    transformChanged_ = false;
    fieldOfView = vpFieldOfView;
    locus->setFieldOfView(fieldOfView);
    locus->applyFieldOfView(false);
  } else if (recompute) {
    // Takes the Viewpoint's own fields, not vpPos, which may hold a return offset. Without this
    // renewed reference the next parent movement would be measured from an outdated frame.
    recomputeViewpointGlobal(viewpoint->getPosition(), viewpoint->getOrientation());
  }
  lastVpPos_ = viewpoint->getPosition();
  lastVpRot_ = viewpoint->getOrientation();

  ZptVec3f absolutePos;
  ZptRotation absoluteRot;
  if (navigator->takeAbsoluteCamera(absolutePos, absoluteRot)) {
    // Undo points hold the global pose; the working pose is in the parent's coordinates.
    workPos = inverseParent_.multVecMatrix(absolutePos);
    workRot = absoluteRot * parentRotation_;
  }

  if (firstFrameAfterLoad_) {
    // Start and work pose are made equal, so the way from the old camera to the new world's
    // Viewpoint does not count as a movement. The local firstFrame keeps its value for the tests
    // further down.
    collision->setStartPose({workPos, workRot});
    firstFrameAfterLoad_ = false;
  }
  collision->setIntermediatePose({workPos, workRot});

  if (justSwitchedToWalk_) {
    justSwitchedToWalk_ = false;
    // Gravity below depends on overTerrain_, so after the switch it is looked up now and not just
    // at the end of the step. With full false, the pick ray decides unaided by the collision
    // result.
    terrainCheck(navigator, collision, root, workPos, false);
  }

  bool moved = false;
  ZptVec3f desiredPos;
  ZptRotation desiredRot;
  navigator->applyUserNavigation(workPos, workRot, moved, desiredPos, desiredRot);

  bool gravityActed = false;
  // A transition sets its own height from frame to frame, so gravity must not pull at it; the
  // first frame is left out to show the Viewpoint as given.
  if (overTerrain_ && collisionDetection_.load() && !transition_.isActive() && !firstFrame) {
    ZptVec3f lowered;
    navigator->applyGravity(desiredPos, gravityActed, lowered);
    desiredPos = lowered;
  }

  ZptVec3f finalLocalPos = desiredPos;
  ZptRotation finalLocalRot = desiredRot;
  // When the NavigationInfo does not list ANY, a transition skips computeAllowedMotion() and the
  // desired pose is final as it stands.
  bool const noCollisionTransition = transition_.isActive() && !anyAllowed_.load();
  collision->setDesiredPose({desiredPos, desiredRot});
  if (noCollisionTransition) {
    collision->setJumping(jumped);
  } else {
    if (lastNoCollisionTransition_) {
      ZpNavTrace::post("Just finished a dont_fire_proxes transition. setJumping(TRUE)!");
    } else if (jumped) {
      ZpNavTrace::post("Just jump-cut to a new Viewpoint. setJumping(TRUE)!");
    }
    // The first collision step after such a transition counts as a jump, like a cut does.
    // lastNoCollisionTransition_ still describes the previous step here; it is replaced after this
    // block.
    collision->setJumping(lastNoCollisionTransition_ || jumped);
    collision->computeAllowedMotion(root, now);
    finalLocalPos = collision->getAllowedPose().position;
    finalLocalRot = collision->getAllowedPose().rotation;
  }
  lastNoCollisionTransition_ = noCollisionTransition;
  transitionRunning_.store(transition_.isActive());

  finalPos_ = parent_.multVecMatrix(finalLocalPos);
  finalRot_ = finalLocalRot * parentRotation_.inverse();
  {
    // externalGetCamera() and viewpointUnbound() read these copies. Writing all three under one
    // lock gives a reader the pose of a single step.
    std::lock_guard<std::mutex> guard(poseMutex_);
    globalCamPos_ = finalPos_;
    globalCamRot_ = finalRot_;
    fieldOfView_ = fieldOfView;
  }

  // Without collision the step found no ground to stand on: the first frame looks for it.
  terrainCheck(navigator, collision, root, finalLocalPos, !firstFrame);
  locus->setPosition(finalPos_);
  locus->setOrientation(finalRot_);
  locus->applyPosition(false);
  locus->applyOrientation(false);

  // Compared in the parent's coordinates and with a small tolerance, since the pose has been
  // through matrix products and seldom comes back bit for bit.
  bool const onViewpoint =
      finalLocalPos.equals(viewpoint->getPosition(), 1e-4f) && finalLocalRot.equals(viewpoint->getOrientation(), 1e-5f);
  cameraOnViewpoint_.store(onViewpoint);
  // The dashboard hears the state when it changes.
  int32_t const shown = (onViewpoint || !rebindable_.load()) ? 1 : 0;
  if (shown != lastCameraOnViewpointSent_) {
    ZpNavTrace::post("QUILLO-> setCameraOnViewpoint(%s)...", shown != 0 ? "TRUE" : "FALSE");
    sendPanel(ZpControlPanel::kSetCameraOnViewpoint, shown);
    lastCameraOnViewpointSent_ = shown;
  }

  // Taken exactly once and before stoodStill_ is worked out. A request that arrives later stays
  // set for the next step.
  bool const requested = cameraRequest_.exchange(false);
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    // Walking, gravity pulls at every step: the avatar stands still when the step left it as
    // it found it, on the ground it stood on (its fall stopped again) or over none.
    bool const walking = goMode && navigator->getGravity();
    bool const rests = !walking || (overTerrain_ == wasOverTerrain && collision->isFalling() == wasFalling &&
                                    navigator->getGravityVelocity() == wasFallSpeed);
    // True when nothing is pending and the step ended where it began, so that repeating it would
    // give the same pose. The comparison is exact, so even a slow drift counts as movement.
    stoodStill_ = !firstFrame && !requested && requested_ == nullptr && !jumped && !moved && !parentMoved &&
                  !userBind_ && !rebindCurrent_ && !transition_.isActive() && rests && finalPos_ == globalPos &&
                  finalRot_ == globalRot;
    readsGround_ = walking;
    if (walking) {
      float const radius = std::max(radius_, 1e-4f);
      // The margin grows with the coordinates because floats get coarser there. At a largest
      // coordinate of 100 it is 0.101; with radius 0.25 the half width becomes 0.375 + 0.101 =
      // 0.476, beyond the corner reach of about 0.354.
      float const margin = 1e-3f * (1.0f + std::max({std::fabs(finalLocalPos[0]), std::fabs(finalLocalPos[1]),
                                                     std::fabs(finalLocalPos[2])}));
      groundColumn_.worldToLocal = inverseParent_;
      groundColumn_.eye = finalLocalPos;
      // The square the steps search turns with the heading: its corners reach radius x sqrt 2.
      groundColumn_.halfWidth = 1.5f * radius + margin;
      groundColumn_.top = finalLocalPos[1] + torso_ + knee_ + foot_ + radius + margin;
    }
  }
  if (requested) {
    // Runs after the step has written its own pose to the locus, so the pose set from outside
    // replaces it.
    applyExternalCamera(locus);
    requestRedraw();
  } else if (moved || (gravityActed && collision->isFalling())) {
    requestRedraw();
  }
  // A transition still running needs its next frame.
  if (transition_.isActive()) requestRedraw();

  // Cleared before serveBindRequest(), which may set both again for the next step; the other order
  // would lose the request.
  userBind_ = false;
  rebindCurrent_ = false;
  serveBindRequest(stacks);
  return kSuccess;
}

// column is written only when the result is true; otherwise the caller's value stays as it was.
// The copy is made under the lock that navigate() holds while filling it.
bool ZpNavController::readsGround(GroundColumn& column) const {
  std::lock_guard<std::mutex> guard(listMutex_);
  if (readsGround_) column = groundColumn_;
  return readsGround_;
}

// Counts the steps up to last as done: navigate() then returns at once for such times. lastRun_
// never goes backwards here, and the navigator is told even if lastRun_ was already later.
void ZpNavController::leaveOutStepsTo(VbTime const& last) {
  if (last > lastRun_) lastRun_ = last;
  if (ZpUserNavigator* const navigator = getUserNavigator()) navigator->leaveOutFramesTo(last.getValue());
}

void ZpNavController::serveBindRequest(ZpBindingStackMgr* stacks) {
  ZpNode* requested = nullptr;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    std::swap(requested, requested_);
  }
  if (requested == nullptr) return;
  if (stacks != nullptr) {
    ZpBindableNode* const bindable = ZpBindingStackMgr::asKind(requested, ZpBindingStackMgr::kViewpoint);
    // Binding the node already on top would leave navigate() with the same Viewpoint as lastVp_
    // and no reason to act. The flag makes it go back to it all the same.
    if (bindable != nullptr && bindable == stacks->getTop(ZpBindingStackMgr::kViewpoint)) {
      rebindCurrent_ = true;
    } else if (bindable != nullptr) {
      stacks->bindNode(bindable, 0);
    }
  }
  // Gives back the reference requestBind() took, after the last use of the node. A node that is no
  // Viewpoint comes here without having been bound.
  requested->unref();
  // The next frame sees the binding as the user's.
  userBind_ = true;
  requestRedraw();
}

void ZpNavController::terrainCheck(ZpUserNavigator* navigator, ZpCollisionManager* collision, ZpNode* root,
                                   ZptVec3f const& localPos, bool full) {
  bool over = false;
  bool landed = false;
  if (navigator->getMajorMode() == ZpUserNavigator::GO) {
    // After a full collision step an avatar that is not falling stands on something, so the pick
    // is spared. Modes other than GO report no terrain.
    if (full && !collision->isFalling()) {
      over = true;
      landed = true;
    } else {
      ZptVec3f hit;
      // The ray starts torso_ below the eye, 0.85 by default, so geometry between the eye and that
      // height does not pass for ground.
      over = isOverCollideableGeometry(localPos - ZptVec3f(0.0f, torso_, 0.0f), root, hit);
    }
  }
  overTerrain_ = over;
  navigator->setOverTerrainState(over, landed);
}

// Sends a pick ray from pos, given in the parent's coordinates, along the parent's own downward
// axis, so a tilted parent tilts what counts as down. hit is written on success only.
bool ZpNavController::isOverCollideableGeometry(ZptVec3f const& pos, ZpNode* root, ZptVec3f& hit) {
  ZpPickRenderer* const renderer = pickRenderer();
  ZpPickManager* const picks = renderer != nullptr ? renderer->getPickManager() : nullptr;
  if (picks == nullptr || root == nullptr) return false;
  ZptVec3f const start = parent_.multVecMatrix(pos);
  ZptVec3f direction = parent_.multDirMatrix(ZptVec3f(0.0f, -1.0f, 0.0f));
  // A parent that flattens the y axis leaves no downward direction to follow.
  if (direction.normalize() == 0.0f) return false;
  ZpBox3f const& box = root->getColBox();
  if (box.isEmpty()) return false;
  ZptVec3f const low = box.getMin();
  ZptVec3f const high = box.getMax();
  // The ray must reach through the whole box. For a box from 0 to 10 and a start at y = 50, the
  // extent of 10 is raised to |50 - 0| = 50, and the factor 1.001 carries the ray just past the
  // bottom face.
  float length = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  for (int i = 0; i < 3; ++i) {
    if (start[i] < low[i] || start[i] > high[i]) {
      length = std::max({length, std::fabs(start[i] - low[i]), std::fabs(start[i] - high[i])});
    }
  }
  picks->initializeCollisionPick(start, start + direction * (length * 1.001f), renderer);
  root->pick(picks);
  bool const found = picks->getSuccess() != 0;
  if (found) hit = picks->getGlobalPickPoint();
  // The success flag and the hit point are read before the pick is closed.
  picks->finalizePick();
  return found;
}

// Stores the Viewpoint's global frame as the reference from which the next movement of its parent
// is measured.
void ZpNavController::recomputeViewpointGlobal(ZptVec3f const& position, ZptRotation const& orientation) {
  ZptMatrix local;
  local.setTransform(position, orientation, ZptVec3f(1.0f, 1.0f, 1.0f));
  vpGlobal_ = local * parent_;
}

void ZpNavController::applyExternalCamera(ZpCameraLocus* locus) {
  VbString text;
  {
    std::lock_guard<std::mutex> guard(cameraMutex_);
    // Copied so that the parser runs without the lock and externalSetCamera() never waits for it.
    text = cameraText_;
  }
  VbArray<ZpNode*>* const nodes = sceneManager_->createVrmlFromString(text);
  if (nodes == nullptr) {
    ZpNavTrace::post("do_external_set_camera: createVrmlFromString() returned NULL!");
    return;
  }
  if (nodes->getLength() == 0) {
    ZpNavTrace::post("do_external_set_camera: createVrmlFromString() returned zero nodes!");
  } else if (auto* viewpoint = dynamic_cast<ZpViewpoint*>((*nodes)[0])) {
    // The camera set from outside wins over a transition under way.
    abortTransition();
    locus->setPosition(viewpoint->getPosition());
    locus->setOrientation(viewpoint->getOrientation());
    locus->setFieldOfView(viewpoint->getFieldOfView());
    locus->applyPosition(false);
    locus->applyOrientation(false);
    locus->applyFieldOfView(false);
    std::lock_guard<std::mutex> guard(poseMutex_);
    globalCamPos_ = viewpoint->getPosition();
    globalCamRot_ = viewpoint->getOrientation();
    fieldOfView_ = viewpoint->getFieldOfView();
  } else {
    ZpNavTrace::post("do_external_set_camera: node is not a Viewpoint!");
  }
  // The caller owns the array and one reference to each node in it; found Viewpoint or not, both
  // are given back here.
  for (ZpNode* node : *nodes) {
    if (node != nullptr) node->unref();
  }
  delete nodes;
}

void ZpNavController::storeClipLimits() {
  // Both limits are lengths in the parent's units and are scaled to global ones: radius 0.25 under
  // a scale of 2 gives 0.25 * 2 * 0.5 = 0.25, and a visibility limit of 100 gives 200. Called when
  // either source changes.
  sceneManager_->setClipLimits(radius_ * parentScale_ * 0.5f, visibilityLimit_ * parentScale_);
}

// The caller holds listMutex_. A world's sole Viewpoint can be rebound even without a description.
bool ZpNavController::isRebindableLocked(ZpNode* viewpoint) const {
  return isEligible(viewpoint) || vpCache_.size() == 1;
}

void ZpNavController::updateCurrentViewpoint(ZpNode* viewpoint, int reason) {
  if (shutDown_.load()) return;
  if (!sceneLoaded_.load()) {
    ZpNavTrace::post("ZpNavController::updateCurrentViewpoint(): scene not loaded yet!");
    return;
  }
  // The same node again means that its place changed, which navigate() handles like a moved
  // parent. Another node starts a bind, and its parent matrix is expected next.
  if (viewpoint == currentVp_) {
    transformChanged_ = true;
  } else {
    // Remembered so that viewpointUnbound() still recognises the node just left when it is
    // reported after the new one.
    previousVp_ = currentVp_;
    VbString shown;
    {
      std::lock_guard<std::mutex> guard(listMutex_);
      currentVp_ = viewpoint;
      rebindable_.store(isRebindableLocked(viewpoint));
      viewpointString_ = vpCache_.size() == 1 ? VbString("[Entry]") : descriptionOf(viewpoint);
      // A copy, so that the panel is called after the lock is released.
      shown = viewpointString_;
    }
    // The dashboard copies the text before this returns.
    ZpNavTrace::post("QUILLO-> setViewpointString(%s)...", shown.getString());
    if (ZpControlPanel* panel = getControlPanel()) panel->setViewpointString(shown.getString());
    expectingTransform_ = true;
    if (auto* place = dynamic_cast<ZpViewpoint*>(viewpoint)) {
      // A return after set_bind FALSE or removal keeps the offset stored when the node was left;
      // any other bind starts at the Viewpoint itself.
      if (reason != ZpBindingStackMgr::kSetBindFalse && reason != ZpBindingStackMgr::kRemoved) {
        place->cameraOffsetPosition = ZptVec3f(0.0f, 0.0f, 0.0f);
        place->cameraOffsetOrientation = kIdentity;
      }
      jump_ = place->getJump();
    }
  }
  requestRedraw();
}

// Has to run while inverseParent_ and parentRotation_ still belong to the Viewpoint being left,
// that is, before updateCurrentViewpointTransform() stores the next parent. A node that is neither
// current nor previous just clears the return state.
void ZpNavController::viewpointUnbound(ZpNode* viewpoint, int reason) {
  auto* const place = dynamic_cast<ZpViewpoint*>(viewpoint);
  if (place == nullptr || (viewpoint != currentVp_ && viewpoint != previousVp_)) {
    keepOffset_ = false;
    previousVp_ = nullptr;
    return;
  }
  ZptVec3f position;
  ZptRotation rotation;
  {
    std::lock_guard<std::mutex> guard(poseMutex_);
    position = globalCamPos_;
    rotation = globalCamRot_;
  }
  // Where the camera stands relative to the Viewpoint it leaves, for a return to it.
  place->cameraOffsetPosition = inverseParent_.multVecMatrix(position) - place->getPosition();
  place->cameraOffsetOrientation = (rotation * parentRotation_) * place->getOrientation().inverse();
  keepOffset_ = reason == ZpBindingStackMgr::kSetBindFalse || reason == ZpBindingStackMgr::kRemoved;
  savedJump_ = place->getJump();
  previousVp_ = nullptr;
}

void ZpNavController::updateCurrentViewpointTransform(ZptMatrix const& parent) {
  if (shutDown_.load()) return;
  parent_ = parent;
  inverseParent_ = parent.inverse();
  parentRotation_ = rotationOf(inverseParent_);
  // The scale is the mean length of the three axis rows: scaling by (1, 2, 3) gives (1 + 2 + 3) /
  // 3 = 2.
  float rows = 0.0f;
  for (int r = 0; r < 3; ++r) rows += ZptVec3f(parent.at(r, 0), parent.at(r, 1), parent.at(r, 2)).length();
  parentScale_ = rows / 3.0f;
  storeClipLimits();
  // The first report after a bind only sets the reference frame, as the bind itself places the
  // camera. Later reports mean that the parent moved and the camera must follow.
  if (expectingTransform_) {
    expectingTransform_ = false;
    ZpBindingStackMgr* const stacks = sceneManager_->getBindingStackMgr();
    auto* const viewpoint =
        dynamic_cast<ZpViewpoint*>(stacks != nullptr ? stacks->getTop(ZpBindingStackMgr::kViewpoint) : nullptr);
    if (viewpoint != nullptr) recomputeViewpointGlobal(viewpoint->getPosition(), viewpoint->getOrientation());
  } else {
    transformChanged_ = true;
  }
  if (ZpCollisionManager* collision = sceneManager_->getCollisionManager()) collision->setBaseMatrix(parent);
}

void ZpNavController::updateCurrentNavInfo(ZpNode* navigationInfo) {
  if (shutDown_.load()) return;
  // Binds reported before sceneLoaded() has set the flag are dropped here, not kept for later.
  if (!sceneLoaded_.load()) {
    ZpNavTrace::post("  updateCurrentNavInfo(): scene not loaded yet!");
    return;
  }
  auto* const info = dynamic_cast<ZpNavigationInfo*>(navigationInfo);
  if (info == nullptr) return;
  MFString& typeField = info->getType();
  std::vector<VbString> types;
  for (int i = 0; i < typeField.getNum(); ++i) types.push_back(typeField.get1LocalValue(i));
  // Said once per node, however often it is bound again.
  updateNavTypes(types, info->firstTypeReport() ? info : nullptr);

  MFFloat& size = info->getAvatarSize();
  int const n = size.getNum();
  // An entry below 0 counts as absent: its default applies.
  auto entry = [&](int i, float fallback) {
    if (i >= n) return fallback;
    float const value = size.get1LocalValue(i);
    if (value < 0.0f) {
      ZpNavTrace::post("updateCurrentNavInfo: avatarSize[%d] = %f below 0, using %f", i, value, fallback);
      return fallback;
    }
    return value;
  };
  float radius = 0.25f;
  float torso = 0.85f;
  float knee = 0.75f;
  float foot = 0.04f;
  if (n >= 1) radius = entry(0, radius);
  if (n >= 3) {
    // The knee comes first because the height's default builds on it. {0.25, 1.6, 0.75} gives
    // torso 1.6 - 0.75 = 0.85; with {0.25, -1, 0.5} the height falls back to 1.35 and the torso is
    // 0.85 again.
    knee = entry(2, knee);
    torso = entry(1, torso + knee) - knee;
  } else if (n == 2) {
    // Without a step height the total is split: a height of 1.6 becomes knee 0.64 and torso 0.96.
    float const height = entry(1, torso + knee);
    knee = height * 0.4f;
    torso = height - knee;
  }
  // A knee of 0.75 gives 0.045. An empty field keeps the default foot of 0.04.
  if (n >= 1) foot = knee * 0.06f;
  if (ZpCollisionManager* collision = sceneManager_->getCollisionManager()) {
    float* const a = collision->getParamsA();
    float* const b = collision->getParamsB();
    a[0] = radius;
    a[1] = torso;
    b[0] = knee;
    b[1] = foot;
  }
  // The same four values the collision manager got; the terrain check, the ground column and the
  // clip limits use these copies, so both sets must change together.
  radius_ = radius;
  torso_ = torso;
  knee_ = knee;
  foot_ = foot;
  visibilityLimit_ = info->getVisibilityLimit();
  storeClipLimits();
  setHeadlight(info->getHeadlight());
  navInfoSpeed_.store(info->getSpeed());
}

void ZpNavController::updateNavTypes(std::vector<VbString> const& given, ZpNode const* reported) {
  // None means that no word was found yet, NoneType is the word NONE. Walk, Examine and Fly must
  // stay 0 to 2, as they index seen.
  enum Type { None = -1, Walk, Examine, Fly, NoneType, Any };
  std::vector<VbString> types = given;
  if (types.empty() && reported != nullptr) {
    ZpLog::postWarn(kEmptyTypeWarning, "NULL MFString sent to a NavigationInfo 'type' field.");
    ZpLog::postLog(kDefaultTypeLog, "(Defaulting to type [ WALK , ANY ])");
  }
  if (types.empty()) types = {VbString("WALK"), VbString("ANY")};
  // Words it does not know: the first is named, the others counted, on one line.
  std::string firstUnknown;
  size_t unknown = 0;
  bool any = false;
  bool seen[3] = {false, false, false};
  int primary = None;
  int secondary = None;
  for (VbString const& word : types) {
    std::string const text(word.getString() != nullptr ? word.getString() : "");
    int type = None;
    if (text == "WALK") type = Walk;
    else if (text == "EXAMINE") type = Examine;
    else if (text == "FLY") type = Fly;
    else if (text == "NONE") type = NoneType;
    else if (text == "ANY") type = Any;
    if (type == None) {
      if (unknown++ == 0) firstUnknown = text;
      continue;
    }
    if (type == Any) {
      any = true;
      // ANY after a first type takes the second place even if that is filled: NONE, EXAMINE, ANY
      // ends with primary NONE and secondary ANY, which offers GO. ANY in front of the first type
      // leaves the second place open.
      if (primary != None) secondary = Any;
      continue;
    }
    if (type != NoneType) seen[type] = true;
    if (primary == None) {
      primary = type;
    } else if (type != NoneType && secondary == None) {
      secondary = type;
    }
  }
  if (unknown > 0 && reported != nullptr) {
    std::string const where = reported->getOriginLine() != 0 ? ", in " + ZpNodeOrigin::describe(reported) : "";
    if (unknown == 1)
      ZpLog::postLog(kUnknownTypeLog, "Unknown NavigationInfo type: '%s'  (ignoring...)%s", firstUnknown.c_str(),
                     where.c_str());
    else
      ZpLog::postLog(kUnknownTypeLog, "Unknown NavigationInfo type: '%s'  (ignoring...), and %zu more unknown types%s",
                     firstUnknown.c_str(), unknown - 1, where.c_str());
  }
  if (primary == None) {
    // A list with ANY alone also gets here and becomes WALK without a warning, since it did name a
    // known type.
    if (!any && reported != nullptr)
      ZpLog::postWarn(kNoTypeWarning, "No recognized NavigationInfo types!  (Defaulting to [ WALK , ANY ]...)");
    any = true;
    primary = Walk;
  }
  anyAllowed_.store(any);

  ZpUserNavigator* const navigator = getUserNavigator();
  bool const gravity = primary == Walk;
  if (navigator != nullptr) {
    if (primary == Examine) {
      navigator->initializeNavModeState(ZpUserNavigator::EXAMINE, ZpUserNavigator::ROTATE);
    } else if (primary == NoneType) {
      navigator->initializeNavModeState(ZpUserNavigator::NONE, ZpUserNavigator::UNDEFINED);
    } else {
      // WALK and FLY share this mode and differ in gravity alone, which is on for a primary WALK
      // only.
      navigator->initializeNavModeState(ZpUserNavigator::GO, ZpUserNavigator::WALK);
    }
    navigator->setGravity(gravity);
  }

  bool modeSwitch = false;
  bool gravitySwitch = false;
  if (primary != NoneType) {
    if (any) {
      modeSwitch = true;
      gravitySwitch = true;
    } else {
      // Without ANY a switch needs both of its sides in the list: EXAMINE with FLY allows the mode
      // switch but not the gravity switch, WALK with FLY the reverse.
      modeSwitch = seen[Examine] && (seen[Walk] || seen[Fly]);
      gravitySwitch = seen[Walk] && seen[Fly];
    }
  }
  modeSwitchEnabled_.store(modeSwitch);
  gravityEnabled_.store(gravitySwitch);
  if (primary != NoneType) {
    ZpNavTrace::post("QUILLO-> setModeSwitchEnabled(%s)...", modeSwitch ? "TRUE" : "FALSE");
    sendPanel(ZpControlPanel::kSetModeSwitchEnabled, modeSwitch ? 1 : 0);
    ZpNavTrace::post("QUILLO-> setGravityEnabled(%s)...", gravitySwitch ? "TRUE" : "FALSE");
    sendPanel(ZpControlPanel::kSetGravityEnabled, gravitySwitch ? 1 : 0);
    ZpNavTrace::post("QUILLO-> setGravityState(%s)...", gravity ? "TRUE" : "FALSE");
    sendPanel(ZpControlPanel::kSetGravityState, gravity ? 1 : 0);
    ZpNavTrace::post("QUILLO->setNoneViewer(FALSE, UNDEFINED_MODE)...");
    sendPanel(ZpControlPanel::kSetNoneViewer, 0, ZpUserNavigator::UNDEFINED);
  } else {
    int32_t offered = ZpUserNavigator::UNDEFINED;
    if (secondary == Examine) offered = ZpUserNavigator::EXAMINE;
    else if (secondary != None) offered = ZpUserNavigator::GO;
    // With NONE first, the panel gets only this message and none about the switches. No usable
    // second type leaves UNDEFINED as the offered mode.
    if (offered == ZpUserNavigator::UNDEFINED) {
      ZpNavTrace::post("QUILLO->setNoneViewer(TRUE, UNDEFINED_MODE)...");
    } else {
      ZpNavTrace::post("QUILLO->setNoneViewer(TRUE, %s)...", ZpUserNavigator::modeName(offered));
    }
    sendPanel(ZpControlPanel::kSetNoneViewer, 1, offered);
  }
}

void ZpNavController::updateViewpointActiveStatus(ZpNode* viewpoint) {
  if (shutDown_.load() || viewpoint == nullptr) return;
  std::lock_guard<std::mutex> guard(listMutex_);
  // A node seen for the first time starts as not eligible, so an eligible one shows up below as a
  // change and enters the list.
  auto const [entry, added] = vpEligible_.try_emplace(viewpoint, false);
  if (added) vpCache_.push_back(viewpoint);
  bool const eligible = isEligible(viewpoint);
  if (eligible != entry->second) {
    if (!eligible) {
      entry->second = false;
      eraseFromBack(eligible_, viewpoint);
    } else if (added) {
      // The last of vpCache_ is the last of eligible_ too.
      entry->second = true;
      eligible_.push_back(viewpoint);
    } else {
      // A known node that becomes eligible belongs at its place in the order of vpCache_, not at
      // the end, so the list is built again.
      findEligibleViewpoints();
    }
  }
  updateNumberOfViewpoints();
}

// Drops the plain pointers kept to a node that goes away. requested_ needs no such care, as it
// holds a reference.
void ZpNavController::forgetViewpoint(ZpNode* viewpoint) {
  if (viewpoint == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    auto const entry = vpEligible_.find(viewpoint);
    if (entry == vpEligible_.end()) return;
    if (entry->second) eraseFromBack(eligible_, viewpoint);
    vpEligible_.erase(entry);
    eraseFromBack(vpCache_, viewpoint);
    if (currentVp_ == viewpoint) currentVp_ = nullptr;
    if (!shutDown_.load()) updateNumberOfViewpoints();
  }
  if (previousVp_ == viewpoint) previousVp_ = nullptr;
  // A stale pointer could equal a new node at the same address, and navigate() would then miss
  // that node's bind.
  if (lastVp_ == viewpoint) lastVp_ = nullptr;
}

// The caller holds listMutex_. List and flags are rewritten together, so vpEligible_ keeps
// matching eligible_, whose order follows vpCache_.
void ZpNavController::findEligibleViewpoints() {
  eligible_.clear();
  for (ZpNode* node : vpCache_) {
    bool const eligible = isEligible(node);
    vpEligible_[node] = eligible;
    if (eligible) eligible_.push_back(node);
  }
}

void ZpNavController::updateNumberOfViewpoints() {
  // A sole Viewpoint counts even without a description. The caller holds listMutex_ while the
  // panel hears the count, so the panel must not call back within this message into a method that
  // locks it.
  int32_t const count = vpCache_.size() == 1 ? 1 : static_cast<int32_t>(eligible_.size());
  ZpNavTrace::post("QUILLO-> setNumberOfViewpoints(%d)...", count);
  sendPanel(ZpControlPanel::kSetNumberOfViewpoints, count);
}

int32_t ZpNavController::getNumberOfViewpoints() const {
  std::lock_guard<std::mutex> guard(listMutex_);
  return vpCache_.size() == 1 ? 1 : static_cast<int32_t>(eligible_.size());
}

std::vector<VbString> ZpNavController::getViewpointList(int32_t& current) const {
  std::lock_guard<std::mutex> guard(listMutex_);
  // Stays -1 when the bound Viewpoint is not in the list. The indices are the ones gotoViewpoint()
  // takes, valid until the list changes.
  current = -1;
  std::vector<VbString> list;
  if (vpCache_.size() == 1) {
    current = 0;
    list.emplace_back("[Entry]");
    return list;
  }
  for (size_t i = 0; i < eligible_.size(); ++i) {
    list.push_back(descriptionOf(eligible_[i]));
    if (eligible_[i] == currentVp_) current = static_cast<int32_t>(i);
  }
  return list;
}

// Includes Viewpoints without a description. The pointers carry no references of their own.
std::vector<ZpNode*> ZpNavController::getActiveViewpoints() const {
  std::lock_guard<std::mutex> guard(listMutex_);
  std::vector<ZpNode*> active;
  for (ZpNode* node : vpCache_) {
    if (node->isInActiveSceneGraph() != 0) active.push_back(node);
  }
  return active;
}

VbString ZpNavController::getViewpointString() const {
  std::lock_guard<std::mutex> guard(listMutex_);
  return viewpointString_;
}

// The caller holds listMutex_. A newer request replaces one still waiting, and the replaced node
// comes back with its reference, to be released after unlocking.
ZpNode* ZpNavController::requestBind(ZpNode* viewpoint) {
  if (viewpoint != nullptr) viewpoint->ref();
  ZpNode* const displaced = requested_;
  requested_ = viewpoint;
  return displaced;
}

// A null viewpoint cancels a waiting request.
void ZpNavController::requestViewpointBind(ZpNode* viewpoint) {
  ZpNode* displaced = nullptr;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    displaced = requestBind(viewpoint);
  }
  release(displaced);
  requestRedraw();
}

ZpNode* ZpNavController::getRequestedViewpoint() const {
  std::lock_guard<std::mutex> guard(listMutex_);
  // No reference goes with the pointer: a step may take the request and release the node once the
  // lock is gone.
  return requested_;
}

void ZpNavController::gotoViewpoint(int32_t index) {
  ZpNode* displaced = nullptr;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    // With a sole Viewpoint the index is not looked at, matching the one "[Entry]" that
    // getViewpointList() gives.
    if (vpCache_.size() == 1) {
      displaced = requestBind(vpCache_[0]);
    } else if (index < 0 || static_cast<size_t>(index) >= eligible_.size()) {
      ZpNavTrace::post("WARNING: gotoViewpoint: eligible_vp_list: no item %d!", index);
      return;
    } else {
      displaced = requestBind(eligible_[static_cast<size_t>(index)]);
    }
  }
  release(displaced);
  requestRedraw();
}

void ZpNavController::gotoHomeViewpoint() {
  ZpNode* displaced = nullptr;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    // Home is the first eligible Viewpoint in the order of vpCache_; a sole one without a
    // description is the fallback.
    if (!eligible_.empty()) {
      displaced = requestBind(eligible_[0]);
    } else if (vpCache_.size() == 1) {
      ZpNavTrace::post("gotoHomeViewpoint: Home is the pseudo 'Entry' viewpoint...");
      displaced = requestBind(vpCache_[0]);
    } else {
      ZpNavTrace::post("gotoHomeViewpoint: Not allowed to access Home viewpoint!");
      return;
    }
  }
  release(displaced);
  requestRedraw();
}

void ZpNavController::doViewpointSwitch(bool next) {
  bool leftCurrent = false;
  ZpNode* displaced = nullptr;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    size_t const count = eligible_.size();
    if (count == 0) {
      ZpNavTrace::post("do_vp_switch: No eligible viewpoints!");
      return;
    }
    if (count == 1) {
      displaced = requestBind(eligible_[0]);
    } else if (!next && !cameraOnViewpoint_.load() && requested_ == nullptr && !transitionRunning_.load() &&
               rebindable_.load() && currentVp_ != nullptr) {
      // Back to the current one first, after walking away from it.
      displaced = requestBind(currentVp_);
    } else {
      auto found = std::find(eligible_.begin(), eligible_.end(), currentVp_);
      size_t index = 0;
      if (found == eligible_.end()) {
        ZpNavTrace::post("WARNING: currently_bound_vp not found in eligible_vp_list!");
      } else {
        index = static_cast<size_t>(found - eligible_.begin());
        // Wraps at both ends: with three entries, next from 2 goes to 0 and previous from 0 goes
        // to 2. A current Viewpoint outside the list leads to entry 0 in either direction.
        index = next ? (index + 1) % count : (index == 0 ? count - 1 : index - 1);
      }
      displaced = requestBind(eligible_[index]);
      leftCurrent = true;
    }
  }
  release(displaced);
  if (leftCurrent) sendPanel(ZpControlPanel::kSetCameraOnViewpoint, 0);
  requestRedraw();
}

// Asks for the way back only when there is one to make: the camera is off the Viewpoint, no
// request waits and no transition runs.
void ZpNavController::rebindCurrentViewpoint() {
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    if (cameraOnViewpoint_.load() || requested_ != nullptr || transitionRunning_.load() || !rebindable_.load() ||
        currentVp_ == nullptr)
      return;
    // Nothing was pending: nothing is displaced.
    release(requestBind(currentVp_));
  }
  requestRedraw();
}

void ZpNavController::setHeadlight(bool on) {
  // Stored as well as passed on, because navigate() sets it on the renderer again in each frame.
  headlight_.store(on);
  headlightChanged_.store(true);
  if (sceneManager_ == nullptr) return;
  if (ZpRenderer* renderer = sceneManager_->getRenderer()) renderer->headlightOn = on ? 1 : 0;
}

void ZpNavController::setCollisionDetection(bool on) {
  collisionDetection_.store(on);
  ZpNavTrace::post("ZpNavController: Collision detection now %s.", on ? "ON" : "off");
}

void ZpNavController::sceneLoaded() {
  // Until this flag is set, updateCurrentViewpoint() and updateCurrentNavInfo() return without
  // effect, so the first binds have to be reported after this call.
  if (sceneLoaded_.exchange(true)) {
    ZpNavTrace::post("******* WARNING! sceneLoaded() called but scene_loaded was already TRUE! *******");
  }
  if (ZpControlPanel* panel = getControlPanel()) panel->sceneLoaded();
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    findEligibleViewpoints();
    updateNumberOfViewpoints();
  }
  if (ZpUserNavigator* navigator = getUserNavigator()) navigator->sceneLoaded();
  firstFrameAfterLoad_ = true;
}

void ZpNavController::resetScene() {
  // Cleared first, so that binds reported while the old world is taken down are ignored. The
  // Viewpoint lists are left alone; nodes leave them through forgetViewpoint().
  sceneLoaded_.store(false);
  ZpNode* requested = nullptr;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    std::swap(requested, requested_);
  }
  release(requested);
  if (ZpUserNavigator* navigator = getUserNavigator()) navigator->resetForScene();
  abortTransition();
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    currentVp_ = nullptr;
  }
  previousVp_ = nullptr;
  lastVp_ = nullptr;
  expectingTransform_ = false;
  transformChanged_ = false;
  keepOffset_ = false;
  rebindCurrent_ = false;
  userBind_ = false;
}

void ZpNavController::externalSetCamera(VbString const& text) {
  {
    std::lock_guard<std::mutex> guard(cameraMutex_);
    cameraText_ = text;
  }
  // Set after the text is stored, so a step that sees the flag finds the text. A second call
  // before that step replaces the first text.
  cameraRequest_.store(true);
  requestRedraw();
}

void ZpNavController::externalGetCamera(VbString& out) const {
  ZptVec3f position;
  ZptRotation rotation;
  float fieldOfView = 0.0f;
  {
    std::lock_guard<std::mutex> guard(poseMutex_);
    position = globalCamPos_;
    rotation = globalCamRot_;
    fieldOfView = fieldOfView_;
  }
  // Writes the pose of the last step as a small VRML world that externalSetCamera() can take back.
  // Each number brings its own trailing space, so the keywords can follow directly.
  std::string text = "#VRML V2.0 utf8\nViewpoint { position ";
  for (int i = 0; i < 3; ++i) appendFixed(text, position[i]);
  text += "orientation ";
  for (int i = 0; i < 4; ++i) appendFixed(text, rotation[i]);
  text += "fieldOfView ";
  appendFixed(text, fieldOfView);
  text += "}";
  out = VbString(text.c_str());
}

float ZpNavController::getCurrentSpeed() const {
  ZpUserNavigator* const navigator = getUserNavigator();
  return navigator != nullptr ? navigator->getCurrentSpeed() : 0.0f;
}

uint32_t ZpNavController::handleInputEvent(int32_t kind, int32_t x, int32_t y, ZpNode*) {
  if (!inputEnabled_.load() || sceneManager_ == nullptr) return 0;
  ZpTransactionManager* transactions = sceneManager_->getTransactionManager();
  if (transactions == nullptr || transactions->isFlushing()) return 0;
  ZpPickRenderer* const renderer = pickRenderer();
  auto* transaction =
      new (std::nothrow) ZpPickEventTransaction(eventHandler_.get(), kind, x, y, sceneManager_, renderer);
  if (transaction == nullptr) {
    ZpLog::postWarn(kInputEventWarning, "ZpNavController: Out of memory handling an input event.");
    return 0;
  }
  // This reference keeps the transaction alive through submission, so that its state can still be
  // read afterwards.
  transaction->ref();
  transactions->submitTransaction(transaction, 1, ZpTransactionManager::kRender);
  uint32_t const state = transaction->getState();
  transaction->unref();
  // A transaction dropped unrun leaves the handler's flags of an earlier event.
  if (state != ZpTransaction::kDone && state != ZpTransaction::kFailed) return 0;
  overSensor_.store(eventHandler_->isOverSensor());
  return eventHandler_->isConsumed() ? 1 : 0;
}
