#pragma once

#include <cstddef>
#include <cstdint>

#include "ZpRouteIn.h"
#include "ZpRouteOut.h"

class ZpNodeData;

// A node's routes and the event state of each of its fields, hanging off its node data,
// made on the first route or observed field. Route records sit in chains, one chain per
// route slot (every event field has a route-in and a route-out slot). The list, its chain
// heads and its field records are one block: an event reads all three, node after node.
class ZpRouteList {
public:
  enum EvaluateFrom : uint16_t {
    kLocal = 0,      // the field's own value (an eventIn nothing has reached)
    kFromRoute = 1,  // the source of the route that fired last
    kFromNode = 2,   // the node computes it when it is read (eventOutPulled)
    kSet = 3,        // the field's own value, set or read
  };

  // A list for the fields and route slots of data; freed with delete.
  static ZpRouteList* create(ZpNodeData* data);
  // Deletes every record still chained; routes are removed through their nodes first
  // (removeAllRoutes), so that no partner is left pointing here.
  ~ZpRouteList();
  ZpRouteList(ZpRouteList const&) = delete;
  ZpRouteList& operator=(ZpRouteList const&) = delete;
  static void operator delete(void* block) { ::operator delete(block); }

  int16_t getNumFields() const { return numFields_; }
  int16_t getNumSlots() const { return numSlots_; }
  bool hasField(int field) const { return field >= 0 && field < numFields_; }

  EvaluateFrom getEvaluateFrom(int field) const {
    return static_cast<EvaluateFrom>(record(field).state & kEvaluateMask);
  }
  void setEvaluateFrom(int field, EvaluateFrom from) {
    FieldRecord& r = record(field);
    r.state = static_cast<uint16_t>((r.state & ~kEvaluateMask) | (from & kEvaluateMask));
  }
  int getFieldClass(int field) const { return (record(field).state >> 2) & 3; }
  // A read of the field answers its own value with nothing to pull: nothing reached it,
  // or it was set and no route comes in.
  bool readsOwnValue(int field) const {
    EvaluateFrom const from = getEvaluateFrom(field);
    return from == kLocal || (from == kSet && getRouteIns(field) == nullptr);
  }

  bool isNotifying(int field) const { return (record(field).flags & kNotifying) != 0; }
  void setNotifying(int field, bool on) { setBit(record(field).flags, kNotifying, on); }
  bool isSavedNotifying(int field) const { return (record(field).flags & kSavedNotifying) != 0; }
  void setSavedNotifying(int field, bool on) { setBit(record(field).flags, kSavedNotifying, on); }
  bool isPulling(int field) const { return (record(field).flags & kPulling) != 0; }
  void setPulling(int field, bool on) { setBit(record(field).flags, kPulling, on); }
  bool isObserved(int field) const { return (record(field).flags & kObserved) != 0; }
  void setObserved(int field, bool on) { setBit(record(field).flags, kObserved, on); }

  // -1 for a field of class field.
  int16_t getRouteInSlot(int field) const { return record(field).routeIn; }
  int16_t getRouteOutSlot(int field) const { return record(field).routeOut; }
  // First record of a field's incoming or outgoing chain, or null. A record's slots are
  // checked when they are stored (create, remap): -1 or one of the list's, so only the
  // missing slot is tested on these paths every event takes.
  ZpRouteIn* getRouteIns(int field) const { return static_cast<ZpRouteIn*>(headOf(records_[field].routeIn)); }
  ZpRouteOut* getRouteOuts(int field) const { return static_cast<ZpRouteOut*>(headOf(records_[field].routeOut)); }
  ZpRoute* getChain(int slot) const { return slot >= 0 && slot < numSlots_ ? heads_[slot] : nullptr; }
  // The first record of an outgoing chain, or null: where the next event from this node
  // most likely goes. The field found last is asked first, so that a walk ahead of the
  // cascade finds a timer's route without searching its fields on every tick.
  ZpRouteOut* firstRouteOut() const {
    if (ZpRouteOut* const hinted = routeOutsOf(outHint_)) return hinted;
    for (int16_t field = 0; field < numFields_; ++field) {
      if (ZpRouteOut* const out = routeOutsOf(field)) {
        outHint_ = field;
        return out;
      }
    }
    return nullptr;
  }

  // Moves every chain from the declared slots to the node class's slots after the node's
  // field block was reordered; `data` still answers the declared numbering.
  void remap(ZpNodeData* data);

  // Chain editing, each step in constant time whatever the chain's length: a field may
  // hear from a hundred thousand routes. Records are freed at once, or when the cascade
  // that may still be walking them ends.
  void pushFront(int slot, ZpRoute* route);
  // Second in the chain, behind the current first (alone in an empty chain).
  void pushSecond(int slot, ZpRoute* route);
  // Puts an unlinked route behind `after`, a record of the chain.
  void insertAfter(ZpRoute* after, ZpRoute* route);
  // Unlinks route from the chain; false when it is not there.
  bool unlink(int slot, ZpRoute* route);

  // Marks a route-in of this list fired or not. The fired records in each field's chain
  // are counted, so that a walk for them ends once it met them all, not at the chain's end.
  void setFired(ZpRouteIn* route, bool fired);
  uint32_t getFiredCount(int field) const { return record(field).fired; }

  // Deletes a list now or, inside a cascade, when the cascade ends.
  static void discard(ZpRouteList* list);

private:
  struct FieldRecord {
    uint16_t state;  // bits 0-1 evaluate-from, bits 2-3 the field's class
    uint16_t flags;
    int16_t routeIn;
    int16_t routeOut;
    uint32_t fired;  // fired records linked in the field's incoming chain
  };
  static constexpr uint16_t kEvaluateMask = 3;
  static constexpr uint16_t kNotifying = 1;
  static constexpr uint16_t kSavedNotifying = 2;
  static constexpr uint16_t kPulling = 4;
  static constexpr uint16_t kObserved = 8;

  ZpRouteList(int16_t numSlots, int16_t numFields, FieldRecord* records, ZpRoute** heads)
      : records_(records), heads_(heads), numSlots_(numSlots), numFields_(numFields) {}

  FieldRecord& record(int field) const { return records_[field]; }
  // The chain of a slot taken from a record (see getRouteIns).
  ZpRoute* headOf(int16_t slot) const { return slot >= 0 ? heads_[slot] : nullptr; }
  ZpRouteOut* routeOutsOf(int16_t field) const {
    if (field >= numFields_) return nullptr;
    return static_cast<ZpRouteOut*>(headOf(records_[field].routeOut));
  }
  int16_t validSlot(int slot) const;
  // A record enters or leaves a chain: its mark and, for a fired route-in, its field's count.
  void countLinked(ZpRoute* route, bool linked);
  static void setBit(uint16_t& word, uint16_t bit, bool on) {
    word = static_cast<uint16_t>(on ? (word | bit) : (word & ~bit));
  }

  // Both point into the list's own block, behind this header: the records first, then
  // the chain heads.
  FieldRecord* records_;
  ZpRoute** heads_;
  int16_t numSlots_;
  int16_t numFields_;
  mutable int16_t outHint_ = 0;
};
