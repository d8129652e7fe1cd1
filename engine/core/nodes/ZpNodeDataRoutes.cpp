// Route management of a node's field block: the routes live in the route list that
// hangs off the block, made on the first route or observed field.
#include <vector>

#include "VbName.h"
#include "ZpEventCascade.h"
#include "ZpField.h"
#include "ZpLog.h"
#include "ZpNodeData.h"
#include "ZpRouteIn.h"
#include "ZpRouteList.h"
#include "ZpRouteOut.h"
#include "ZpSearchSteps.h"

ZpRouteList* ZpNodeData::ensureRouteList() {
  if (routeList_ == nullptr) routeList_ = ZpRouteList::create(this);
  return routeList_;
}

uint32_t ZpNodeData::addRoute(unsigned short fromField, ZpNodeData* to, unsigned short toField, int32_t line,
                              uint32_t atFront, int32_t exempt) {
  if (to == nullptr) return 0;
  // Fields without route slots (class field, or no such field) cannot be routed.
  if (getRouteOutSlot(fromField) < 0 || to->getRouteInSlot(toField) < 0) return 0;
  ZpField const* const source = getField(fromField);
  ZpField const* const target = to->getField(toField);
  if (source == nullptr || target == nullptr) return 0;
  if (source->getType() != target->getType()) {
    ZpLog::postWarn(0x80000541u, "Invalid Route: unmatched source and destination field type");
    return 0;
  }
  if (findRouteOut(fromField, to, toField) != nullptr) {
    if (line < 0)
      ZpLog::postWarn(0x800005cfu, "Runtime error: tried to add a duplicate route between '%s' eventOut and '%s' eventIn",
                      getFieldName(fromField).getString(), to->getFieldName(toField).getString());
    else
      ZpLog::postWarn(0x800005ceu, "Duplicate route at line %d", static_cast<int>(line));
    return 0;
  }
  // The lists' own slot numbers: they follow the node's layout.
  ZpRouteList* const sourceList = ensureRouteList();
  ZpRouteList* const targetList = to->ensureRouteList();
  int const outSlot = sourceList->getRouteOutSlot(fromField);
  int const inSlot = targetList->getRouteInSlot(toField);
  if (outSlot < 0 || inSlot < 0) return 0;

  auto* out = new ZpRouteOut(fromField, to, toField, static_cast<uint32_t>(exempt) & ZpRouteOut::kExempt);
  auto* in = new ZpRouteIn(toField, this, fromField);
  out->setPartner(in);
  in->setPartner(out);
  sourceList->pushFront(outSlot, out);
  // Behind the current first, unless asked for the front: the route that delivered last
  // stays the one that is read.
  if (atFront != 0) targetList->pushFront(inSlot, in);
  else targetList->pushSecond(inSlot, in);
  return 1;
}

namespace {

// Steps through every record of a route list, chain after chain.
class RouteWalk {
public:
  explicit RouteWalk(ZpRouteList const* list) : list_(list) { skipEmptyChains(); }
  ZpRoute* current() const { return route_; }
  void next() {
    route_ = route_->getNext();
    skipEmptyChains();
  }

private:
  void skipEmptyChains() {
    while (route_ == nullptr && list_ != nullptr && slot_ < list_->getNumSlots()) route_ = list_->getChain(slot_++);
  }

  ZpRouteList const* list_;
  int slot_ = 0;
  ZpRoute* route_ = nullptr;
};

}  // namespace

ZpRouteOut* ZpNodeData::findRouteOut(unsigned short fromField, ZpNodeData* to, unsigned short toField) const {
  if (routeList_ == nullptr || to == nullptr) return nullptr;
  // A route has a record at each end. The two ends are searched in turns, so that a node
  // that sends to many (a clock driving a whole scene) or hears from many costs what the
  // other end costs. Every chain, not only the field's: a record is matched by its
  // fields, as stored.
  RouteWalk out(routeList_);
  RouteWalk in(to->routeList_);
  uint64_t steps = 0;
  ZpRouteOut* found = nullptr;
  while (found == nullptr && out.current() != nullptr && in.current() != nullptr) {
    ++steps;
    ZpRoute* const o = out.current();
    ZpRoute* const i = in.current();
    if (o->isRouteOut() && o->getOwnField() == fromField && o->getPeer() == to && o->getPeerField() == toField) {
      found = static_cast<ZpRouteOut*>(o);
    } else if (!i->isRouteOut() && i->getOwnField() == toField && i->getPeer() == this &&
               i->getPeerField() == fromField) {
      found = static_cast<ZpRouteOut*>(i->getPartner());
    }
    out.next();
    in.next();
  }
  ZpSearchSteps::count(steps);
  return found;
}

uint32_t ZpNodeData::deleteRoute(unsigned short fromField, ZpNodeData* to, unsigned short toField) {
  if (to == nullptr) return 0;
  // The destination keeps the value it had through the route.
  if (ZpField* const target = to->getField(toField)) target->pullValues(to, static_cast<short>(toField));
  if (routeList_ == nullptr || !routeList_->hasField(fromField)) return 0;
  int const outSlot = routeList_->getRouteOutSlot(fromField);
  ZpRouteOut* found = nullptr;
  for (ZpRouteOut* r = routeList_->getRouteOuts(fromField); r != nullptr; r = r->getNextOut()) {
    if (r->getPeer() == to && r->getPeerField() == toField) {
      found = r;
      break;
    }
  }
  if (found == nullptr) return 0;
  routeList_->unlink(outSlot, found);
  if (ZpRoute* const partner = found->getPartner()) {
    ZpRouteList* const targetList = to->getRouteList();
    if (targetList != nullptr && targetList->hasField(toField))
      targetList->unlink(targetList->getRouteInSlot(toField), partner);
    ZpEventCascade::retire(partner);
  }
  ZpEventCascade::retire(found);
  return 1;
}

void ZpNodeData::removeAllRoutes() {
  if (routeList_ == nullptr) return;
  struct Route {
    ZpNodeData* source;
    unsigned short sourceField;
    ZpNodeData* target;
    unsigned short targetField;
  };
  // Collected first: each deletion edits the chains being walked.
  std::vector<Route> outgoing;
  std::vector<Route> incoming;
  for (int slot = 0; slot < routeList_->getNumSlots(); ++slot) {
    for (ZpRoute* r = routeList_->getChain(slot); r != nullptr; r = r->getNext()) {
      if (r->isRouteOut())
        outgoing.push_back({this, r->getOwnField(), r->getPeer(), r->getPeerField()});
      else
        incoming.push_back({r->getPeer(), r->getPeerField(), this, r->getOwnField()});
    }
  }
  for (Route const& r : outgoing) deleteRoute(r.sourceField, r.target, r.targetField);
  for (Route const& r : incoming) r.source->deleteRoute(r.sourceField, this, r.targetField);
  ZpRouteList* const list = routeList_;
  routeList_ = nullptr;
  ZpRouteList::discard(list);
}
