#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "BuiltinUrn.h"
#include "ZpPickManager.h"
#include "ZpText.h"
#include "support/GeometryScene.h"

namespace geometrytest {

// Helpers and the scene of the text node tests.

inline bool contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

// A PopupText with the given fields, reached through its EXTERNPROTO as worlds reach it.
inline std::string popupTextVrml(std::string const& fields) {
  return std::string("EXTERNPROTO PopupText [ exposedField SFVec3f position exposedField MFString string "
                     "exposedField SFColor textColor exposedField SFColor backgroundColor exposedField SFColor borderColor "
                     "exposedField SFInt32 borderWidth exposedField MFString family exposedField SFString style "
                     "exposedField SFString anchor exposedField SFString justify exposedField SFInt32 pointSize "
                     "exposedField SFBool transparent exposedField SFString language exposedField SFString positionType ] \"") +
         kBuiltinUrnPrefix + "#ZpPopupText\"\nPopupText { " + fields + " }\n";
}

// Face sets drawn in a back-end log.
inline long renders(std::vector<std::string> const& log) {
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
  Hit pickAt(ZpGeometryNode* geometry, float x, float y, bool collision = false) {
    Hit hit;
    onWorker([&] {
      ZpPickManager picks;
      if (collision)
        picks.initializeCollisionPick(ZptVec3f(x, y, 10), ZptVec3f(x, y, -10), renderer);
      else
        picks.initializePick(ZptVec3f(x, y, 10), ZptVec3f(x, y, -10), renderer);
      geometry->pickGeometry(&picks);
      hit.node = picks.getHitNode();
      hit.primitive = picks.getHitPrimitive(1);
      picks.finalizePick();
    });
    return hit;
  }
};

}  // namespace geometrytest
