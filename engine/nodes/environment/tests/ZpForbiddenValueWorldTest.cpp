// Values VRML forbids in the environment, light and time nodes, run by the player as the
// snapshot command runs them: each is a warning naming node, field and value, said once
// however often the node is drawn or the value sent again, and counted in the closing line.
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
    {"cycleInterval 0", "DEF T TimeSensor { cycleInterval 0 loop TRUE }",
     {"warning: TimeSensor cycleInterval is below 3.2e-07 s, which the player keeps as 0, and must be greater than 0, in TimeSensor 'T' at line 2"}},
    {"negative cycleInterval", "DEF T TimeSensor { cycleInterval -2 }",
     {"warning: TimeSensor cycleInterval -2 is not greater than 0, in TimeSensor 'T' at line 2"}},
    {"cycleInterval below the time kept", "DEF T TimeSensor { cycleInterval 1e-10 }",
     {"warning: TimeSensor cycleInterval is below 3.2e-07 s, which the player keeps as 0, and must be greater than 0, in TimeSensor 'T' at line 2"}},
    {"cycleInterval far below the time kept", "DEF T TimeSensor { cycleInterval 1e-300 }",
     {"warning: TimeSensor cycleInterval is below 3.2e-07 s, which the player keeps as 0, and must be greater than 0, in TimeSensor 'T' at line 2"}},
    {"cycleInterval beyond the time kept", "DEF T TimeSensor { cycleInterval 1e300 }",
     {"warning: TimeSensor cycleInterval is beyond 2.14748e+10 s, the longest time the player keeps, in TimeSensor "
      "'T' at line 2"}},
    {"cycleInterval 0 sent again and again",
     "DEF Clock TimeSensor { cycleInterval 0.1 loop TRUE }\n"
     "DEF T TimeSensor { }\n"
     "DEF S Script { eventIn SFTime tick eventOut SFTime zero url \"javascript: function tick() { zero = 0; }\" }\n"
     "ROUTE Clock.cycleTime TO S.tick ROUTE S.zero TO T.set_cycleInterval",
     {"warning: TimeSensor cycleInterval is below 3.2e-07 s, which the player keeps as 0, and must be greater than 0, in TimeSensor 'T' at line 3"}},
    {"negative visibilityRange", "Fog { visibilityRange -3 }",
     {"warning: Fog visibilityRange -3 is negative, in Fog at line 2"}},
    {"fog type", "Fog { fogType \"fuzzy\" }", {"warning: fuzzy is not a valid fog type, in Fog at line 2"}},
    {"visibilityLimit", "NavigationInfo { visibilityLimit -1 }",
     {"warning: NavigationInfo has invalid visibilityLimit value (-1.000000), in NavigationInfo at line 2"}},
    {"skyAngle not increasing", "Background { skyAngle [ 1 0.5 ] skyColor [ 0 0 0, 1 1 1, 1 1 1 ] }",
     {"warning: Background skyAngle 0.5 does not increase on the 1 before it, in Background at line 2"}},
    {"groundAngle beyond its range", "Background { groundAngle [ 2 ] groundColor [ 0 0 0, 1 1 1 ] }",
     {"warning: Background groundAngle 2 is outside 0 to 1.5708, in Background at line 2"}},
    {"direction 0 0 0", "DirectionalLight { direction 0 0 0 }",
     {"warning: DirectionalLight direction 0 0 0 has no length, in DirectionalLight at line 2"}},
    // Two fields out of range in one light: one line for the light.
    {"light values", "PointLight { intensity 2 color 2 0 0 }",
     {"warning: A Light was encountered with bad values.  All values must be [0,1]., in PointLight at line 2"}},
    // The screen-aligned form of VRML97: no word.
    {"Billboard axis 0 0 0", "Billboard { axisOfRotation 0 0 0 children Shape { geometry Box { } } }", {}},
};

TEST(ForbiddenValues, EachIsAWarningSaidOnceAndCounted) {
  for (Case const& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string const world = std::string("#VRML V2.0 utf8\n") + c.nodes + "\nShape { geometry Box { } }\n";
    WorldSnapshot const shot = snapshotOfWorld("forbidden_values", world, 16, 16, 1.0);
    for (char const* line : c.told) EXPECT_EQ(urntest::countOf(shot.run.log, line), 1u) << line << "\n" << shot.run.log;
    std::string const summary = "errors: 0, warnings: " + std::to_string(c.told.size());
    EXPECT_EQ(urntest::countOf(shot.run.log, summary), 1u) << shot.run.log;
  }
}

}  // namespace
