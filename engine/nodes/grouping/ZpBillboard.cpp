/*
 * Turns a group's children towards whoever is looking, separately in each traversal. Drawing,
 * picking and events go through rotationFor, which takes the viewer from a camera, while collide
 * passes the avatar's position straight to computeRotation. The result lives in rotation_ and
 * matrix_, which the traversals share, so they hold the turn computed last. viewerUp_ is shared
 * too: a full camera sets it, and later calls without one reuse it.
 */
#include "ZpBillboard.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ZpCamera.h"
#include "ZpCollisionManager.h"
#include "ZpEventHandler.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpPickRenderer.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registerBillboard{"createZpBillboard", &ZpBillboard::create};

constexpr float kPi = std::numbers::pi_v<float>;
// A viewer this close to the axis (cosine) leaves the turn as it was.
constexpr float kNearAxis = 0.999f;

ZptVec3f const kZ{0.0f, 0.0f, 1.0f};
ZptVec3f const kY{0.0f, 1.0f, 0.0f};

// Rounding can push the dot product of two unit vectors just past 1, where std::acos gives NaN.
float clampedAcos(float c) { return c >= 1.0f ? 0.0f : c <= -1.0f ? kPi : std::acos(c); }

}  // namespace

void ZpBillboard::takeAxis() {
  axis_ = get<"axisOfRotation">().getValue(getNodeData(), static_cast<short>(getID<"axisOfRotation">()));
  axis_.normalize();
}

void ZpBillboard::initialize(ZpSceneManager* sceneManager) {
  takeAxis();
  ZpGroup::initialize(sceneManager);
}

uint32_t ZpBillboard::eventInChanged(short index) {
  if (index != static_cast<short>(getID<"axisOfRotation">())) return ZpGroup::eventInChanged(index);
  // axis_ is a normalized copy of the field, so it is taken again before the change is announced;
  // otherwise the next turn would use the old axis.
  takeAxis();
  return nodeFieldChanged(index);
}

ZptMatrix const& ZpBillboard::computeRotation(ZptVec3f const& position, ZptVec3f const& up,
                                              ZptMatrix const& worldToLocal) {
  ZptVec3f viewer = worldToLocal.multVecMatrix(position);
  if (axis_ == ZptVec3f(0.0f, 0.0f, 0.0f)) {
    if (viewer == ZptVec3f(0.0f, 0.0f, 0.0f)) viewer = kZ;
    viewer.normalize();
    ZptRotation const toViewer(kZ, viewer);
    ZptVec3f turnedUp = toViewer.multVec(kY);
    // Taking away the part along viewer leaves an up direction square to the line of sight. The
    // double cross product below does the same to the viewer's up, so the angle between the two is
    // a pure roll about viewer and +Z stays facing it.
    turnedUp -= viewer * turnedUp.dot(viewer);
    turnedUp.normalize();
    ZptVec3f wanted = worldToLocal.multDirMatrix(up);
    wanted = viewer.cross(wanted).cross(viewer);
    wanted.normalize();
    float const angle = clampedAcos(turnedUp.dot(wanted));
    float const signedAngle = turnedUp.cross(wanted).dot(viewer) > 0.0f ? angle : -angle;
    rotation_ = toViewer * ZptRotation(viewer, signedAngle);
  } else {
    viewer.normalize();
    float const along = axis_.dot(viewer);
    // An axis along Z, of either sign, or a viewer on the axis has no turn to give.
    bool const keep = axis_[2] > kNearAxis || axis_[2] < -kNearAxis || along > kNearAxis || along < -kNearAxis;
    // When keep is true rotation_ is left alone: near the axis the cross products shrink towards
    // zero and their direction means little. The limit 0.999 is about 2.6 degrees.
    if (!keep) {
      ZptVec3f toViewer = viewer.cross(axis_);
      toViewer.normalize();
      ZptVec3f front = axis_.cross(kZ);
      front.normalize();
      float const a = clampedAcos(toViewer.dot(front));
      // With axis Y and the viewer on +X, toViewer is +Z and front is +X, so a is pi/2; viewer x Z
      // is -Y, which picks pi - a = pi/2, the turn that takes +Z to +X. A viewer on +Z gives a =
      // pi and an angle of 0.
      float const angle = viewer.cross(kZ).dot(axis_) >= 0.0f ? a - kPi : kPi - a;
      rotation_ = ZptRotation(axis_, angle);
    }
  }
  matrix_.makeIdentity();
  rotation_.getValue(matrix_);
  return matrix_;
}

ZptMatrix const& ZpBillboard::rotationFor(ZpPickCamera const* camera, ZptMatrix const& worldToLocal) {
  // Without a camera the last turn stands. A camera that is not a ZpCamera gives a position only,
  // and the up stored earlier serves.
  if (camera == nullptr) return matrix_;
  if (auto const* full = dynamic_cast<ZpCamera const*>(camera)) viewerUp_ = full->getOrientation().multVec(kY);
  return computeRotation(camera->getPosition(), viewerUp_, worldToLocal);
}

