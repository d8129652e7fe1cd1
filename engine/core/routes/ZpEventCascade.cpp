#include "ZpEventCascade.h"

#include <utility>
#include <vector>

#include "VbTime.h"
#include "ZpField.h"
#include "ZpInputDeviceSensor.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeData.h"
#include "ZpRouteIn.h"
#include "ZpRouteList.h"
#include "ZpRouteOut.h"
#include "ZpSceneEvents.h"

namespace {

// The cascade runs on one thread per scene; each thread keeps its own depth and the
// records removed while it was inside a cascade.
struct CascadeState {
  // One structure too deep for the limit is met again and again (each route removed
  // from a long chain pulls through it once more): a cut is reported once until a
  // cascade ends within the limit.
  bool cut = false;
  bool reported = false;
  // Something waits in t_retired.
  bool retired = false;
};
// Trivially destructible, so that no guard is asked on each access, and initial-exec, since
// the library is linked, not opened later: it is reached without a call.
[[gnu::tls_model("initial-exec")]] thread_local CascadeState t_cascade;

struct Retired {
  std::vector<ZpRoute*> routes;
  std::vector<ZpRouteList*> lists;
};
thread_local Retired t_retired;

void freeRetired() {
  // Freeing a list or record runs no node code, so nothing new is retired meanwhile.
  std::vector<ZpRoute*> routes;
  std::vector<ZpRouteList*> lists;
  routes.swap(t_retired.routes);
  lists.swap(t_retired.lists);
  t_cascade.retired = false;
  for (ZpRoute* route : routes) delete route;
  for (ZpRouteList* list : lists) delete list;
}

ZpSceneEvents* sceneOf(ZpNodeData* data) {
  ZpNode* node = data->getNode();
  return node ? ZpSceneEvents::of(node->getSceneMgr()) : nullptr;
}

}  // namespace

[[gnu::tls_model("initial-exec")]] constinit thread_local int ZpEventCascade::depth_ = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local ZpEventCascade::EventTime ZpEventCascade::eventTime_{};

class ZpEventCascade::Scope {
public:
  Scope() { ++depth_; }
  ~Scope() {
    if (--depth_ > 0) return;
    eventTime_ = {};
    if (!std::exchange(t_cascade.cut, false)) t_cascade.reported = false;
    if (t_cascade.retired) freeRetired();
  }
  Scope(Scope const&) = delete;
  Scope& operator=(Scope const&) = delete;

  bool tooDeep() const {
    if (depth_ <= kMaxDepth) return false;
    t_cascade.cut = true;
    if (!std::exchange(t_cascade.reported, true))
      ZpLog::postError(0xc0000740u, "Event cascade deeper than %d steps cut short", kMaxDepth);
    return true;
  }
};

bool ZpEventCascade::passWithin(int levels) {
  if (depth_ + levels > kMaxDepth) return false;
  if (depth_ == 0) t_cascade.reported = false;
  return true;
}

void ZpEventCascade::passByOutside() {
  if (depth_ == 0) {
    // A cascade of its own that ended at once: what a Scope's end does at the outside.
    if (!std::exchange(t_cascade.cut, false)) t_cascade.reported = false;
    if (t_cascade.retired) freeRetired();
    return;
  }
  Scope scope;
  scope.tooDeep();
}

void ZpEventCascade::retire(ZpRoute* route) {
  if (!route) return;
  if (!isActive()) {
    delete route;
    return;
  }
  route->setRemoved();
  t_retired.routes.push_back(route);
  t_cascade.retired = true;
}

void ZpEventCascade::retire(ZpRouteList* list) {
  if (!list) return;
  if (!isActive()) {
    delete list;
    return;
  }
  t_retired.lists.push_back(list);
  t_cascade.retired = true;
}

namespace {

bool isInputDeviceSource(ZpNodeData* data) {
  ZpNode* node = data->getNode();
  return node && node->maybeType(&ZpInputDeviceSensor::typeGUID) != 0;
}

}  // namespace

void ZpEventCascade::pushEvent(ZpRouteList* list, short index, ZpNodeData* data) {
  if (!list || !data || !list->hasField(index)) return;
  pushListed(list, index, data);
}

// Only pushAlong asks, once per push.
inline VbTime const* ZpEventCascade::eventTimeOf(ZpNodeData* data) {
  ZpNode* const node = data->getNode();
  if (!node) return nullptr;
  ZpSceneManager* const manager = node->getSceneMgr();
  if (manager && manager == eventTime_.scene) return eventTime_.now;
  return lookUpEventTime(manager);
}

