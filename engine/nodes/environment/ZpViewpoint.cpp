/*
 * Carries a binding through in steps. bind and unbind set the state and schedule a callback, run
 * then tells the scene manager, and preRenderTraverse hands over the matrix above the bound node.
 * Two flags link the steps: bindTimePending_ leaves the sending of bindTime to run, and
 * transformPending_ makes the next traversal report the matrix even if no transform changed.
 */
#include "ZpViewpoint.h"

#include <cmath>
#include <numbers>

#include "VbTime.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpSearchMgr.h"

namespace {

ZpNodeFactoryRegistration const registerViewpoint{"createZpViewpoint", &ZpViewpoint::create};

constexpr uint32_t kViewpointKid = 4;
constexpr uint32_t kUnusableFieldOfView = 0x80000790u;
// The same angle as the fieldOfView default in fieldTable, pi/4 or 45 degrees; the two have to
// stay equal.
constexpr float kDefaultFieldOfView = 0.785398f;

}  // namespace

ZpViewpoint::ZpViewpoint(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  if (ZpBindingStackMgr* manager = getManager()) manager->registerKind(kindIndex, "Viewpoint");
}

void ZpViewpoint::sendBindTime() {
  ZpSceneManager* const scene = getSceneMgr();
  // Without a scene or a current event time, a default VbTime is sent.
  VbTime const* const now = scene != nullptr ? scene->getEventTime() : nullptr;
  get<"bindTime">().setValue(getNodeData(), static_cast<short>(getID<"bindTime">()), now != nullptr ? *now : VbTime());
}

int ZpViewpoint::bind(int reason) {
  // The base class is bound even outside the active graph, but then the method returns 0 with kid
  // type 0 and schedules no callback here.
  ZpBindableNode::bind(reason);
  if (isInActiveSceneGraph() == 0) {
    kidType_ = 0;
    nodeChanged(0, this);
    return 0;
  }
  kidType_ = kViewpointKid;
  // bindTime goes out once for a bind: here when isSetBindSeen() holds, otherwise from run. In the
  // second case the transform is not marked pending until run has sent the time.
  if (isSetBindSeen()) {
    sendBindTime();
    transformPending_ = true;
    bindTimePending_ = false;
  } else {
    bindTimePending_ = true;
  }
  scheduleCallback();
  nodeChanged(0, this);
  return 1;
}

void ZpViewpoint::unbind(int reason) {
  kidType_ = 0;
  transformPending_ = false;
  ZpBindableNode::unbind(reason);
  // run reports nothing outside the active graph, so no callback is asked for there.
  if (isInActiveSceneGraph() != 0) scheduleCallback();
  nodeChanged(0, this);
}

uint32_t ZpViewpoint::run(unsigned char priority) {
  uint32_t const result = ZpBindableNode::run(priority);
  ZpSceneManager* const scene = getSceneMgr();
  if (isInActiveSceneGraph() != 0 && (result & 0x80000000u) == 0 && scene != nullptr) {
    // What counts is the binding at the time of the callback: a node bound and unbound again
    // before run is reported as unbound only.
    if (getIsBound()) {
      if (bindTimePending_) {
        sendBindTime();
        transformPending_ = true;
        bindTimePending_ = false;
      }
      scene->updateCurrentViewpoint(this, getReason());
    } else {
      scene->viewpointUnbound(this, getReason());
    }
  }
  // Comes last because both reports read the reason. It is cleared even when nothing was reported,
  // so that an old reason does not reach the next callback.
  clearReason();
  return result;
}

void ZpViewpoint::initialize(ZpSceneManager* sceneManager) {
  // Called for its warning about an unusable angle; the result is dropped.
  getFieldOfView();
  ZpBindableNode::initialize(sceneManager);
}

uint32_t ZpViewpoint::eventInChanged(short index) {
  if (index == static_cast<short>(getID<"fieldOfView">())) getFieldOfView();
  // Outside the graph the value is kept and passed on, but nothing binds.
  if (isInActiveSceneGraph() == 0) return 1;
  return ZpBindableNode::eventInChanged(index);
}

void ZpViewpoint::preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) {
  // Unbinding sets the kid type to 0, which fails for every mask, so only a bound viewpoint moves
  // the camera.
  if ((kindMask & getKidType()) == 0 || renderer == nullptr) return;
  // Also whenever a transform above changed, so that the camera rides along.
  if (!transformPending_ && renderer->transformChanged == 0) return;
  // One report settles the pending bind. In a still world the following traversals return above
  // until transformChanged is set.
  transformPending_ = false;
  if (ZpSceneManager* scene = getSceneMgr()) scene->updateCurrentViewpointTransform(renderer->getCurrentMatrix());
}

void ZpViewpoint::activateTraverse(uint32_t on) {
  // Read before the base class can change it, so that the scene manager hears only of a real
  // change and not of a traversal that leaves the status as it was.
  uint32_t const wasActive = isInActiveSceneGraph();
  ZpBindableNode::activateTraverse(on);
  if (isInActiveSceneGraph() != wasActive) {
    if (ZpSceneManager* scene = getSceneMgr()) scene->updateViewpointActiveStatus(this);
  }
}

void ZpViewpoint::searchForDefName(ZpSearchMgr* search) {
  // Compares with the copy that setDefName keeps, so a rename has to go through that method to be
  // found here.
  if (search->getName() == defName_) search->setFoundNode(this);
}

ZptVec3f ZpViewpoint::getPosition() { return get<"position">().getValue(getNodeData(), getID<"position">()); }

ZptRotation ZpViewpoint::getOrientation() {
  return get<"orientation">().getValue(getNodeData(), getID<"orientation">());
}

float ZpViewpoint::getFieldOfView() {
  return usableFieldOfView(get<"fieldOfView">().getValue(getNodeData(), getID<"fieldOfView">()));
}

float ZpViewpoint::usableFieldOfView(float angle) {
  // Both ends are excluded and NaN fails too. An angle given in degrees, such as 45, lies above pi
  // and yields 0.785398, while the field keeps 45.
  if (angle > 0.0f && angle < std::numbers::pi_v<float>) return angle;
  if (unusable_.first(getID<"fieldOfView">())) {
    // Read by the navigation too, outside the node's own work.
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(kUnusableFieldOfView,
                    "Viewpoint fieldOfView %g is not between 0 and %g; the default, %g, is used",
                    static_cast<double>(angle), static_cast<double>(std::numbers::pi_v<float>),
                    static_cast<double>(kDefaultFieldOfView));
  }
  return kDefaultFieldOfView;
}

bool ZpViewpoint::getJump() { return get<"jump">().getValue(getNodeData(), getID<"jump">()); }

// description is declared as a plain Field, so unlike the exposed fields it takes no events.
VbString ZpViewpoint::getDescription() {
  return get<"description">().getValue(getNodeData(), getID<"description">());
}