void ZpBillboard::renderTraverse(ZpRenderer* renderer) {
  WalkGuard guard(this, kRenderWalk);
  if (!guard) return;
  uint32_t savedMask = 0;
  // isCulled leaves clipMask alone when it returns true, so only the path that draws has to put
  // savedMask back.
  if (isCulled(renderer, savedMask)) return;
  // A copy, because the returned reference is to matrix_, which the next computeRotation on this
  // node overwrites.
  ZptMatrix const turn = rotationFor(renderer->getCamera(), renderer->getCurrentInverseMatrix());
  renderChildrenIn(renderer, turn);
  renderer->clipMask = savedMask;
}

void ZpBillboard::preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) {
  WalkGuard guard(this, kPreRenderWalk);
  if (!guard || (getKidType() & kinds) == 0) return;
  ZptMatrix const turn = rotationFor(renderer->getCamera(), renderer->getCurrentInverseMatrix());
  renderer->pushMatrixNoLoad(turn);
  int32_t count = 0;
  ZpNode* const* children = childrenValues(count);
  for (int32_t i = 0; i < count; ++i)
    if (children[i] != nullptr) children[i]->preRenderTraverse(renderer, kinds);
  renderer->popMatrixNoLoad();
}

void ZpBillboard::pick(ZpPickManager* manager) {
  WalkGuard guard(this, kPickWalk);
  if (!guard) return;
  ZpBox3f const& box = manager->isCollisionPick() != 0 ? getColBox() : getBBox();
  if (manager->intersect(box) == 0) return;
  pickChildrenIn(manager, rotationFor(manager->getCamera(), manager->getModelMatrix().inverse()));
}

void ZpBillboard::handleEvent(ZpEventHandler* handler) {
  // A grab that passes through keeps the frame it began in.
  if (grabbingChild_ != kNoGrab) {
    // Called before this method takes its own guard: the base method guards the same kEventWalk
    // and would refuse a node already marked.
    ZpChildrenNode::handleEvent(handler);
    return;
  }
  WalkGuard guard(this, kEventWalk);
  if (!guard || handler->isConsumed()) return;
  ZpPickRenderer* const renderer = handler->getRenderer();
  ZptMatrix const turn =
      rotationFor(renderer != nullptr ? renderer->getPickCamera() : nullptr, handler->getMatrix().inverse());
  dispatchEventIn(handler, turn);
}

void ZpBillboard::collide(ZpCollisionManager* manager) {
  WalkGuard guard(this, kCollideWalk);
  if (!guard) return;
  // The children turn to the avatar's eye, as they turn to the camera when drawn.
  ZptVec3f viewer;
  manager->avatarToWorld(manager->getAvatarPosition(), viewer);
  collideChildrenIn(manager, computeRotation(viewer, viewerUp_, manager->getWorldToLocal()));
}

uint32_t ZpBillboard::modifyMatrix(ZptMatrix& matrix) {
  ZpSceneManager* const manager = getSceneMgr();
  ZpRenderer* const renderer = manager != nullptr ? manager->getRenderer() : nullptr;
  if (renderer == nullptr) return 0;
  // The incoming matrix maps this node's coordinates to the world, so its inverse is the
  // worldToLocal that rotationFor needs. With no renderer the matrix is left untouched and 0 is
  // returned.
  matrix = rotationFor(renderer->getCamera(), matrix.inverse()) * matrix;
  return 1;
}

void ZpBillboard::updateBox(bool collision) {
  // The children may turn any way: both boxes hold every turn of them.
  bool& valid = collision ? colBoxValid_ : boxValid_;
  if (valid) return;
  WalkGuard guard(this, collision ? kColBoxWalk : kBoxWalk);
  if (!guard) return;
  ZpBox3f local;
  computeLocalBox(local, collision);
  float reach = 0.0f;
  if (!local.isEmpty()) {
    ZptVec3f const& low = local.getMin();
    ZptVec3f const& high = local.getMax();
    // The bits of corner choose low or high for x, y and z. A box from 0 0 0 to 3 4 0 has its
    // farthest corner at squared distance 25, so reach becomes 5 and the cube runs from -5 to 5 on
    // each axis.
    for (int corner = 0; corner < 8; ++corner) {
      ZptVec3f const point((corner & 1) != 0 ? high[0] : low[0], (corner & 2) != 0 ? high[1] : low[1],
                           (corner & 4) != 0 ? high[2] : low[2]);
      reach = std::max(reach, point.dot(point));
    }
  }
  reach = std::sqrt(reach);
  ZpBox3f& box = collision ? colBox_ : bbox_;
  box.makeEmpty();
  box.extend(ZptVec3f(-reach, -reach, -reach));
  box.extend(ZptVec3f(reach, reach, reach));
  valid = true;
}
