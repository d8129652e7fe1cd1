// The times a ProximitySensor stamps when the viewer is carried in and out of its box by a
// Viewpoint, as the player command runs a world: each event carries the time of the step or
// bind that caused it, never one before. A Script prints what it hears into the log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HalvornRun.h"

namespace {

namespace fs = std::filesystem;

// One step of the player's own clock.
constexpr double kStep = 1.0 / 12.0;

// A box 4 m wide around (0, 0, -10), and the Script that prints what it hears.
constexpr char const* kSensor = R"(
Transform { translation 0 0 -10 children DEF Prox ProximitySensor { size 4 4 4 } }
DEF Say Script {
  eventIn SFTime entered
  eventIn SFTime left
  eventIn SFTime bound
  eventIn SFVec3f at
  url "javascript:
    function entered(t) { print('enterTime ' + t); }
    function left(t) { print('exitTime ' + t); }
    function bound(t) { print('bindTime ' + t); }
    function at(v, t) { print('at ' + v.z + ' ' + t); }
  "
}
ROUTE Prox.enterTime TO Say.entered
ROUTE Prox.exitTime TO Say.left
)";

// Binds In half a second into the world, and Out half a second later.
constexpr char const* kBinds = R"(NavigationInfo { type "FLY" }
DEF Out Viewpoint { position 0 0 10 }
DEF In Viewpoint { position 0 0 -10 }
DEF Clock TimeSensor { loop TRUE }
DEF Binder Script {
  eventIn SFTime tick
  eventOut SFBool bindIn
  eventOut SFBool bindOut
  field SFTime first 0
  field SFInt32 done 0
  url "javascript: function tick(t) { if (first == 0) first = t;
    if (done == 0 && t >= first + 0.5) { done = 1; bindIn = true; }
    else if (done == 1 && t >= first + 1.0) { done = 2; bindOut = true; } }"
}
ROUTE Clock.time TO Binder.tick
ROUTE Binder.bindIn TO In.set_bind
ROUTE Binder.bindOut TO Out.set_bind
ROUTE In.bindTime TO Say.bound
ROUTE Out.bindTime TO Say.bound
)";

// Carries the bound Viewpoint from z 10 to -30 and back, a second each way: through the box,
// 4 m deep, in steps of 3.3 m.
constexpr char const* kMoving = R"(NavigationInfo { type "FLY" }
DEF View Viewpoint { position 0 0 10 }
DEF Clock TimeSensor { cycleInterval 2 loop TRUE }
DEF Path PositionInterpolator { key [ 0 0.5 1 ] keyValue [ 0 0 10, 0 0 -30, 0 0 10 ] }
ROUTE Clock.fraction_changed TO Path.set_fraction
ROUTE Path.value_changed TO View.set_position
ROUTE Path.value_changed TO Say.at
)";

struct Heard {
  std::string what;
  double value;
  double time;
};

// What the Script printed, in order.
std::vector<Heard> heard(std::string const& log) {
  std::vector<Heard> lines;
  std::istringstream in(log);
  std::string line;
  std::string const from = "Script 'Say': ";
  while (std::getline(in, line)) {
    size_t const at = line.find(from);
    if (at == std::string::npos) continue;
    std::istringstream words(line.substr(at + from.size()));
    Heard one{};
    words >> one.what;
    if (one.what == "at") {
      words >> one.value >> one.time;
    } else {
      words >> one.time;
    }
    lines.push_back(one);
  }
  return lines;
}

bool insideBox(double z) { return z > -12.0 && z < -8.0; }

class SensorStampsWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_sensor_stamps_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The world's run in a mode: a snapshot's clock or a console run's.
  std::vector<Heard> play(std::string const& name, std::string const& text, bool snapshot) {
    fs::path const world = folder_ / name;
    std::ofstream(world) << "#VRML V2.0 utf8\n" << kSensor << text;
    // Three seconds: a console run's clock starts anywhere in the moving Viewpoint's cycle.
    std::vector<std::string> args{"--time", "3"};
    if (snapshot) args.insert(args.end(), {"--snapshot", (folder_ / "shot.png").string()});
    args.push_back(world.string());
    HalvornRun const run = runHalvorn(args, {"HALVORN_DISPLAY=headless"});
    EXPECT_EQ(run.status, 0) << run.log;
    return heard(run.log);
  }

  fs::path folder_;
};

// Bound in, then out: entering at the bind of In, leaving at the bind of Out.
TEST_F(SensorStampsWorldTest, ABindCarriesTheViewerInAndOutAtItsOwnTime) {
  for (bool const snapshot : {true, false}) {
    SCOPED_TRACE(snapshot ? "snapshot" : "console");
    std::vector<Heard> const lines = play("binds.wrl", kBinds, snapshot);
    std::vector<double> binds, enters, exits;
    for (Heard const& line : lines) {
      if (line.what == "bindTime") binds.push_back(line.time);
      if (line.what == "enterTime") enters.push_back(line.time);
      if (line.what == "exitTime") exits.push_back(line.time);
    }
    // Out's at the world's start, In's, Out's again.
    ASSERT_EQ(binds.size(), 3u);
    ASSERT_EQ(enters.size(), 1u);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_GE(enters[0], binds[1]) << "entered before the bind that carried the viewer in";
    EXPECT_LT(enters[0], binds[1] + kStep);
    EXPECT_GE(exits[0], binds[2]) << "left before the bind that carried the viewer out";
    EXPECT_LT(exits[0], binds[2] + kStep);
  }
}

// A Viewpoint moved through the box: it enters at a step where it is inside, and leaves at
// one where it is out again.
TEST_F(SensorStampsWorldTest, AMovingViewpointEntersAndLeavesWhereItIs) {
  for (bool const snapshot : {true, false}) {
    SCOPED_TRACE(snapshot ? "snapshot" : "console");
    std::vector<Heard> const lines = play("moving.wrl", kMoving, snapshot);
    // Where the Viewpoint was at each time it was moved.
    std::map<double, double> places;
    for (Heard const& line : lines)
      if (line.what == "at") places[line.time] = line.value;
    // Its place at a time: where the last move up to then put it.
    auto placeAt = [&](double time) {
      auto next = places.upper_bound(time + 1e-6);
      return next == places.begin() ? 10.0 : std::prev(next)->second;
    };
    int enters = 0, exits = 0;
    for (Heard const& line : lines) {
      if (line.what == "enterTime") {
        ++enters;
        EXPECT_TRUE(insideBox(placeAt(line.time))) << "entered at " << line.time << " at z " << placeAt(line.time);
      } else if (line.what == "exitTime") {
        ++exits;
        EXPECT_FALSE(insideBox(placeAt(line.time))) << "left at " << line.time << " at z " << placeAt(line.time);
      }
    }
    EXPECT_GE(enters, 1);
    EXPECT_GE(exits, 1);
  }
}

}  // namespace
