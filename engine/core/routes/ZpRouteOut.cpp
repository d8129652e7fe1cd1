/*
 * Answers a route-out's partner as a route-in, by an unchecked downcast.
 */
#include "ZpRouteOut.h"

#include "ZpRouteIn.h"

ZpRouteIn* ZpRouteOut::getRouteIn() const { return static_cast<ZpRouteIn*>(getPartner()); }
