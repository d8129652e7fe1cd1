#pragma once

#include "VbTime.h"
#include "ZpRoute.h"
#include "ZpRouteIn.h"

// The source end of a route, in the chain of the source field's route-out slot.
class ZpRouteOut : public ZpRoute {
public:
  static constexpr uint32_t kExempt = 1u;  // not bound by the once-per-event-time rule

  ZpRouteOut(uint16_t sourceField, ZpNodeData* destination, uint16_t destinationField, uint32_t flags)
      : ZpRoute(sourceField, destination, destinationField), flags_(flags & kExempt) {}

  uint32_t isRouteOut() const override { return 1; }

  ZpRouteOut* getNextOut() const { return static_cast<ZpRouteOut*>(getNext()); }
  // Inline: every delivered event asks for it.
  ZpRouteIn* getRouteIn() const { return static_cast<ZpRouteIn*>(getPartner()); }
  bool isExempt() const { return (flags_ & kExempt) != 0; }

  // The event time of the last push through the chain; kept on the chain's first record.
  bool hasFireStamp() const { return hasStamp_; }
  VbTime const& getFireStamp() const { return stamp_; }
  void setFireStamp(VbTime const& time) {
    stamp_ = time;
    hasStamp_ = true;
  }

private:
  uint32_t flags_;
  bool hasStamp_ = false;
  VbTime stamp_;
};
