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
  char const* told;
  size_t times;  // the closing line counts these
};

std::vector<Case> const kCases = {
    {"a Material many shapes draw",
     "DEF M Material { diffuseColor 2 0 0 }\n"
     "Shape { appearance Appearance { material USE M } geometry Box { } }\n"
     "Shape { appearance Appearance { material USE M } geometry Sphere { } }\n"
     "Shape { appearance Appearance { material USE M } geometry Cone { } }",
     "warning: A Material value was encountered with bad values.  All values must be [0,1]., in Material 'M' at line 2",
     1},
    {"two bad fields of one Material",
     "Shape { appearance Appearance { material DEF M Material { diffuseColor 2 0 0 shininess -1 } } geometry Box { } }",
     "warning: A Material value was encountered with bad values.  All values must be [0,1]., in Material 'M' at line 2",
     2},
    {"a Material an interpolator drives out of range",
     "Shape { appearance Appearance { material DEF M Material { } } geometry Box { } }\n"
     "DEF T TimeSensor { cycleInterval 0.1 loop TRUE }\n"
     "DEF I ScalarInterpolator { key [ 0 1 ] keyValue [ 1.5 3 ] }\n"
     "ROUTE T.fraction_changed TO I.set_fraction ROUTE I.value_changed TO M.set_transparency",
     "warning: A Material value was encountered with bad values.  All values must be [0,1]., in Material 'M' at line 2",
     1},
    {"a colour out of range",
     "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ]\n"
     "  colorPerVertex FALSE color DEF C Color { color [ 2 0 0 ] } } }",
     "warning: Color node has a RGB value (element 0) outside range [0-1], in Color 'C' at line 3", 1},
    {"an Extrusion scale of 0", "Shape { geometry DEF E Extrusion { scale [ 0 1, 1 1 ] } }",
     "warning: Extrusion scale 0 1 has a component of 0, in Extrusion 'E' at line 2", 1},
    {"a negative Extrusion scale", "Shape { geometry DEF E Extrusion { scale [ -1 1, -2 1 ] } }",
     "warning: Extrusion scale is -1.000000. It must be greater than or equal to 0.0, in Extrusion 'E' at line 2", 1},
};

TEST(BadValues, EachIsAWarningSaidOncePerNodeAndField) {
  for (Case const& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string const world = std::string("#VRML V2.0 utf8\n") + c.nodes + "\n";
    WorldSnapshot const shot = snapshotOfWorld("bad_values", world, 16, 16, 2.0);
    EXPECT_EQ(urntest::countOf(shot.run.log, c.told), c.times) << shot.run.log;
    std::string const summary = "errors: 0, warnings: " + std::to_string(c.times);
    EXPECT_EQ(urntest::countOf(shot.run.log, summary), 1u) << shot.run.log;
  }
}

}  // namespace
