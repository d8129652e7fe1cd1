// Bad values in the nodes a Shape draws with, run by the player as the snapshot command
// runs them: each is a warning said once per node and field, however many shapes draw the
// node and however often events send the value again, and counted in the closing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UrnTestSupport.h"
#include "WorldSnapshot.h"

namespace {

struct Case {
  char const* what;
  char const* nodes;
  // Each said exactly once; the closing line counts them all.
  std::vector<char const*> told;
};

std::vector<Case> const kCases = {
    {"a Material many shapes draw",
     "DEF M Material { diffuseColor 2 0 0 }\n"
     "Shape { appearance Appearance { material USE M } geometry Box { } }\n"
     "Shape { appearance Appearance { material USE M } geometry Sphere { } }\n"
     "Shape { appearance Appearance { material USE M } geometry Cone { } }",
     {"warning: Material diffuseColor 2 0 0 is outside 0 to 1; it is drawn clamped to that range, in Material 'M' at "
      "line 2"}},
    {"two bad fields of one Material",
     "Shape { appearance Appearance { material DEF M Material { diffuseColor 2 0 0 shininess -1 } } geometry Box { } }",
     {"warning: Material diffuseColor 2 0 0 is outside 0 to 1; it is drawn clamped to that range, in Material 'M' at "
      "line 2",
      "warning: Material shininess -1 is outside 0 to 1; it is drawn clamped to that range, in Material 'M' at line "
      "2"}},
    {"a Material an interpolator drives out of range",
     "Shape { appearance Appearance { material DEF M Material { } } geometry Box { } }\n"
     "DEF T TimeSensor { cycleInterval 0.1 loop TRUE }\n"
     "DEF I ScalarInterpolator { key [ 0 1 ] keyValue [ 1.5 3 ] }\n"
     "ROUTE T.fraction_changed TO I.set_fraction ROUTE I.value_changed TO M.set_transparency",
     {"warning: Material transparency 1.50002 is outside 0 to 1; it is drawn clamped to that range, in Material "
      "'M' at line 2"}},
    {"a colour out of range",
     "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ]\n"
     "  colorPerVertex FALSE color DEF C Color { color [ 2 0 0 ] } } }",
     {"warning: Color node has a RGB value (element 0) outside range [0-1], in Color 'C' at line 3"}},
    {"an Extrusion scale of 0", "Shape { geometry DEF E Extrusion { scale [ 0 1, 1 1 ] } }",
     {"warning: Extrusion scale 0 1 has a component of 0, in Extrusion 'E' at line 2"}},
    {"a negative Extrusion scale", "Shape { geometry DEF E Extrusion { scale [ -1 1, -2 1 ] } }",
     {"warning: Extrusion scale is -1.000000. It must be greater than or equal to 0.0, in Extrusion 'E' at line 2"}},
};

TEST(BadValues, EachIsAWarningSaidOncePerNodeAndField) {
  for (Case const& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string const world = std::string("#VRML V2.0 utf8\n") + c.nodes + "\n";
    WorldSnapshot const shot = snapshotOfWorld("bad_values", world, 16, 16, 2.0);
    for (char const* line : c.told) EXPECT_EQ(urntest::countOf(shot.run.log, line), 1u) << line << "\n" << shot.run.log;
    std::string const summary = "errors: 0, warnings: " + std::to_string(c.told.size());
    EXPECT_EQ(urntest::countOf(shot.run.log, summary), 1u) << shot.run.log;
  }
}

}  // namespace
