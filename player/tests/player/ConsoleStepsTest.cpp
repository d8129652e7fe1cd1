// A console run (no window, no snapshot) takes the steps a snapshot takes: what the
// world's Scripts print at --time is what they print when the same world is snapshot at
// that time. Console runs start now, snapshots at a fixed instant, so the values agree
// within what the two start times leave of single precision.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "HalvornRun.h"

namespace {

// The numbers of the last line of the log that begins with prefix; empty when none does.
std::vector<double> lastPrinted(std::string const& log, std::string const& prefix) {
  std::istringstream lines(log);
  std::string line;
  std::string last;
  while (std::getline(lines, line))
    if (line.starts_with(prefix)) last = line.substr(prefix.size());
  std::istringstream numbers(last);
  std::vector<double> values;
  double value = 0.0;
  while (numbers >> value) values.push_back(value);
  return values;
}

struct PrintingWorld {
  char const* name;
  char const* prefix;
  std::vector<double> atTwoSeconds;
};

}  // namespace

TEST(ConsoleStepsTest, ConsoleRunsRouteTheValuesSnapshotsDo) {
  std::vector<PrintingWorld> const worlds = {
      // Started by the ProximitySensor the viewer starts in: half-way at 2 s.
      {"proximity_start", "Script 'SAY': box ", {0.0, 0.0, 0.0}},
      // Its Script's own formula at 2 s of its clock.
      {"script_animation", "Script 'MOVE': cone ",
       {3.0 * std::cos(1.8), 2.0 * std::sin(2.6), 0.0, 0.0, 0.0, 1.0, 3.4}},
  };
  for (PrintingWorld const& world : worlds) {
    SCOPED_TRACE(world.name);
    std::string const file = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/" + world.name + ".wrl";
    HalvornRun const console = runHalvorn({"--time", "2", file});
    ASSERT_EQ(console.status, 0) << console.log;
    std::string const shot = ::testing::TempDir() + "/console_steps_" + world.name + ".png";
    HalvornRun const snapshot = runHalvorn({"--time", "2", "--size", "160x120", "--snapshot", shot, file});
    ASSERT_EQ(snapshot.status, 0) << snapshot.log;
    std::vector<double> const fromConsole = lastPrinted(console.log, world.prefix);
    std::vector<double> const fromSnapshot = lastPrinted(snapshot.log, world.prefix);
    ASSERT_EQ(fromSnapshot.size(), world.atTwoSeconds.size()) << snapshot.log;
    ASSERT_EQ(fromConsole.size(), world.atTwoSeconds.size()) << console.log;
    for (size_t i = 0; i < world.atTwoSeconds.size(); ++i) {
      EXPECT_NEAR(fromSnapshot[i], world.atTwoSeconds[i], 1e-3) << "value " << i << "\n" << snapshot.log;
      EXPECT_NEAR(fromConsole[i], fromSnapshot[i], 1e-3) << "value " << i << "\n" << console.log;
    }
  }
}
