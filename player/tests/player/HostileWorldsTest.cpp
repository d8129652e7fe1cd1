// Hostile worlds, run by the player command as a user runs them, each once to the console and
// once to a snapshot: list bombs, scripts that fill memory, floods of repeated lines.
// Each run ends within 30 s and under 500 MB, and its whole log is the few lines that say
// what was refused. The sizes are such that the cost the player had before (a line per
// element, a heap per script without a bound for all) would pass those bounds by far.
//
// Each world's tags:
//   # env: NAME=VALUE        a setting for its runs
//   # time: SECONDS          the --time of its runs (0 when not given)
//   # status: N              the exit status (0 when not given)
//   # expect: "LINE"         a line of each run's log, * standing for any text
//   # expect-console: "LINE" a line of the console run's log only
//   # expect-snapshot: "LINE" a line of the snapshot's log only
// Every line of a log is one of those, each met once.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MeasuredRun.h"
#include "WorldTags.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMostSeconds = 30.0;
constexpr long kMostKB = 500L * 1024;
// Runs at once: enough to keep the test short, few enough to leave each its time.
constexpr int kRunsAtOnce = 4;

std::vector<std::string> tagged(fs::path const& world, std::string const& tag) { return worldTags(world, tag); }

// Whether text is pattern whole, each * in it standing for any text.
bool matches(std::string const& pattern, std::string const& text) {
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string::npos;
  size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> linesOf(std::string const& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write(fs::path const& path, std::string const& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Writes what `chunk` gives, `count` times, gzip-compressed after head, then tail; head's
// tags go to the file beside it too.
void writeGzip(fs::path const& path, std::string const& head, std::string const& chunk, long count,
               std::string const& tail) {
  write(path.string() + ".tags", head);
  gzFile out = gzopen(path.c_str(), "wb9");
  ASSERT_NE(out, nullptr);
  gzwrite(out, head.data(), static_cast<unsigned>(head.size()));
  for (long i = 0; i < count; ++i) gzwrite(out, chunk.data(), static_cast<unsigned>(chunk.size()));
  gzwrite(out, tail.data(), static_cast<unsigned>(tail.size()));
  gzclose(out);
}

std::string repeated(std::string const& piece, long count) {
  std::string text;
  text.reserve(piece.size() * static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) text += piece;
  return text;
}

struct WorldRun {
  fs::path world;
  bool snapshot;
};

class HostileWorlds : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_hostile_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // A world made here: its tags, then its text.
  fs::path made(std::string const& name, std::string const& tags, std::string const& body) {
    fs::path const world = folder_ / (name + ".wrl");
    write(world, "#VRML V2.0 utf8\n" + tags + body);
    return world;
  }

  // Runs each world as a console run and as a snapshot, a few runs at once, and checks each.
  void check(std::vector<fs::path> const& worlds) {
    std::vector<WorldRun> runs;
    for (fs::path const& world : worlds)
      for (bool const snapshot : {false, true}) runs.push_back({world, snapshot});
    std::vector<MeasuredRun> results(runs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kRunsAtOnce; ++i) {
      workers.emplace_back([&] {
        for (size_t at = next++; at < runs.size(); at = next++) results[at] = start(runs[at], at);
      });
    }
    for (std::thread& worker : workers) worker.join();
    for (size_t i = 0; i < runs.size(); ++i) judge(runs[i], results[i]);
  }

  MeasuredRun start(WorldRun const& run, size_t index) {
    std::vector<std::string> const times = tagged(run.world, "time");
    std::vector<std::string> args = {"--time", times.empty() ? "0" : times[0]};
    if (run.snapshot)
      args.insert(args.end(), {"--size", "160x120", "--snapshot", (folder_ / (std::to_string(index) + ".png")).string()});
    args.push_back(run.world.string());
    return runMeasured(args, tagged(run.world, "env"), (folder_ / (std::to_string(index) + ".log")).string(),
                       std::chrono::seconds(90));
  }

  static void judge(WorldRun const& run, MeasuredRun const& result) {
    SCOPED_TRACE(run.world.filename().string() + (run.snapshot ? ", snapshot" : ", console"));
    EXPECT_FALSE(result.killed) << "still running after 90 s\n" << result.log.substr(0, 4000);
    EXPECT_LT(result.seconds, kMostSeconds) << result.log.substr(0, 4000);
    EXPECT_LT(result.peakKB, kMostKB) << "peak memory, KB";
    std::vector<std::string> const status = tagged(run.world, "status");
    EXPECT_EQ(result.status, status.empty() ? 0 : std::stoi(status[0])) << result.log.substr(0, 4000);
    std::vector<std::string> expected = tagged(run.world, "expect");
    for (std::string const& line : tagged(run.world, run.snapshot ? "expect-snapshot" : "expect-console"))
      expected.push_back(line);
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> const lines = linesOf(result.log);
    for (std::string const& line : lines) EXPECT_LE(line.size(), 1000u) << line.substr(0, 200);
    // Every line is an expected one, and each expected line is there once.
    std::vector<int> met(expected.size(), 0);
    for (std::string const& line : lines) {
      bool known = false;
      for (size_t i = 0; i < expected.size(); ++i) {
        if (!matches(expected[i], line)) continue;
        ++met[i];
        known = true;
        break;
      }
      EXPECT_TRUE(known) << "a line not expected: " << line.substr(0, 1000);
    }
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(met[i], 1) << expected[i] << "\n" << result.log.substr(0, 4000);
  }

  fs::path folder_;
};

TEST_F(HostileWorlds, EachEndsInTimeAndMemoryWithALineForWhatItRefused) {
  std::vector<fs::path> worlds;

  // 60 million numbers in one list, gzipped: the list holds what its bound allows and the
  // rest is counted on one line, not one line per number.
  writeGzip(folder_ / "number_flood.wrl.gz",
            "#VRML V2.0 utf8\n"
            "# env: HALVORN_LIST_LIMIT=16M\n"
            "# status: 1\n"
            "# expect: \"error: Error at line 9 of '*': MFInt32 field 'coordIndex' of IndexedFaceSet holds no more "
            "than its first 4194299 values (HALVORN_LIST_LIMIT=16M bytes); the 55805701 values after them are left "
            "out\"\n"
            "# expect-console: \"errors: 1, warnings: 0\"\n"
            "# expect-snapshot: \"warning: IndexedFaceSet would make * vertices, more than the 4000000 one geometry "
            "may make (HALVORN_GEOMETRY_LIMIT); it is not drawn, in IndexedFaceSet at line 9 of '*'\"\n"
            "# expect-snapshot: \"errors: 1, warnings: 1\"\n"
            "# expect-snapshot: \"No snapshot written to *\"\n"
            "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] } coordIndex [\n",
            repeated("0 ", 1000000), 60, "] } }\n");
  worlds.push_back(folder_ / "number_flood.wrl.gz");

  // Two million strings past a list bound of a megabyte: one line again.
  worlds.push_back(made("string_flood",
                        "# env: HALVORN_LIST_LIMIT=1M\n"
                        "# status: 1\n"
                        "# expect: \"error: Error at line 8 of '*': MFString field 'string' of Text holds no more than "
                        "its first * values (HALVORN_LIST_LIMIT=1M bytes); the * values after them are left out\"\n"
                        "# expect: \"errors: 1, warnings: 0\"\n"
                        "# expect-snapshot: \"No snapshot written to *\"\n",
                        "Shape { geometry Text {\n  string [ " + repeated("\"s\" ", 2000000) + "] } }\n"));

  // 20,000 unknown NavigationInfo types, and 300,000 repeats of one route: a line each, with
  // their count.
  worlds.push_back(made("unknown_types",
                        "# expect: \"Unknown NavigationInfo type: 'X'  (ignoring...), and 19999 more unknown types, in "
                        "NavigationInfo at line 6 of '*'\"\n"
                        "# expect: \"warning: No recognized NavigationInfo types!  (Defaulting to [ WALK , ANY ]...)*\"\n"
                        "# expect: \"errors: 0, warnings: 1\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n",
                        "NavigationInfo { type [ " + repeated("\"X\" ", 20000) + "] }\n"));
  worlds.push_back(made("duplicate_routes",
                        "# expect: \"warning: Warning at line 8 of '*': Duplicate route: ROUTE T.time TO S.t, and 299999 "
                        "more duplicate routes in the file\"\n"
                        "# expect: \"errors: 0, warnings: 1\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n",
                        "DEF T TimeSensor { }\nDEF S Script { eventIn SFTime t url \"javascript: function t(v) { }\" }\n" +
                            repeated("ROUTE T.time TO S.t\n", 300001)));

  // A name of half a million characters, and an Inline's URL of 200,000: each message line
  // stays within 1,000 characters and still names its file and line.
  worlds.push_back(made("long_name",
                        "# status: 1\n"
                        "# expect: \"error: Error parsing 'AAAA*A...' at line 6 of '*': node not found\"\n"
                        "# expect: \"error: Unable to load the world '*'\"\n"
                        "# expect: \"errors: 2, warnings: 0\"\n",
                        "Group { children [ " + std::string(500000, 'A') + " { } ] }\n"));
  worlds.push_back(made("long_url",
                        "# expect: \"warning: *nowhere/xxxxxxxx*x...*\"\n"
                        "# expect: \"errors: 0, warnings: 1\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n",
                        "Inline { url \"nowhere/" + std::string(200000, 'x') + ".wrl\" }\n"));

  // 2,000 Scripts that do nothing, and eight Scripts each within its own heap: together
  // they pass what all of a world's scripts may hold.
  worlds.push_back(made("many_scripts",
                        "# env: HALVORN_SCRIPTS_MEMORY=128M\n"
                        "# status: 1\n"
                        "# expect: \"error: The scripts of the world would hold more than 128M bytes together "
                        "(HALVORN_SCRIPTS_MEMORY): Script '*** unnamed ***' and the scripts that ask for more after it "
                        "are stopped\"\n"
                        "# expect: \"errors: 1, warnings: 0\"\n"
                        "# expect-snapshot: \"No snapshot written to *\"\n",
                        repeated("Script { url \"javascript: function initialize() { }\" }\n", 2000)));
  worlds.push_back(made("big_heaps",
                        "# env: HALVORN_SCRIPTS_MEMORY=64M\n"
                        "# status: 1\n"
                        "# expect: \"error: The scripts of the world would hold more than 64M bytes together "
                        "(HALVORN_SCRIPTS_MEMORY): Script 'Heap*' and the scripts that ask for more after it are "
                        "stopped\"\n"
                        "# expect: \"errors: 1, warnings: 0\"\n"
                        "# expect-snapshot: \"No snapshot written to *\"\n",
                        [] {
                          std::string text;
                          for (int i = 0; i < 8; ++i)
                            text += "DEF Heap" + std::to_string(i) +
                                    " Script { url \"javascript: var keep = []; function initialize() { var s = 'x'; "
                                    "for (var i = 0; i < 24; ++i) { s = s + s; keep.push(s); } }\" }\n";
                          return text;
                        }()));

  check(worlds);
}

}  // namespace
