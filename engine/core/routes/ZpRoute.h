#pragma once

#include <cstdint>

class ZpNodeData;

// One end of a route, sitting in a chain of a node's route list. Every route is a pair:
// a ZpRouteOut in the source's list and its partner ZpRouteIn in the destination's.
class ZpRoute {
public:
  ZpRoute(uint16_t ownField, ZpNodeData* peer, uint16_t peerField)
      : ownField_(ownField), peerField_(peerField), peer_(peer) {}
  virtual ~ZpRoute() = default;
  ZpRoute(ZpRoute const&) = delete;
  ZpRoute& operator=(ZpRoute const&) = delete;

  virtual uint32_t isRouteOut() const = 0;

  ZpRoute* getNext() const { return next_; }
  void setNext(ZpRoute* next) { next_ = next; }
  // The record before this one in its chain (null for the first), and whether the record
  // is in a chain: a record leaves a long chain without a walk along it. A record taken
  // out keeps its next, so that a cascade standing on it walks on.
  ZpRoute* getPrev() const { return prev_; }
  void setPrev(ZpRoute* prev) { prev_ = prev; }
  bool isLinked() const { return linked_; }
  void setLinked(bool linked) { linked_ = linked; }
  uint16_t getOwnField() const { return ownField_; }
  ZpNodeData* getPeer() const { return peer_; }
  uint16_t getPeerField() const { return peerField_; }
  ZpRoute* getPartner() const { return partner_; }
  void setPartner(ZpRoute* partner) { partner_ = partner; }

  // Unlinked while a cascade may still be walking its chain; freed when the cascade ends.
  bool isRemoved() const { return removed_; }
  void setRemoved() { removed_ = true; }

private:
  ZpRoute* next_ = nullptr;
  ZpRoute* prev_ = nullptr;
  uint16_t ownField_;
  uint16_t peerField_;
  bool removed_ = false;
  bool linked_ = false;
  ZpNodeData* peer_;
  ZpRoute* partner_ = nullptr;
};
