/*
 * Answers a route-in's partner as a route-out, by an unchecked downcast.
 */
#include "ZpRouteIn.h"

#include "ZpRouteOut.h"

ZpRouteOut* ZpRouteIn::getRouteOut() const { return static_cast<ZpRouteOut*>(getPartner()); }