VbTime const* ZpEventCascade::lookUpEventTime(ZpSceneManager* manager) {
  ZpSceneEvents* const scene = ZpSceneEvents::of(manager);
  VbTime const* const now = scene ? scene->getEventTime() : nullptr;
  if (manager) eventTime_ = {manager, now};
  return now;
}

// Inlined into pushAlong, its only caller: one frame less on every hop of every push.
[[gnu::always_inline]] inline void ZpEventCascade::deliver(ZpRouteOut* route) {
  ZpNodeData* const target = route->getPeer();
  int const field = route->getPeerField();
  ZpRouteList* const targetList = target->getRouteList();
  ZpRouteIn* const in = route->getRouteIn();
  ZpNode* const node = target->getNode();
  if (!targetList || !targetList->hasField(field) || !in || !node) return;
  if (targetList->isNotifying(field)) return;

  ZpRouteList::EvaluateFrom const before = targetList->getEvaluateFrom(field);
  bool const firedBefore = in->isFired();
  node->eventInAboutToChange(static_cast<short>(field));
  // A removed route means its destination went away (or dropped it) meanwhile.
  if (route->isRemoved()) return;
  targetList->setEvaluateFrom(field, ZpRouteList::kFromRoute);
  targetList->setFired(in, true);

  int const slot = targetList->getRouteInSlot(field);
  // Mostly the route that delivered last delivers again. Otherwise the route moves to the
  // front, and a refusal puts it back behind the record it followed.
  ZpRoute* behind = nullptr;
  if (!in->isLinked()) {
    ZpLog::postError(0xc00004f7u, "Did not find specified routeIn in routeList");
  } else if (targetList->getChain(slot) != in) {
    behind = in->getPrev();
    targetList->unlink(slot, in);
    targetList->pushFront(slot, in);
  }

  uint32_t accepted = 0;
  {
    ZpNodeAtWork const atWork(node);
    accepted = node->eventInChanged(static_cast<short>(field));
  }
  if (route->isRemoved()) return;
  if (accepted != 0) {
    pushListed(targetList, static_cast<short>(field), target);
    return;
  }
  // Refused: the field reads as if the event had never come.
  targetList->setEvaluateFrom(field, before);
  targetList->setFired(in, firedBefore);
  if (behind != nullptr && targetList->unlink(slot, in)) {
    if (behind->isLinked()) targetList->insertAfter(behind, in);
    else targetList->pushFront(slot, in);
  }
}

void ZpEventCascade::pushAlong(ZpRouteList* list, short index, ZpNodeData* data) {
  Scope scope;
  if (scope.tooDeep()) return;
  if (list->isObserved(index)) {
    if (ZpSceneEvents* scene = sceneOf(data)) scene->fireObservers(data->getField(index));
  }
  ZpRouteOut* first = list->getRouteOuts(index);
  if (!first) return;
  if (!first->isExempt()) {
    VbTime const* const now = eventTimeOf(data);
    // Without a scene there is no event time, and so no once-per-time rule.
    if (now) {
      if (first->hasFireStamp() && first->getFireStamp() == *now && !isInputDeviceSource(data)) return;
      first->setFireStamp(*now);
    }
  }
  list->setNotifying(index, true);
  for (ZpRouteOut* route = first; route; route = route->getNextOut()) {
    if (!route->isRemoved()) deliver(route);
  }
  list->setNotifying(index, false);
}

ZpField* ZpEventCascade::readAcrossOneRoute(ZpField* field, ZpRouteList* list, short index) {
  ZpRouteIn* const head = list->getRouteIns(index);
  if (!head || head->getNextIn() || head->isRemoved()) return nullptr;
  ZpNodeData* const source = head->getPeer();
  int const sourceIndex = head->getPeerField();
  ZpRouteList* const sourceList = source->getRouteList();
  if (!sourceList || !sourceList->hasField(sourceIndex) || !sourceList->readsOwnValue(sourceIndex)) return nullptr;
  // This pull's step, and the source's own when it was set.
  if (!passWithin(sourceList->getEvaluateFrom(sourceIndex) == ZpRouteList::kSet ? 2 : 1)) return nullptr;
  list->setFired(head, false);
  ZpField* const sourceField = source->getField(sourceIndex);
  return sourceField && sourceField->getType() == field->getType() ? sourceField : field;
}

