// The event side of ZpField: every operation names the field through its node data
// and index, where the route list keeps the field's event state.
#include "ZpEventCascade.h"
#include "ZpField.h"
#include "ZpNode.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeData.h"
#include "ZpRouteList.h"

namespace {

// routesFor, inlined into the reads and writes below, which every event runs through.
inline ZpRouteList* listFor(ZpNodeData* data, short index) {
  ZpRouteList* const list = data ? data->getRouteList() : nullptr;
  return list && list->hasField(index) ? list : nullptr;
}

}  // namespace

ZpRouteList* ZpField::routesFor(ZpNodeData* data, short index) { return listFor(data, index); }

// The common cases of ZpEventCascade::pull taken here, where the list is at hand: a value
// of the field's own, and one route in from a field that holds its own value.
inline ZpField* ZpField::pullThrough(ZpRouteList* list, ZpNodeData* data, short index) {
  switch (list->getEvaluateFrom(index)) {
    case ZpRouteList::kLocal:
      return this;
    case ZpRouteList::kSet:
      if (list->getRouteIns(index) != nullptr) break;
      ZpEventCascade::passBy();
      return this;
    case ZpRouteList::kFromRoute:
      if (list->isPulling(index)) return this;
      if (ZpField* const direct = ZpEventCascade::readAcrossOneRoute(this, list, index)) return direct;
      break;
    default:
      break;
  }
  return ZpEventCascade::pull(this, data, index);
}

ZpField* ZpField::pullFromRoutes(ZpNodeData* data, short index) {
  ZpRouteList* const list = listFor(data, index);
  return list ? pullThrough(list, data, index) : this;
}

void ZpField::getSFValue(ZpNodeData* data, short index) {
  ZpRouteList* const list = listFor(data, index);
  if (!list || list->getEvaluateFrom(index) == ZpRouteList::kSet) return;
  ZpField* const source = pullThrough(list, data, index);
  // The owning node as holder keeps a node value read this way counted like any other.
  if (source != this) copyValue(source, data->getNode());
  list->setEvaluateFrom(index, ZpRouteList::kSet);
}

ZpField* ZpField::pullSFSource(ZpNodeData* data, short index) {
  ZpRouteList* const list = listFor(data, index);
  if (!list || list->getEvaluateFrom(index) == ZpRouteList::kSet) return this;
  ZpField* const source = pullThrough(list, data, index);
  list->setEvaluateFrom(index, ZpRouteList::kSet);
  return source;
}

void ZpField::setSFValue(ZpNodeData* data, short index) {
  ZpRouteList* const list = listFor(data, index);
  if (!list) return;
  list->setEvaluateFrom(index, ZpRouteList::kSet);
  ZpEventCascade::pushListed(list, index, data);
}

uint32_t ZpField::tellContainer(ZpNodeData* data, short index) {
  ZpNode* const node = data ? data->getNode() : nullptr;
  if (!node) return 0;
  {
    ZpNodeAtWork const atWork(node);
    node->eventInAboutToChange(index);
    // The node's answer decides, not the route list.
    if (node->eventInChanged(index) == 0) return 0;
  }
  setSFValue(data, index);
  return 1;
}

void ZpField::beginEditing(ZpNodeData* data, short index) {
  if (ZpNode* const node = data ? data->getNode() : nullptr) node->eventInAboutToChange(index);
  ZpRouteList* const list = listFor(data, index);
  if (!list) return;
  // A value set or read since its last event, with nothing routed in, is up to date for
  // every field type, and inside a cascade bringing it up to date leaves no trace: the
  // virtual call is saved on the output of every interpolator's event.
  if (list->getEvaluateFrom(index) != ZpRouteList::kSet || list->getRouteIns(index) != nullptr ||
      !ZpEventCascade::isQuiet())
    pullValues(data, index);
  // A field already being pushed when the edit begins stays marked after it ends.
  list->setSavedNotifying(index, list->isNotifying(index));
  list->setNotifying(index, true);
}

void ZpField::endEditing(ZpNodeData* data, short index) {
  ZpRouteList* const list = listFor(data, index);
  if (!list) return;
  list->setEvaluateFrom(index, ZpRouteList::kSet);
  if (list->isSavedNotifying(index)) return;
  list->setNotifying(index, false);
  ZpEventCascade::pushListed(list, index, data);
}

void ZpField::setEvaluateFromNode(ZpNodeData* data, short index) {
  ZpRouteList* const list = listFor(data, index);
  if (!list) return;
  list->setEvaluateFrom(index, ZpRouteList::kFromNode);
  ZpEventCascade::pushListed(list, index, data);
}

void ZpField::setJavaFlag(ZpNodeData* data, short index, short observed) {
  if (data == nullptr) return;
  ZpRouteList* const list = data->ensureRouteList();
  if (list->hasField(index)) list->setObserved(index, (observed & 1) != 0);
}
