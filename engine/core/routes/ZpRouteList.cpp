/*
 * Builds a node's route table in one allocation and edits its doubly linked chains without walking
 * them. Linking and unlinking both end in countLinked, which keeps each record's linked mark and
 * its field's fired count in step, so chains must not be edited around it. Records name fields,
 * not slots, which lets remap renumber the slots by moving chain heads alone.
 */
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
  // A negative count becomes 0, since both counts size the block below.
  int16_t const numSlots = std::max<int16_t>(0, static_cast<int16_t>(data->getNumRouteSlots()));
  int16_t const numFields = std::max<int16_t>(0, static_cast<int16_t>(data->getNumFields()));
  static_assert(sizeof(ZpRouteList) % alignof(FieldRecord) == 0 && alignof(ZpRoute*) <= alignof(ZpRouteList));
  size_t const recordsAt = sizeof(ZpRouteList);
  // Rounds up to pointer alignment: with 8-byte pointers and a 24-byte header, three 12-byte
  // records end at 60 and the heads start at 64.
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
    // An eventIn starts on its own value. Any other class starts as set, which still lets a read
    // look for incoming routes. The class goes into bits 2-3, so kSet with class 2 is stored as 3
    // | 8 = 11.
    EvaluateFrom const from = cls == ZpField::EventIn ? kLocal : kSet;
    ::new (&records[i]) FieldRecord{static_cast<uint16_t>(from | ((cls & 3) << 2)), 0,
                                    list->validSlot(data->getRouteInSlot(i)),
                                    list->validSlot(data->getRouteOutSlot(i)), 0};
  }
  return list;
}

// Frees only what is still chained; an unlinked record is no longer reachable from the heads and
// is freed by whoever took it out.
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

// The count follows the fired flag as it stands now, so the flag must not change while a record is
// linked except through setFired.
void ZpRouteList::countLinked(ZpRoute* route, bool linked) {
  route->setLinked(linked);
  if (route->isRouteOut()) return;
  auto* const in = static_cast<ZpRouteIn*>(route);
  if (!in->isFired() || !hasField(in->getOwnField())) return;
  uint32_t& count = record(in->getOwnField()).fired;
  count = linked ? count + 1 : (count > 0 ? count - 1 : 0);
}

void ZpRouteList::setFired(ZpRouteIn* route, bool fired) {
  if (route->isFired() == fired) return;
  bool const counted = route->isLinked() && hasField(route->getOwnField());
  // Leaves the count under the old flag and rejoins under the new one: with 2 fired, clearing one
  // counts down to 1, and the relinking adds nothing.
  if (counted) countLinked(route, false);
  route->setFired(fired);
  if (counted) countLinked(route, true);
}

// The slot must be one of the list's; it is not checked here.
void ZpRouteList::pushFront(int slot, ZpRoute* route) {
  ZpRoute* const first = heads_[slot];
  route->setNext(first);
  route->setPrev(nullptr);
  if (first) first->setPrev(route);
  heads_[slot] = route;
  countLinked(route, true);
}

void ZpRouteList::pushSecond(int slot, ZpRoute* route) {
  if (ZpRoute* const first = heads_[slot]) insertAfter(first, route);
  else pushFront(slot, route);
}

void ZpRouteList::insertAfter(ZpRoute* after, ZpRoute* route) {
  ZpRoute* const next = after->getNext();
  route->setNext(next);
  route->setPrev(after);
  if (next) next->setPrev(route);
  after->setNext(route);
  countLinked(route, true);
}

bool ZpRouteList::unlink(int slot, ZpRoute* route) {
  // A record already taken out answers false, so a second unlink cannot lower the count twice.
  if (slot < 0 || slot >= numSlots_ || !route->isLinked()) return false;
  ZpRoute* const prev = route->getPrev();
  ZpRoute* const next = route->getNext();
  if (prev) {
    prev->setNext(next);
  } else {
    // The first record of a chain: of this one, or of no chain of this slot.
    if (heads_[slot] != route) return false;
    heads_[slot] = next;
  }
  if (next) next->setPrev(prev);
  // The next pointer stays, for a cascade still standing on this record.
  route->setPrev(nullptr);
  countLinked(route, false);
  return true;
}

void ZpRouteList::discard(ZpRouteList* list) { ZpEventCascade::retire(list); }

// Works out the new heads and slot numbers in local tables first, so that a mismatch found at any
// field leaves the list untouched.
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
    // Without a free target slot the layout still fits if the chain is empty, as no route would be
    // lost.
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
  // Every chain has found its place, so nothing can fail from here on. A chain that moved from
  // slot 0 to slot 2 now hangs off heads_[2], its records unchanged.
  for (int i = 0; i < numFields_; ++i) {
    records_[i].routeIn = slots[static_cast<size_t>(i)].first;
    records_[i].routeOut = slots[static_cast<size_t>(i)].second;
  }
  for (int slot = 0; slot < numSlots_; ++slot) heads_[slot] = heads[static_cast<size_t>(slot)];
}