ZpField* ZpEventCascade::pull(ZpField* field, ZpNodeData* data, short index) {
  ZpRouteList* const list = data ? data->getRouteList() : nullptr;
  if (!field || !list || !list->hasField(index)) return field;
  switch (list->getEvaluateFrom(index)) {
    case ZpRouteList::kLocal:
      return field;
    case ZpRouteList::kFromRoute: {
      if (list->isPulling(index)) return field;  // a pull of this field is already in progress
      if (ZpField* const direct = readAcrossOneRoute(field, list, index)) return direct;
      Scope scope;
      if (scope.tooDeep()) return field;
      list->setPulling(index, true);
      ZpRouteIn* head = list->getRouteIns(index);
      if (head) {
        evaluateFired(list, index, head->getNextIn());
        // The sources' updates may have dropped the route that fired last.
        if (head->isRemoved()) head = list->getRouteIns(index);
      }
      ZpField* answer = field;
      if (head) {
        list->setFired(head, false);
        ZpNodeData* const source = head->getPeer();
        int const sourceIndex = head->getPeerField();
        ZpField* const sourceField = source->getField(sourceIndex);
        if (sourceField && sourceField->getType() == field->getType()) {
          ZpRouteList* const sourceList = source->getRouteList();
          bool const settled = sourceList && sourceList->hasField(sourceIndex) &&
                               sourceList->readsOwnValue(sourceIndex) &&
                               (sourceList->getEvaluateFrom(sourceIndex) == ZpRouteList::kLocal || passWithin(1));
          answer = settled ? sourceField : pull(sourceField, source, static_cast<short>(sourceIndex));
        }
      }
      list->setPulling(index, false);
      return answer;
    }
    case ZpRouteList::kFromNode: {
      ZpNode* const node = data->getNode();
      if (!node) return field;
      Scope scope;
      // Keeps the node's own store from pushing; a push already running through this
      // field keeps its mark.
      bool const wasNotifying = list->isNotifying(index);
      list->setNotifying(index, true);
      {
        ZpNodeAtWork const atWork(node);
        node->eventOutPulled(index);
      }
      list->setNotifying(index, wasNotifying);
      return field;
    }
    case ZpRouteList::kSet:
    default: {
      ZpRouteIn* const first = list->getRouteIns(index);
      if (!first) {
        passBy();
        return field;
      }
      Scope scope;
      if (scope.tooDeep()) return field;
      evaluateFired(list, index, first);
      return field;
    }
  }
}

void ZpEventCascade::evaluateFired(ZpRouteList* list, int field, ZpRouteIn* from) {
  // The fired records mostly lead the chain (a delivery moves its route to the front): the
  // walk ends once none is left beyond the first record when the walk starts behind it, so
  // that a field a hundred thousand routes lead into costs what fired, not what is routed.
  ZpRouteIn* const head = list->getRouteIns(field);
  ZpRouteIn* const skipped = head != from ? head : nullptr;
  auto firedLeft = [&] {
    bool const skippedFired = skipped != nullptr && skipped->isLinked() && skipped->isFired();
    return list->getFiredCount(field) > (skippedFired ? 1u : 0u);
  };
  for (ZpRouteIn* route = from; route && firedLeft(); route = route->getNextIn()) {
    if (!route->isRemoved() && route->isFired()) evaluateRouteSource(list, route);
  }
}

void ZpEventCascade::evaluateRouteSource(ZpRouteIn* route) {
  if (!route || route->isRemoved()) return;
  ZpRouteOut* const out = route->getRouteOut();
  ZpNodeData* const owner = out != nullptr ? out->getPeer() : nullptr;
  ZpRouteList* const list = owner != nullptr ? owner->getRouteList() : nullptr;
  if (list != nullptr) evaluateRouteSource(list, route);
}

void ZpEventCascade::evaluateRouteSource(ZpRouteList* owner, ZpRouteIn* route) {
  if (!route || route->isRemoved()) return;
  owner->setFired(route, false);
  ZpNodeData* const source = route->getPeer();
  int const field = route->getPeerField();
  ZpNode* const node = source->getNode();
  if (!node) return;
  Scope scope;
  if (scope.tooDeep()) return;
  node->evalContainer(static_cast<short>(field));
  if (route->isRemoved()) return;
  ZpRouteList* const list = source->getRouteList();
  if (!list || !list->hasField(field)) return;
  evaluateFired(list, field, list->getRouteIns(field));
}
