#include "ZpRouteList.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "VbName.h"
#include "ZpEventCascade.h"
#include "ZpField.h"
#include "ZpFieldDescriptor.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpVProto.h"
#include "ZpRouteIn.h"
#include "ZpRouteOut.h"

ZpRouteList* ZpRouteList::create(ZpNodeData* data) {
  int16_t const numSlots = std::max<int16_t>(0, static_cast<int16_t>(data->getNumRouteSlots()));
  int16_t const numFields = std::max<int16_t>(0, static_cast<int16_t>(data->getNumFields()));
  static_assert(sizeof(ZpRouteList) % alignof(FieldRecord) == 0 && alignof(ZpRoute*) <= alignof(ZpRouteList));
  size_t const recordsAt = sizeof(ZpRouteList);
  size_t const headsAt = (recordsAt + sizeof(FieldRecord) * static_cast<size_t>(numFields) + alignof(ZpRoute*) - 1) &
                         ~(alignof(ZpRoute*) - 1);
  size_t const size = headsAt + sizeof(ZpRoute*) * static_cast<size_t>(numSlots);
  char* const block = static_cast<char*>(::operator new(size));
  auto* const records = reinterpret_cast<FieldRecord*>(block + recordsAt);
  auto* const heads = reinterpret_cast<ZpRoute**>(block + headsAt);
  auto* const list = ::new (block) ZpRouteList(numSlots, numFields, records, heads);
  for (int slot = 0; slot < numSlots; ++slot) ::new (&heads[slot]) ZpRoute*(nullptr);
  for (int i = 0; i < numFields; ++i) {
    int const cls = data->getFieldClass(i);
    EvaluateFrom const from = cls == ZpField::EventIn ? kLocal : kSet;
    ::new (&records[i]) FieldRecord{static_cast<uint16_t>(from | ((cls & 3) << 2)), 0,
                                    list->validSlot(data->getRouteInSlot(i)),
                                    list->validSlot(data->getRouteOutSlot(i))};
  }
  return list;
}

ZpRouteList::~ZpRouteList() {
  for (int slot = 0; slot < numSlots_; ++slot) {
    ZpRoute* route = heads_[slot];
    heads_[slot] = nullptr;
    while (route) {
      ZpRoute* next = route->getNext();
      delete route;
      route = next;
    }
  }
}

int16_t ZpRouteList::validSlot(int slot) const {
  return slot >= 0 && slot < numSlots_ ? static_cast<int16_t>(slot) : int16_t{-1};
}

void ZpRouteList::pushFront(int slot, ZpRoute* route) {
  route->setNext(heads_[slot]);
  heads_[slot] = route;
}

void ZpRouteList::pushSecond(int slot, ZpRoute* route) {
  ZpRoute* const first = heads_[slot];
  if (!first) {
    route->setNext(nullptr);
    heads_[slot] = route;
    return;
  }
  route->setNext(first->getNext());
  first->setNext(route);
}

bool ZpRouteList::unlink(int slot, ZpRoute* route) {
  if (slot < 0 || slot >= numSlots_) return false;
  ZpRoute** link = &heads_[slot];
  while (*link && *link != route) link = &(*link)->nextLink();
  if (!*link) return false;
  *link = route->getNext();
  return true;
}

int ZpRouteList::positionOf(int slot, ZpRoute const* route) const {
  int position = 0;
  for (ZpRoute* r = getChain(slot); r; r = r->getNext(), ++position)
    if (r == route) return position;
  return -1;
}

void ZpRouteList::insertAt(int slot, ZpRoute* route, int position) {
  ZpRoute** link = &heads_[slot];
  for (int i = 0; i < position && *link; ++i) link = &(*link)->nextLink();
  route->setNext(*link);
  *link = route;
}

void ZpRouteList::discard(ZpRouteList* list) { ZpEventCascade::retire(list); }

void ZpRouteList::remap(ZpNodeData* data) {
  ZpNode* const node = data != nullptr ? data->getNode() : nullptr;
  ZpVProto* const proto = node != nullptr ? node->getProto() : nullptr;
  if (proto == nullptr) return;
  std::vector<ZpRoute*> heads(static_cast<size_t>(numSlots_), nullptr);
  std::vector<std::pair<int16_t, int16_t>> slots(static_cast<size_t>(numFields_));
  std::vector<bool> taken(static_cast<size_t>(numSlots_), false);
  // A bound class layout numbers the same slots differently; anything else would lose
  // routes whose partners still point here, so the table is then left as it is.
  auto place = [&](int16_t from, int16_t to) {
    if (from < 0) return true;
    if (to < 0 || to >= numSlots_ || taken[static_cast<size_t>(to)]) return heads_[from] == nullptr;
    taken[static_cast<size_t>(to)] = true;
    heads[static_cast<size_t>(to)] = heads_[from];
    return true;
  };
  for (int i = 0; i < numFields_; ++i) {
    ZpFieldDescriptor const* const d = proto->getFieldDescriptor(i);
    FieldRecord const& fieldRecord = records_[i];
    int16_t const in = d != nullptr ? validSlot(d->classRouteIn) : int16_t{-1};
    int16_t const out = d != nullptr ? validSlot(d->classRouteOut) : int16_t{-1};
    if (!place(fieldRecord.routeIn, in) || !place(fieldRecord.routeOut, out)) {
      ZpLog::postError(0xc0000741u, "%s: routes kept in declaration order; the class layout does not match them",
                       proto->getName().getString());
      return;
    }
    slots[static_cast<size_t>(i)] = {in, out};
  }
  for (int i = 0; i < numFields_; ++i) {
    records_[i].routeIn = slots[static_cast<size_t>(i)].first;
    records_[i].routeOut = slots[static_cast<size_t>(i)].second;
  }
  for (int slot = 0; slot < numSlots_; ++slot) heads_[slot] = heads[static_cast<size_t>(slot)];
}
