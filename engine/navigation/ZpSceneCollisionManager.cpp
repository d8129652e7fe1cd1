/*
 * Finds how far the avatar may move in one step by wrapping the space it would cross in a box,
 * mapping that box to the unit cube and sending the scene graph through it. computeAllowedMotion()
 * runs pass 0 for the horizontal move, pass 1 for a slide along whatever stopped it and pass 2 for
 * height, ground and ceiling. During traverse() the nodes call back to push matrices and Collision
 * nodes and to test geometry, which fills nearest_, ground_, ceiling_ and smallest_.
 * ProximitySensors are updated from the final pose, and collide times go out last, before the
 * step's state is dropped.
 */
#include "ZpSceneCollisionManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KelFaceSet.h"
#include "KelView.h"
#include "ZpClipSphere.h"
#include "ZpCollideTimeTarget.h"
#include "ZpNode.h"
#include "ZpProximitySensor.h"
#include "ZpProximityTracker.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpSceneProximityTracker.h"
#include "ZptRotation.h"

namespace {

// No avatar size goes below this, so that a radius of 0 still collides as a thin avatar.
constexpr float kSliver = 1e-4f;
// Just under the box's bottom at -0.5, so ground exactly on the bottom still counts as found.
constexpr float kNoGround = -0.50001f;
// Hit fractions run from 0 to 1 over a motion; anything above 1 means no hit to
// sendCollideTimes().
constexpr float kNoHit = 2.0f;

bool finite(ZptMatrix const& m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

float horizontalLength(ZptVec3f const& v) { return std::sqrt(v[0] * v[0] + v[2] * v[2]); }

// Unit box to parent coordinates: scaled to size, its origin moved to offset, turned by
// heading about y (unit x then runs along (cos, 0, -sin)) and placed at position.
ZptMatrix boxTransform(ZptVec3f const& size, ZptVec3f const& offset, float heading, ZptVec3f const& position) {
  ZptMatrix scale;
  scale.setScale(size);
  ZptMatrix shift;
  shift.setTranslate(offset);
  ZptMatrix turn;
  turn.setRotate(ZptRotation(0.0f, 1.0f, 0.0f, heading));
  ZptMatrix place;
  place.setTranslate(position);
  // The leftmost matrix applies first. With a size of 4 and an offset of 2 along x, unit x from
  // -0.5 to 0.5 becomes -2 to 2 and then 0 to 4, so the box starts at the position.
  return scale * shift * turn * place;
}

// Gives back the references taken by pushCollisionNode() and takePendingStack().
void release(std::vector<ZpNode*>& nodes) {
  for (ZpNode* node : nodes) node->unref();
  nodes.clear();
}

}  // namespace

// Each step takes the scene manager of its root, which serves the geometry tests.
ZpCollisionManager* ZpCollisionManager::create(ZpSceneManager*) { return new ZpSceneCollisionManager(); }

ZpSceneCollisionManager::ZpSceneCollisionManager()
    : matrices_(1),
      unitBox_(ZptVec3f(-0.5f, -0.5f, -0.5f), ZptVec3f(0.5f, 0.5f, 0.5f)),
      localAvatarBox_(unitBox_) {
  tracker_ = new ZpSceneProximityTracker();
  resetStepState();
}

ZpSceneCollisionManager::~ZpSceneCollisionManager() {
  resetStepState();
  delete tracker_;
}

void ZpSceneCollisionManager::setBaseMatrix(ZptMatrix const& parent) {
  parent_ = parent;
  parentInverse_ = parent.inverse();
}

void ZpSceneCollisionManager::clearProximitySensors() {
  if (tracker_ != nullptr) tracker_->clear();
}

// Takes ownership of the tracker. The same pointer must return early, or the tracker would be
// deleted and then kept; null is accepted and turns tracking off.
void ZpSceneCollisionManager::setProximityTracker(ZpProximityTracker* tracker) {
  if (tracker == tracker_) return;
  delete tracker_;
  tracker_ = tracker;
}

// Runs before and after each full step, so no Collision node stays referenced between steps. The
// offset of -0.5 and scale of 1 map the unit box's length to 0 to 1.
void ZpSceneCollisionManager::resetStepState() {
  pass_ = 0;
  smallest_.fill(kNoHit);
  offset_ = -0.5f;
  scale_ = 1.0f;
  pending_ = false;
  proximityOnly_ = false;
  std::fill(std::begin(blocked_), std::end(blocked_), false);
  release(collisionNodes_);
  for (NodeStack& stack : hitStacks_) release(stack);
}

// ---- the matrix stack ----

void ZpSceneCollisionManager::matrixChanged() {
  inverseValid_ = false;
  localBoxValid_ = false;
  matrixChanged_ = true;
}

void ZpSceneCollisionManager::pushMatrix(ZptMatrix const& m) {
  // Computed into a local first, because growing the vector may move the matrix it is read from.
  ZptMatrix const next = m * matrices_[top_];
  ++top_;
  if (top_ == matrices_.size()) matrices_.push_back(next);
  else matrices_[top_] = next;
  matrixChanged();
}

void ZpSceneCollisionManager::popMatrix() {
  // Entry 0 holds the pass's base matrix and is never popped; entries above the top stay allocated
  // for later pushes.
  if (top_ > 0) --top_;
  matrixChanged();
}

ZptMatrix const& ZpSceneCollisionManager::getInverseMatrix() {
  if (!inverseValid_) {
    inverse_ = matrices_[top_].inverse();
    inverseValid_ = true;
  }
  return inverse_;
}

// The top matrix takes local coordinates to the pass's unit box, so the test is simply against the
// unit cube. An empty box never intersects.
uint32_t ZpSceneCollisionManager::avatarIntersectsBox(ZpBox3f const& box) {
  if (box.isEmpty()) return 0;
  ZpBox3f unit = box;
  unit.transform(matrices_[top_]);
  return unit.intersects(unitBox_) ? 1 : 0;
}

void ZpSceneCollisionManager::updateLocalAvatarBox() {
  if (localBoxValid_) return;
  localAvatarBox_ = unitBox_;
  localAvatarBox_.transform(getInverseMatrix());
  localBoxValid_ = true;
}

void ZpSceneCollisionManager::avatarToWorld(ZptVec3f const& in, ZptVec3f& out) const {
  out = parent_.multVecMatrix(in);
}

ZptMatrix ZpSceneCollisionManager::getWorldToLocal() {
  // The nodes' matrices start from the pass's unit coordinates, not from the world.
  return base_ * getInverseMatrix();
}

// ---- Collision nodes and ProximitySensors ----

void ZpSceneCollisionManager::takePendingStack() {
  if (!pending_) return;
  pending_ = false;
  NodeStack& copy = hitStacks_[pass_];
  release(copy);
  for (ZpNode* node : collisionNodes_) {
    node->ref();
    copy.push_back(node);
  }
}

void ZpSceneCollisionManager::pushCollisionNode(ZpNode* node) {
  if (node == nullptr) return;
  takePendingStack();
  node->ref();
  collisionNodes_.push_back(node);
}

void ZpSceneCollisionManager::popCollisionNode() {
  takePendingStack();
  if (collisionNodes_.empty()) return;
  collisionNodes_.back()->unref();
  collisionNodes_.pop_back();
}

bool ZpSceneCollisionManager::isProximitySensorTracked(ZpNode* sensor) const {
  return tracker_ != nullptr && tracker_->isTracked(sensor);
}

void ZpSceneCollisionManager::oweProximityInactive(ZpNode* sensor) {
  if (tracker_ != nullptr && sensor != nullptr) tracker_->owe(sensor);
}

void ZpSceneCollisionManager::trackProximitySensor(ZpNode* sensor) {
  // Makes standsStill() refuse its shortcut in the next step, so a sensor met now is visited
  // again.
  trackedAny_ = true;
  // The first matrix goes from parent to world and on to the unit box, the second from the unit
  // box to the sensor's own coordinates.
  if (tracker_ != nullptr && sensor != nullptr) tracker_->track(sensor, parent_ * base_, getInverseMatrix());
}

// ---- geometry tests ----

KelView* ZpSceneCollisionManager::backEndView() const {
  if (sceneManager_ == nullptr) return nullptr;
  ZpRenderer* const renderer = sceneManager_->getRenderer();
  return renderer != nullptr ? renderer->getView() : nullptr;
}

void ZpSceneCollisionManager::record(float value) {
  // The offset and scale, set for each motion, turn a box coordinate into the fraction of the
  // motion done. Of equal hits the first keeps its nodes, as only a smaller value replaces it.
  float const normalised = (value - offset_) * scale_;
  if (normalised < smallest_[pass_]) {
    smallest_[pass_] = normalised;
    pending_ = true;
  }
}

// Returns whether this pass has hit anything so far, not just this face set. Sweeps look for the
// nearest entry along the box's x; the vertical pass takes the extent along y and passes it to
// classify().
int32_t ZpSceneCollisionManager::collideFaceSet(KelFaceSet* faceSet) {
  KelView* const view = backEndView();
  if (faceSet == nullptr || view == nullptr) return 0;
  if (matrixChanged_) {
    view->setMatrix(matrices_[top_].getValue());
    matrixChanged_ = false;
  }
  float low = 0.0f;
  float high = 0.0f;
  float normal[3] = {0.0f, 0.0f, 0.0f};
  if (sweepMode_) {
    if (faceSet->collide(view, 0, &low, &high, normal) && low < nearest_) {
      hit_ = true;
      nearest_ = low;
      contactNormal_ = ZptVec3f(normal);
      if (!proximityOnly_) record(low);
    }
    return hit_ ? 1 : 0;
  }
  if (!faceSet->collide(view, 1, &low, &high, normal)) return hit_ ? 1 : 0;
  // An obstacle counts only when it reaches the front of the box.
  bool obstacle = false;
  // Only geometry reaching into the body, between knee and eye, needs the second test along x.
  if (high > kneeLevel_ && low < eyeLevel_) {
    float first = 0.0f;
    float last = 0.0f;
    obstacle = faceSet->collide(view, 0, &first, &last, normal) && last >= footprint_;
  }
  classify(low, high, obstacle);
  return hit_ ? 1 : 0;
}

// Follows the same two branches as collideFaceSet(), with the sphere carried into the box by the
// current matrix.
int32_t ZpSceneCollisionManager::collideSphere(float radius) {
  if (backEndView() == nullptr) return 0;
  ZpClipSphere sphere(radius, matrices_[top_]);
  if (sweepMode_) {
    if (sphere.test(0, false, true) && sphere.getEntry() <= 0.5f && sphere.getEntry() < nearest_) {
      hit_ = true;
      nearest_ = sphere.getEntry();
      contactNormal_ = sphere.getContactNormal(true);
      contactNormal_.normalize();
      if (!proximityOnly_) record(nearest_);
    }
    return hit_ ? 1 : 0;
  }
  if (!sphere.test(1, true, true)) return hit_ ? 1 : 0;
  float const low = sphere.getEntry();
  float const high = sphere.getExit();
  bool obstacle = false;
  if (high > kneeLevel_ && low < eyeLevel_) obstacle = sphere.test(0, true, false) && sphere.getExit() >= footprint_;
  classify(low, high, obstacle);
  return hit_ ? 1 : 0;
}

// Sorts a piece of geometry by its vertical extent into ceiling, obstacle or ground, and narrows
// the gap between ground_ and ceiling_ that vertical() then tries to fit the avatar into.
void ZpSceneCollisionManager::classify(float low, float high, bool obstacle) {
  found_ = true;
  if (low >= eyeLevel_) {
    ceiling_ = std::min(ceiling_, low);
    if (rising_) {
      hit_ = true;
      record(low);
    }
  } else if (high > kneeLevel_) {
    // Across the body: no room to stand here.
    if (!obstacle) return;
    // Equal levels leave a gap of 0, and later geometry can only shrink it or set it to 0 again,
    // so vertical() finds no room.
    ground_ = low;
    ceiling_ = low;
    hit_ = true;
    // Both values lie behind the start of their motion, so they normalise below 0 and count as met
    // at once.
    record(rising_ ? -0.5f : 0.5f);
  } else if (high > ground_ && high >= -0.5f) {
    ground_ = high;
    // -kneeLevel_ equals the eye's level after the full rise: with torso 1.6 and rise 0.4 the eye
    // goes from 0.6 to 1.0 and the knee is at -1.0, before scaling. Ground that this rise clears
    // anyway is kept but is no hit.
    if (rising_ && -kneeLevel_ >= eyeLevel_ + high - feetLevel_) return;
    hit_ = true;
    record(high);
  }
}

// ---- the step ----

void ZpSceneCollisionManager::traverse(int pass, ZptMatrix const& box, ZptVec3f const& eye) {
  pass_ = pass;
  passBox_ = box;
  eye_ = eye;
  ZptMatrix boxInverse;
  bool const invertible = box.inverse(boxInverse);
  // Leads from world to parent coordinates and on to the pass's unit box; each matrix the nodes
  // push builds on it.
  base_ = parentInverse_ * boxInverse;
  top_ = 0;
  matrices_[0] = base_;
  matrixChanged();
  // A box the avatar's sizes made singular or infinite meets nothing.
  if (invertible && finite(base_) && root_ != nullptr) root_->collide(this);
  // Every push must have been popped; a node that failed to is not trusted with the rest.
  top_ = 0;
  while (!collisionNodes_.empty()) popCollisionNode();
  // A closest hit outside any Collision node is settled here, replacing the nodes of an earlier
  // hit with an empty list.
  takePendingStack();
}

// The box begins at the eye, hangs down by the torso and reaches a diagonal beyond the target,
// leaving room for the avatar's corners. Knee and foot stay below it, so low steps do not block a
// walk.
bool ZpSceneCollisionManager::sweep(int pass, Avatar const& avatar, ZptVec3f const& from, float heading, float length,
                                    float width) {
  float const reach = length + avatar.diagonal;
  ZptMatrix const box =
      boxTransform(ZptVec3f(reach, avatar.torso, width), ZptVec3f(reach / 2.0f, -avatar.torso / 2.0f, 0.0f), heading, from);
  probeStart = ZptVec3f(-0.5f, 0.5f, 0.0f);
  // Leaves out the extra diagonal, so the probe ends exactly where the move would.
  probeEnd = ZptVec3f(0.5f - avatar.diagonal / reach, 0.5f, 0.0f);
  // A surface one radius ahead of the eye counts as fraction 0, one at the far end of the box as
  // 1.
  offset_ = avatar.radius / reach - 0.5f;
  scale_ = offset_ == 0.5f ? 0.0f : 1.0f / (0.5f - offset_);
  nearest_ = 0.5f;
  hit_ = false;
  sweepMode_ = true;
  traverse(pass, box, from);
  return hit_;
}

// Puts the eye one diagonal short of the contact. With length 3 and diagonal 1 the box is 4 long
// and c is 0.25; a wall 3 ahead is at x = 0.25, so the eye stops at x = 0, 2 ahead. A contact
// closer than the diagonal gives false and leaves the position unset. Reads the latest sweep's
// results, so call it before the next one.
bool ZpSceneCollisionManager::stopShort(Avatar const& avatar, float length, ZptVec3f& at) const {
  float const c = avatar.diagonal / (length + avatar.diagonal);
  if (nearest_ < c - 0.5f || nearest_ > 0.5f) return false;
  at = passBox_.multVecMatrix(ZptVec3f(nearest_ - c, 0.5f, 0.0f));
  return true;
}

ZptVec3f ZpSceneCollisionManager::contactNormalInParent() const {
  ZptMatrix boxInverse;
  passBox_.inverse(boxInverse);
  // The box is scaled unevenly, so a normal needs the inverse transpose to stay perpendicular to
  // its surface. The height is dropped because sliding is horizontal.
  ZptVec3f n = boxInverse.transpose().multDirMatrix(contactNormal_);
  n[1] = 0.0f;
  n.normalize();
  return n;
}

// Lets a step without any motion skip the traversals, as long as nothing could still change: no
// gravity or jump, no sensor tracked last time and none under the root.
bool ZpSceneCollisionManager::standsStill(ZpNode* root) const {
  if (gravity_ || jumping_ || trackedAny_ || firstStep_) return false;
  if (start_.position != mid_.position || mid_.position != desired_.position) return false;
  if (!(start_.rotation == mid_.rotation) || !(mid_.rotation == desired_.rotation)) return false;
  return root == nullptr || (root->getKidType() & ZpProximitySensor::kKidType) == 0;
}

void ZpSceneCollisionManager::computeAllowedMotion(ZpNode* root, VbTime const& time) {
  if (standsStill(root)) {
    // The clock advances even when the step is skipped, so the next step's interval starts here
    // and not at an older frame.
    previousTime_ = currentTime_;
    currentTime_ = time;
    allowed_ = desired_;
    return;
  }
  // Cleared before the traversals and set again by trackProximitySensor(), for the next step's
  // shortcut.
  trackedAny_ = false;
  resetStepState();
  if (tracker_ != nullptr) {
    float const tolerance = (paramsA_[1] + paramsB_[0] + paramsA_[0]) * 3.33e-6f;
    tracker_->markStale(std::isfinite(tolerance) ? tolerance : 0.0f, jumping_);
  }
  // The first step has no earlier frame, so its interval has zero length.
  previousTime_ = firstStep_ ? time : currentTime_;
  currentTime_ = time;
  firstStep_ = false;
  localAvatarBox_ = unitBox_;
  localBoxValid_ = false;
  // Keeps the root alive through the passes and the sensor update; the matching unref() follows
  // those.
  if (root != nullptr) root->ref();
  root_ = root;
  sceneManager_ = root != nullptr ? root->getSceneMgr() : nullptr;
  // The back-end view takes each pass's matrix before the first face set test, and not at
  // all in a step that tests none.
  matrixChanged_ = true;
  sweepMode_ = true;

  Avatar avatar{};
  // std::fmax returns the other argument for a NaN, so a NaN size also becomes the sliver.
  avatar.radius = std::fmax(paramsA_[0], kSliver);
  avatar.torso = std::fmax(paramsA_[1], kSliver);
  avatar.knee = std::fmax(paramsB_[0], kSliver);
  avatar.foot = std::fmax(paramsB_[1], 0.0f);
  avatar.diagonal = avatar.radius * 1.4142135f;

  if (start_.position != mid_.position) trackingSweep(avatar);

  allowed_.rotation = desired_.rotation;
  collisionSwitch = collide_ ? 1 : 0;
  probe = 1;
  bool anyHit = false;

  ZptVec3f const move(desired_.position[0] - mid_.position[0], 0.0f, desired_.position[2] - mid_.position[2]);
  float const still = avatar.radius * 1e-5f;
  bool const moving = std::fabs(move[0]) >= still || std::fabs(move[2]) >= still;
  ZptVec3f at = mid_.position;
  float heading = 0.0f;
  ZptVec3f lastMove = move;
  if (moving) {
    float const length = move.length();
    // Matches the turn in boxTransform(): a move along -z gives a quarter turn, which points unit
    // x along -z.
    heading = std::atan2(-move[2], move[0]);
    if (sweep(0, avatar, mid_.position, heading, length, 2.0f * avatar.radius)) {
      anyHit = true;
      if (!stopShort(avatar, length, at)) {
        at = mid_.position;
        // Already within a diagonal of the contact: the avatar stays, and the hit is dated to the
        // start of the step.
        blocked_[0] = true;
      }
      ZptVec3f const afterFirst = at;
      // Has to come before the second sweep, which replaces both the box and the contact normal.
      ZptVec3f const n = contactNormalInParent();
      ZptVec3f slide = desired_.position - at;
      slide[1] = 0.0f;
      // Takes away the part of the remaining move that goes into the surface. With n = (-1, 0, 0),
      // a remainder of (1, 0, 1) becomes (0, 0, 1).
      slide -= n * slide.dot(n);
      if (slide[0] * slide[0] + slide[2] * slide[2] > avatar.radius * 1e-5f) {
        ZptVec3f const u = move / length;
        ZptVec3f const w(-u[2], 0.0f, u[0]);
        // The width of the square footprint as seen along the wall: 2 radii when met head on,
        // about 2.83 at 45 degrees. The small reduction keeps the slide from hitting the wall it
        // runs along.
        float const width = ((std::fabs(n.dot(w)) + std::fabs(n.dot(u))) * avatar.radius - avatar.radius * 1e-5f) * 2.0f;
        float const slideLength = slide.length();
        if (sweep(1, avatar, at, std::atan2(-slide[2], slide[0]), slideLength, width)) {
          ZptVec3f stop;
          if (stopShort(avatar, slideLength, stop)) {
            at = stop;
            lastMove = at - afterFirst;
          } else {
            // Stopped right at the start of the slide, so the first leg remains the last real move
            // for vertical().
            lastMove = afterFirst - mid_.position;
          }
        } else {
          at = ZptVec3f(at[0] + slide[0], mid_.position[1], at[2] + slide[2]);
          lastMove = slide;
        }
        anyHit = anyHit || hit_;
      }
    } else {
      at = ZptVec3f(desired_.position[0], mid_.position[1], desired_.position[2]);
    }
  } else {
    ZptMatrix turn;
    mid_.rotation.getValue(turn);
    // Without a move to give a direction, the footprint is turned by the avatar's own rotation.
    heading = std::atan2(turn.at(2, 2), -turn.at(2, 0));
    lastMove = ZptVec3f();
  }

  float rise = desired_.position[1] - mid_.position[1];
  if (rise > 0.0f && moving) {
    ZptVec3f const done = at - mid_.position;
    float const achieved = done[0] * done[0] + done[2] * done[2];
    float const asked = move[0] * move[0] + move[2] * move[2];
    // A climb shrinks with the ground actually covered: asking for 4 forward and 2 up but getting
    // 1 forward leaves a rise of 0.5. Falls are not reduced.
    if (achieved < asked) rise *= std::sqrt(achieved / asked);
  }
  vertical(avatar, at, heading, rise, lastMove);
  anyHit = anyHit || hit_;

  // Set before the sensors are updated, since they follow the avatar to this position.
  allowed_.position = at;
  updateProximitySensors();
  if (root_ != nullptr) root_->unref();
  root_ = nullptr;
  // Needs the fractions and node lists that resetStepState() is about to drop.
  if (anyHit) sendCollideTimes();
  resetStepState();
}

void ZpSceneCollisionManager::vertical(Avatar const& avatar, ZptVec3f& at, float heading, float rise,
                                       ZptVec3f const& lastMove) {
  // Covers the body, the rise or fall, and a margin beyond. With torso 1, knee 0.5, foot 0.5 and
  // no rise, the box is 3 high, from 1 above the eye to 2 below it, so ground up to one foot below
  // the feet is still seen.
  float const depth = std::fabs(rise) + 2.0f * (avatar.foot + avatar.knee) + avatar.torso;
  float const centre = (rise - avatar.torso) / 2.0f;
  ZptMatrix const box = boxTransform(ZptVec3f(2.0f * avatar.radius, depth, 2.0f * avatar.radius),
                                     ZptVec3f(0.0f, centre, 0.0f), heading, at);
  float const n = 1.0f / depth;
  eyeLevel_ = -centre * n;
  kneeLevel_ = (-avatar.torso - centre) * n;
  feetLevel_ = (-avatar.torso - avatar.knee - centre) * n;
  float reach = horizontalLength(lastMove) / avatar.radius;
  // After a move of a radius or more, or none, the whole box counts. After half a radius the
  // footprint starts at -0.25, and obstacles wholly behind that are ignored.
  if (reach > 1.0f || reach == 0.0f || !std::isfinite(reach)) reach = 1.0f;
  footprint_ = -0.5f * reach;
  rising_ = rise > 0.0f;
  // Hits count as the fraction of the rise (eye) or the fall (feet) done before them.
  if (rising_) {
    offset_ = eyeLevel_;
    scale_ = depth / rise;
    probeStart = ZptVec3f(0.0f, eyeLevel_, 0.0f);
    probeEnd = ZptVec3f(0.0f, 0.5f, 0.0f);
  } else {
    offset_ = feetLevel_;
    // Standing still, ground at the feet is met at once and ground below is not met.
    scale_ = rise < 0.0f ? depth / rise : -std::numeric_limits<float>::max();
    probeStart = ZptVec3f(0.0f, 0.5f, 0.0f);
    probeEnd = ZptVec3f(0.0f, -0.5f, 0.0f);
  }
  ceiling_ = 0.5f;
  ground_ = kNoGround;
  found_ = false;
  hit_ = false;
  sweepMode_ = false;
  traverse(2, box, at);
  sweepMode_ = true;
  // Assumed until ground turns up below; with collision switched off the flag keeps its value.
  if (collisionSwitch != 0) falling_ = true;

  ZptVec3f result = at;
  float const need = eyeLevel_ - feetLevel_;
  float const y = mid_.position[1];
  if (!found_) {
    result[1] = y + rise;
  } else if (ceiling_ - ground_ < need) {
    // No room between ground and ceiling: the horizontal move is undone as well, and blocked_[2]
    // makes the event times treat it as a hit at the start.
    result = mid_.position;
    blocked_[2] = true;
  } else if (!rising_ && ground_ >= -0.5f) {
    float const feetAfter = rise * n + feetLevel_;
    if (ground_ < feetAfter) {
      result[1] = y + rise;
    } else {
      // Standing on the ground it stood on, the avatar stays at its height: the arithmetic
      // through the box would move it by a few units in the last place, another way at each
      // step as the step's length varies.
      float const lift = (ground_ - feetLevel_) * depth;
      // Scales with the box and the coordinates, because rounding errors grow with both.
      float const within =
          2e-6f * (depth + std::max({std::fabs(at[0]), std::fabs(at[1]), std::fabs(at[2])}));
      result[1] = std::fabs(lift) <= within ? y : y + lift;
    }
    // Ground within reach of the box's bottom counts as standing, even if the feet do not touch it
    // yet.
    if (collisionSwitch != 0) falling_ = false;
  } else if (!rising_) {
    result[1] = y + rise;
  } else if (ground_ <= kneeLevel_ && ceiling_ >= eyeLevel_) {
    float head = eyeLevel_ + rise * n;
    bool const raised = head < ground_ + need;
    // The feet would end inside the ground, so the avatar is lifted to stand on it.
    if (raised) head = ground_ + need;
    if (head > ceiling_) {
      // Stops a little under the ceiling. The last term takes at most 99 percent of the spare
      // room, so the gap cannot push the feet into the ground.
      float const ceiling = ceiling_ - std::min({need * 0.001f, 1e-5f, (ceiling_ - ground_ - need) * 0.99f});
      result[1] = y + (ceiling - eyeLevel_) * depth;
    } else {
      result[1] = raised ? y + (head - eyeLevel_) * depth : y + rise;
    }
    if (collisionSwitch != 0) falling_ = (ceiling_ - ground_) * depth - (avatar.torso + avatar.knee) >= avatar.foot;
  }
  // A pose that went wrong in the arithmetic stays where the frame began.
  if (!std::isfinite(result[0]) || !std::isfinite(result[1]) || !std::isfinite(result[2])) result = mid_.position;
  at = result;
}

void ZpSceneCollisionManager::trackingSweep(Avatar const& avatar) {
  // Only ProximitySensors near the jump take part: geometry is not met and nothing hits.
  ZptVec3f const jump = mid_.position - start_.position;
  float const length = jump.length();
  if (!(length > 0.0f) || !std::isfinite(length)) return;
  ZptMatrix scale;
  scale.setScale(ZptVec3f(length, avatar.torso, 2.0f * avatar.radius));
  ZptMatrix shift;
  shift.setTranslate(ZptVec3f(length / 2.0f, -avatar.torso / 2.0f, 0.0f));
  ZptMatrix turn;
  // The jump may also go up or down, so the box is turned straight onto its direction and not just
  // about y.
  turn.setRotate(ZptRotation(ZptVec3f(1.0f, 0.0f, 0.0f), jump / length));
  ZptMatrix place;
  place.setTranslate(start_.position);
  // Both fields are visible to the nodes during the traversal, so they are saved and put back for
  // the real passes.
  uint32_t const collisionSwitch = this->collisionSwitch;
  int32_t const probe = this->probe;
  this->collisionSwitch = 0;
  this->probe = 1;
  proximityOnly_ = true;
  probeStart = ZptVec3f(-0.5f, 0.5f, 0.0f);
  probeEnd = ZptVec3f(0.5f, 0.5f, 0.0f);
  nearest_ = 0.5f;
  hit_ = false;
  sweepMode_ = true;
  traverse(0, scale * shift * turn * place, start_.position);
  proximityOnly_ = false;
  hit_ = false;
  // Pass 0 is used again by the horizontal sweep, which must not inherit anything from this one.
  smallest_.fill(kNoHit);
  release(hitStacks_[0]);
  this->collisionSwitch = collisionSwitch;
  this->probe = probe;
}

void ZpSceneCollisionManager::updateProximitySensors() {
  if (tracker_ == nullptr) return;
  ZpProximityTracker::Segment segments[2];
  int count = 0;
  ZptVec3f const& final = allowed_.position;
  if (start_.position != mid_.position) {
    // The Viewpoint's move (a bind, its own fields, its parent) took effect at this step's
    // time, with the step that made it: not before it.
    ZpProximityTracker::Segment& jump = segments[count++];
    jump.from = start_.position;
    jump.to = mid_.position;
    jump.fromRotation = start_.rotation;
    jump.toRotation = mid_.rotation;
    jump.fromTime = currentTime_;
    jump.toTime = currentTime_;
    // The user adds no move, so the jump runs straight to the final pose, including any change of
    // height made by vertical(), and no second segment follows.
    if (mid_.position == desired_.position) {
      jump.to = final;
      jump.toRotation = allowed_.rotation;
      jump.last = true;
    }
  }
  if (count == 0 || !segments[0].last) {
    ZpProximityTracker::Segment& walk = segments[count++];
    walk.from = mid_.position;
    walk.to = final;
    walk.fromRotation = mid_.rotation;
    walk.toRotation = allowed_.rotation;
    // The user's own move spans the frame, but comes after a move of the Viewpoint's.
    walk.fromTime = count > 1 ? currentTime_ : previousTime_;
    walk.toTime = currentTime_;
    walk.last = true;
  }
  tracker_->update(segments, count, parent_ * base_);
}

void ZpSceneCollisionManager::sendCollideTimes() {
  struct Event {
    int pass;
    double time;
  };
  Event events[kPasses];
  int count = 0;
  double const t0 = previousTime_.getValue();
  double const t1 = currentTime_.getValue();
  // Hits from before the motion began come out negative and are moved to its start.
  auto fraction = [this](int pass) { return std::max(0.0, static_cast<double>(smallest_[pass])); };
  double stamp = t1;
  // When only the vertical pass was blocked, the avatar went back to where it began, so horizontal
  // hits are left out.
  if (blocked_[0] || !blocked_[2]) {
    double const h0 = blocked_[0] ? 0.0 : fraction(0);
    if (h0 <= 1.0) {
      double const at0 = t0 + (t1 - t0) * h0;
      events[count++] = {0, at0};
      stamp = at0;
      double const h1 = fraction(1);
      if (h1 <= 1.0) {
        // The slide fills the time left after the first contact. From 10 to 12 s, fractions of 0.5
        // put the first hit at 11 and the slide's at 11.5.
        double const at1 = at0 + (t1 - at0) * h1;
        events[count++] = {1, at1};
        stamp = at1;
      }
    }
  }
  double const h2 = blocked_[2] ? 0.0 : fraction(2);
  // The height is spread over the time up to the last horizontal hit: in that example a fraction
  // of 0.5 gives 10.75.
  if (h2 <= 1.0) events[count++] = {2, t0 + (stamp - t0) * h2};
  // Sorted so that a node hit in several passes receives its latest time last.
  std::stable_sort(events, events + count, [](Event const& a, Event const& b) { return a.time < b.time; });
  for (int i = 0; i < count; ++i) {
    // Every Collision node around the geometry hit: the geometry is a child of each.
    for (ZpNode* node : hitStacks_[events[i].pass])
      if (auto* target = dynamic_cast<ZpCollideTimeTarget*>(node)) target->setCollideTime(VbTime(events[i].time));
  }
}
