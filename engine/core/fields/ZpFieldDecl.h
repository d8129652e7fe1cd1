#pragma once

#include "ZpField.h"

// One field of a native node class, as the class declares it: one line per field in
// the class's field table, which fixes the class's layout, is checked against the
// interface a world declares for the type, and gives the class's default.
struct ZpFieldDecl {
  char const* name;
  ZpField::Type type;
  ZpField::Class cls;
  // The default as VRML value text ("2 2 2", "[ 0 0 1, 1 0 0 ]", "\"text\"", "TRUE");
  // empty keeps the type's own default.
  char const* defaultValue = "";
};
