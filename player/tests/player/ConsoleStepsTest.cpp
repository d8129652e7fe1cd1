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

TEST(ConsoleStepsTest, ASensorCarriedOntoAStillViewerSeesIt) {
  // The viewer never moves; the sensor arrives around it at 0.5 s.
  std::string const file = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/proximity_moving.wrl";
  struct Case {
    char const* time;
    bool entered;
  } const cases[] = {{"0.25", false}, {"2", true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.time);
    HalvornRun const console = runHalvorn({"--time", c.time, file});
    ASSERT_EQ(console.status, 0) << console.log;
    EXPECT_EQ(console.log.find("viewer entered") != std::string::npos, c.entered) << console.log;
  }
}

TEST(ConsoleStepsTest, AValueSentIsTheOneReadLater) {
  // Steps that draw nothing leave the values interpolators send unread; read after their key
  // values changed, they are still the ones sent before.
  std::string const file = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/values_read_late.wrl";
  std::string const shot = ::testing::TempDir() + "/console_steps_values_read_late.png";
  for (std::vector<std::string> const& extra : {std::vector<std::string>{},
                                                std::vector<std::string>{"--size", "160x120", "--snapshot", shot}}) {
    std::vector<std::string> arguments = {"--time", "2"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(file);
    SCOPED_TRACE(extra.empty() ? "console" : "snapshot");
    HalvornRun const run = runHalvorn(arguments);
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(lastPrinted(run.log, "Script 'SAY': box "), (std::vector<double>{4.0, 0.0, 0.0})) << run.log;
    EXPECT_EQ(lastPrinted(run.log, "Script 'SAY': point "), (std::vector<double>{0.0, 2.0, 0.0})) << run.log;
  }
}
