/*
 * Support for tests of the text node: it builds a text node from a string of fields, casts pick
 * rays at geometry and counts the face sets drawn in a back-end log.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "ZpPickManager.h"
#include "ZpText.h"
#include "support/GeometryScene.h"

namespace geometrytest {

// Helpers and the scene of the text node tests.

inline bool contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

// Face sets drawn in a back-end log.
inline long renders(std::vector<std::string> const& log) {
  // rfind with position 0 tests only the start of the entry, so one that merely mentions "faceset"
  // further on is not counted.
  return std::count_if(log.begin(), log.end(), [](std::string const& entry) {
    return entry.rfind("faceset", 0) == 0 && entry.find(".render(view)") != std::string::npos;
  });
}

class TextScene : public GeometryScene {
protected:
  ZpText* text(std::string const& fields) { return as<ZpText>(world("Text { " + fields + " }")[0]); }

  struct Hit {
    ZpNode* node = nullptr;
    int32_t primitive = -1;
  };
  // The ray runs parallel to the z axis from z = 10 to z = -10, so it can only meet geometry
  // between those depths at the given x and y.
  Hit pickAt(ZpGeometryNode* geometry, float x, float y, bool collision = false) {
    Hit hit;
    onWorker([&] {
      ZpPickManager picks;
      if (collision)
        picks.initializeCollisionPick(ZptVec3f(x, y, 10), ZptVec3f(x, y, -10), renderer);
      else
        picks.initializePick(ZptVec3f(x, y, 10), ZptVec3f(x, y, -10), renderer);
      geometry->pickGeometry(&picks);
      // The results are copied out before finalizePick ends the pick, and the manager itself lives
      // only inside this worker call.
      hit.node = picks.getHitNode();
      hit.primitive = picks.getHitPrimitive(1);
      picks.finalizePick();
    });
    return hit;
  }
};

}  // namespace geometrytest
