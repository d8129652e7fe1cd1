#pragma once

#include "ZpRoute.h"

class ZpRouteList;
class ZpRouteOut;

// The destination end of a route, in the chain of the destination field's route-in slot.
// The chain's order records which route delivered last: that one is first.
class ZpRouteIn : public ZpRoute {
public:
  static constexpr uint32_t kFired = 1u;

  // A new route counts as fired, so that the first read goes through it.
  ZpRouteIn(uint16_t destinationField, ZpNodeData* source, uint16_t sourceField)
      : ZpRoute(destinationField, source, sourceField) {}

  uint32_t isRouteOut() const override { return 0; }

  ZpRouteIn* getNextIn() const { return static_cast<ZpRouteIn*>(getNext()); }
  ZpRouteOut* getRouteOut() const;
  bool isFired() const { return (flags_ & kFired) != 0; }

private:
  // Through ZpRouteList::setFired, which counts the fired records of each field.
  friend class ZpRouteList;
  void setFired(bool fired) { flags_ = fired ? (flags_ | kFired) : (flags_ & ~kFired); }

  uint32_t flags_ = kFired;
};
