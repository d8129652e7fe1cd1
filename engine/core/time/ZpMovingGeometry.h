#pragma once

#include <vector>

#include "ZpBox3f.h"

class ZpNode;

// Where the geometry that a world's routes move or reshape may come to, whatever values the
// routes bring: the shapes under a Transform whose translation, rotation, scale,
// scaleOrientation or center hears a route, and the shapes whose Coordinate points do.
// A value heard from a PositionInterpolator or CoordinateInterpolator lies among its keys'
// values; a Transform's turn may be any. Used on the transaction thread, in a world that
// holds only groups, shapes and what ZpQuietSteps allows beside them.
class ZpMovingGeometry {
public:
  // Boxes in world coordinates that hold all such geometry under root at any of those
  // values; false when some of it cannot be bounded (a value from elsewhere than an
  // interpolator's keys, a graph too large to walk).
  static bool reach(ZpNode* root, std::vector<ZpBox3f>& boxes);
};
