#pragma once

#include <cstdint>
#include <memory>

class ZpNodeData;
class ZpRoute;
class ZpRouteIn;
class ZpRouteOut;

// A node's routes and the event state of each of its fields, hanging off its node data,
// made on the first route or observed field. Route records sit in chains, one chain per
// route slot (every event field has a route-in and a route-out slot).
class ZpRouteList {
public:
  enum EvaluateFrom : uint16_t {
    kLocal = 0,      // the field's own value (an eventIn nothing has reached)
    kFromRoute = 1,  // the source of the route that fired last
    kFromNode = 2,   // the node computes it when it is read (eventOutPulled)
    kSet = 3,        // the field's own value, set or read
  };

  explicit ZpRouteList(ZpNodeData* data);
  // Deletes every record still chained; routes are removed through their nodes first
  // (removeAllRoutes), so that no partner is left pointing here.
  ~ZpRouteList();
  ZpRouteList(ZpRouteList const&) = delete;
  ZpRouteList& operator=(ZpRouteList const&) = delete;

  int16_t getNumFields() const { return numFields_; }
  int16_t getNumSlots() const { return numSlots_; }
  bool hasField(int field) const { return field >= 0 && field < numFields_; }

  EvaluateFrom getEvaluateFrom(int field) const {
    return static_cast<EvaluateFrom>(fields_[field].state & kEvaluateMask);
  }
  void setEvaluateFrom(int field, EvaluateFrom from) {
    fields_[field].state = static_cast<uint16_t>((fields_[field].state & ~kEvaluateMask) | (from & kEvaluateMask));
  }
  int getFieldClass(int field) const { return (fields_[field].state >> 2) & 3; }

  bool isNotifying(int field) const { return (fields_[field].flags & kNotifying) != 0; }
  void setNotifying(int field, bool on) { setBit(fields_[field].flags, kNotifying, on); }
  bool isSavedNotifying(int field) const { return (fields_[field].eventFlags & kSavedNotifying) != 0; }
  void setSavedNotifying(int field, bool on) { setBit(fields_[field].eventFlags, kSavedNotifying, on); }
  bool isPulling(int field) const { return (fields_[field].eventFlags & kPulling) != 0; }
  void setPulling(int field, bool on) { setBit(fields_[field].eventFlags, kPulling, on); }
  bool isObserved(int field) const { return (fields_[field].eventFlags & kObserved) != 0; }
  void setObserved(int field, bool on) { setBit(fields_[field].eventFlags, kObserved, on); }

  // -1 for a field of class field.
  int16_t getRouteInSlot(int field) const { return fields_[field].routeIn; }
  int16_t getRouteOutSlot(int field) const { return fields_[field].routeOut; }
  // First record of a field's incoming or outgoing chain, or null.
  ZpRouteIn* getRouteIns(int field) const;
  ZpRouteOut* getRouteOuts(int field) const;
  ZpRoute* getChain(int slot) const { return slot >= 0 && slot < numSlots_ ? heads_[slot] : nullptr; }

  // Moves every chain from the declared slots to the node class's slots after the node's
  // field block was reordered; `data` still answers the declared numbering.
  void remap(ZpNodeData* data);

  // Chain editing. Records are freed at once, or when the cascade that may still be walking
  // them ends.
  void pushFront(int slot, ZpRoute* route);
  // Second in the chain, behind the current first (alone in an empty chain).
  void pushSecond(int slot, ZpRoute* route);
  // Unlinks route from the chain; false when it is not there.
  bool unlink(int slot, ZpRoute* route);
  // Position of route in the chain from 0, or -1.
  int positionOf(int slot, ZpRoute const* route) const;
  // Puts an unlinked route at position (clamped to the chain's length).
  void insertAt(int slot, ZpRoute* route, int position);

  // Deletes a list now or, inside a cascade, when the cascade ends.
  static void discard(ZpRouteList* list);

private:
  struct FieldRecord {
    uint32_t flags;
    uint16_t state;  // bits 0-1 evaluate-from, bits 2-3 the field's class
    int16_t routeIn;
    int16_t routeOut;
    uint32_t eventFlags;
  };
  static constexpr uint16_t kEvaluateMask = 3;
  static constexpr uint32_t kNotifying = 1;
  static constexpr uint32_t kSavedNotifying = 1;
  static constexpr uint32_t kPulling = 2;
  static constexpr uint32_t kObserved = 4;

  int16_t validSlot(int slot) const;
  static void setBit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

  int16_t numSlots_;
  int16_t numFields_;
  std::unique_ptr<ZpRoute*[]> heads_;
  std::unique_ptr<FieldRecord[]> fields_;
};
