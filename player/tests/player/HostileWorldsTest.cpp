// Hostile worlds, run by the player command as a user runs them, each once to the console and
// once to a snapshot: list bombs, scripts that fill memory, floods of repeated lines.
// Each run takes under 30 s of processor time (and ends within twice that on a busy machine)
// and 500 MB, and its whole log is the few lines that say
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
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GoldenFrame.h"
#include "MeasuredRun.h"
#include "ScratchFolder.h"
#include "PngImage.h"
#include "WorldTags.h"
#include "ZuHttpFixture.h"

namespace {

namespace fs = std::filesystem;

// A sanitizer's player runs several times slower and holds its shadow memory and freed
// blocks besides its own: its bounds in time and memory grow as much.
#if defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 5;
constexpr long kMemoryGrowth = 4;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 3;
constexpr long kMemoryGrowth = 3;
#else
constexpr int kSlowdown = 1;
constexpr long kMemoryGrowth = 1;
#endif
// Processor time: the script engine's allocations under the thread checker cost about ten
// times their own (a world that builds strings took 14 s of processor time, and 150 s there).
#if defined(__SANITIZE_THREAD__)
constexpr double kMostSeconds = 30.0 * 2 * kSlowdown;
#else
constexpr double kMostSeconds = 30.0 * kSlowdown;
#endif
constexpr int kKillSeconds = 90 * kSlowdown * kSlowdown;
constexpr long kMostKB = 500L * 1024 * kMemoryGrowth;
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

// A world the player is given by URL (a local server's) rather than by path: its tags are
// read from the file the server serves.
struct ServedWorld {
  fs::path file;
  std::string url;
};

class HostileWorlds : public ::testing::Test {
protected:
  // A world made here: its tags, then its text.
  fs::path made(std::string const& name, std::string const& tags, std::string const& body) {
    return taggedWorld(folder_.path(), name, tags, body);
  }

  // Runs each world as a console run and as a snapshot, a few runs at once, and checks each.
  void check(std::vector<fs::path> const& worlds) {
    std::vector<ServedWorld> given;
    for (fs::path const& world : worlds) given.push_back({world, world.string()});
    check(given);
  }
  void check(std::vector<ServedWorld> const& worlds) {
    std::vector<WorldRun> runs;
    for (ServedWorld const& world : worlds)
      for (bool const snapshot : {false, true}) runs.push_back({world.file, snapshot});
    std::vector<MeasuredRun> results(runs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kRunsAtOnce; ++i) {
      workers.emplace_back([&] {
        for (size_t at = next++; at < runs.size(); at = next++) results[at] = start(runs[at], worlds[at / 2].url, at);
      });
    }
    for (std::thread& worker : workers) worker.join();
    for (size_t i = 0; i < runs.size(); ++i) judge(runs[i], results[i]);
  }

  MeasuredRun start(WorldRun const& run, std::string const& given, size_t index) {
    std::vector<std::string> const times = tagged(run.world, "time");
    std::vector<std::string> args = {"--time", times.empty() ? "0" : times[0]};
    if (run.snapshot)
      args.insert(args.end(), {"--size", "160x120", "--snapshot", (folder_ / (std::to_string(index) + ".png")).string()});
    args.push_back(given);
    std::vector<std::string> environment = tagged(run.world, "env");
    // A script call's wall clock and a step's processor time for all its calls grow with a
    // sanitizer's slowness, where the world sets none.
    for (char const* setting : {"HALVORN_SCRIPT_TIMEOUT=", "HALVORN_SCRIPTS_TIME="}) {
      bool const bound = std::any_of(environment.begin(), environment.end(),
                                     [&](std::string const& given) { return given.starts_with(setting); });
      if (kSlowdown > 1 && !bound) environment.push_back(setting + std::to_string(5 * kSlowdown));
    }
    return runMeasured(args, environment, (folder_ / (std::to_string(index) + ".log")).string(),
                       std::chrono::seconds(kKillSeconds));
  }

  static void judge(WorldRun const& run, MeasuredRun const& result) {
    SCOPED_TRACE(run.world.filename().string() + (run.snapshot ? ", snapshot" : ", console"));
    std::printf("%s, %s: %.1f s (processor %.1f s), peak %ld MB\n", run.world.filename().c_str(),
                run.snapshot ? "snapshot" : "console", result.seconds, result.cpuSeconds, result.peakKB / 1024);
    EXPECT_FALSE(result.killed) << "still running after " << kKillSeconds << " s\n" << result.log.substr(0, 4000);
    // The work a world makes is its processor time; a busy machine stretches the wall clock
    // (load 47: 35 s of wall for 13 s of processor), a sanitizer's far more. A run that waits
    // for nothing still shows on the wall clock, given twice the bound.
    EXPECT_LT(result.cpuSeconds, kMostSeconds) << result.log.substr(0, 4000);
    if (kSlowdown == 1) {
      EXPECT_LT(result.seconds, 2 * kMostSeconds) << result.log.substr(0, 4000);
    }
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

  // The snapshot of the world-th world of the last check: the second of its runs.
  PngImage snapshotOf(size_t world) {
    PngImage picture;
    std::string error;
    EXPECT_TRUE(PngImage::read((folder_ / (std::to_string(world * 2 + 1) + ".png")).string(), picture, error)) << error;
    return picture;
  }

  ScratchFolder folder_{"halvorn_hostile"};
};

TEST_F(HostileWorlds, EachEndsInTimeAndMemoryWithALineForWhatItRefused) {
  std::vector<fs::path> worlds;

  // 30 million numbers in one list, gzipped: the list holds what its bound allows and the
  // rest is counted on one line, not one line per number.
  writeGzip(folder_ / "number_flood.wrl.gz",
            "#VRML V2.0 utf8\n"
            "# env: HALVORN_LIST_LIMIT=16M\n"
            "# status: 1\n"
            "# expect: \"error: Error at line 9 of '*': MFInt32 field 'coordIndex' of IndexedFaceSet holds no more "
            "than its first 4194299 values (HALVORN_LIST_LIMIT=16M bytes); the 25805701 values after them are left "
            "out\"\n"
            "# expect-console: \"errors: 1, warnings: 0\"\n"
            "# expect-snapshot: \"warning: IndexedFaceSet would make * vertices, more than the 4000000 one geometry "
            "may make (HALVORN_GEOMETRY_LIMIT); it is not drawn, in IndexedFaceSet at line 9 of '*'\"\n"
            "# expect-snapshot: \"errors: 1, warnings: 1\"\n"
            "# expect-snapshot: \"No snapshot written to *\"\n"
            "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] } coordIndex [\n",
            repeated("0 ", 1000000), 30, "] } }\n");
  worlds.push_back(folder_ / "number_flood.wrl.gz");

  // 70 MB of text in a 70 KB gzip file, as the world's own file and as a script's source:
  // the text of a world's files is bounded as a whole, the world refused with it.
  writeGzip(folder_ / "text_flood.wrl.gz",
            "#VRML V2.0 utf8\n"
            "# status: 1\n"
            "# expect: \"error: The world's file '*text_flood.wrl.gz' holds more than 64M bytes (HALVORN_FILES_SIZE), the "
            "most the files of a world may hold together; the world is refused\"\n"
            "# expect: \"error: Unable to load the world '*text_flood.wrl.gz'\"\n"
            "# expect: \"errors: 2, warnings: 0\"\n"
            "WorldInfo { info \"",
            std::string(1 << 20, 'x'), 70, "\" }\n");
  worlds.push_back(folder_ / "text_flood.wrl.gz");
  writeGzip(folder_ / "source_flood.js.gz", "function initialize() { }\n// ", std::string(1 << 20, 'x'), 70, "\n");
  worlds.push_back(made("source_flood",
                        "# expect: \"warning: The files of the world come to more than 64M bytes (HALVORN_FILES_SIZE): "
                        "'*source_flood.js.gz' and the files after it are not read, in Script 'Big' at line * of "
                        "'*source_flood.wrl'\"\n"
                        "# expect: \"errors: 0, warnings: 1\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n",
                        "DEF Big Script { url \"source_flood.js.gz\" }\nShape { geometry Box { } }\n"));

  // 40,000 of each bindable kind: each one told to its stack, the Viewpoint menu and the
  // dashboard once, not after going over all the others.
  {
    std::string bindables;
    for (char const* kind : {"Viewpoint", "Fog", "NavigationInfo", "Background"})
      for (int i = 0; i < 40000; ++i) bindables += std::string(kind) + " { }\n";
    worlds.push_back(made("many_bindables",
                          "# expect: \"errors: 0, warnings: 0\"\n"
                          "# expect-snapshot: \"Snapshot written to *\"\n",
                          bindables + "Shape { geometry Box { } }\n"));
  }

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

  // 3,000 Scripts that do nothing, and eight Scripts each within its own heap: together
  // they pass what all of a world's scripts may hold.
  worlds.push_back(made("many_scripts",
                        "# status: 1\n"
                        "# expect: \"error: The scripts of the world would hold more than 96M bytes together "
                        "(HALVORN_SCRIPTS_MEMORY): Script '*** unnamed ***' and the scripts that ask for more after it "
                        "are stopped\"\n"
                        "# expect: \"errors: 1, warnings: 0\"\n"
                        "# expect-snapshot: \"No snapshot written to *\"\n",
                        repeated("Script { url \"javascript: function initialize() { }\" }\n", 3000)));
  worlds.push_back(made("big_heaps",
                        "# status: 1\n"
                        "# expect: \"error: The scripts of the world would hold more than 96M bytes together "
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

// Worlds whose files name each other, inline each other four times over, or are built by
// their own scripts again and again: each is bounded as a whole world, whatever file, PROTO
// or script made its nodes. Each file a world fetches is read once, from a local server as
// from a path.
TEST_F(HostileWorlds, WorldsMadeOfManyFilesAndScriptsAreBoundedAsAWhole) {
  std::string const box = "Shape { geometry Box { } }";
  // Two files whose PROTOs each instance the other's: the nesting bound holds across files.
  std::string const mutualTags =
      "# status: 1\n"
      "# expect: \"error: PROTO instances nested more than 1000 deep: an instance of 'A' is left empty, at line 3 of "
      "'*b.wrl#B'\"\n"
      "# expect: \"errors: 1, warnings: 0\"\n"
      "# expect-snapshot: \"No snapshot written to *: the world logged errors\"\n";
  for (fs::path const& folder : {folder_ / "mutual", folder_ / "site"}) {
    write(folder / "a.wrl", "#VRML V2.0 utf8\n" + mutualTags + "EXTERNPROTO B [ ] \"b.wrl#B\"\n" +
                                "PROTO A [ ] { Group { children [ " + box + " B { } ] } }\nA { }\n");
    write(folder / "b.wrl", "#VRML V2.0 utf8\nEXTERNPROTO A [ ] \"a.wrl#A\"\n"
                            "PROTO B [ ] { Group { children [ " + box + " A { } ] } }\nB { }\n");
  }
  std::vector<ServedWorld> worlds = {{folder_ / "mutual" / "a.wrl", (folder_ / "mutual" / "a.wrl").string()}};

  // The same through a data: URL that names the world's own file again.
  fs::path const viaData = folder_ / "via_data.wrl";
  write(viaData, "#VRML V2.0 utf8\n"
                 "# status: 1\n"
                 "# expect: \"error: PROTO instances nested more than 1000 deep: an instance of 'A' is left empty, at "
                 "line 2 of 'data:*'\"\n"
                 "# expect: \"errors: 1, warnings: 0\"\n"
                 "# expect-snapshot: \"No snapshot written to *: the world logged errors\"\n"
                 "EXTERNPROTO B [ ] \"data:model/vrml,#VRML V2.0 utf8\n"
                 "EXTERNPROTO A [ ] \\\"file://" + viaData.string() + "#A\\\" PROTO B [ ] { Group { children [ " + box +
                 " A { } ] } }\"\n"
                 "PROTO A [ ] { Group { children [ " + box + " B { } ] } }\nA { }\n");
  worlds.push_back({viaData, viaData.string()});

  // A file that inlines the next one four times, twelve levels deep: 16 million loads,
  // bounded by the count of files a world reads.
  for (int level = 0; level < 12; ++level) {
    std::string const next = "Inline { url \"fan" + std::to_string(level + 1) + ".wrl\" } ";
    write(folder_ / "fan" / ("fan" + std::to_string(level) + ".wrl"),
          "#VRML V2.0 utf8\n"
          "# expect: \"warning: The files the world reads besides its own come to more than 4000 files "
          "(HALVORN_FILES_LIMIT): 'fan*.wrl' and the files after it are not read, in Inline at line * of '*'\"\n"
          "# expect: \"errors: 0, warnings: 1\"\n"
          "# expect-snapshot: \"Snapshot written to *\"\n"
          "Group { children [ " + box + "\n" + repeated(next, 4) + "] }\n");
  }
  write(folder_ / "fan" / "fan12.wrl", "#VRML V2.0 utf8\n" + box + "\n");
  worlds.push_back({folder_ / "fan" / "fan0.wrl", (folder_ / "fan" / "fan0.wrl").string()});

  // Five million plain nodes in a 124 KB gzip file: every node counts, not only those of
  // PROTO instances.
  writeGzip(folder_ / "node_bomb.wrl.gz",
            "#VRML V2.0 utf8\n"
            "# status: 1\n"
            "# expect: \"error: Error parsing 'Transform' at line * of '*node_bomb.wrl.gz': the world would hold more "
            "than 256000 nodes (HALVORN_NODE_LIMIT); the file is refused\"\n"
            "# expect: \"error: Unable to load the world '*'\"\n"
            "# expect: \"errors: 2, warnings: 0\"\n"
            "Group { children [\n",
            "Transform { }\n", 5000000, "] }\n");
  worlds.push_back({folder_ / "node_bomb.wrl.gz", (folder_ / "node_bomb.wrl.gz").string()});

  // A Script that builds its own file twice a tick, each copy doing the same (the copies'
  // Scripts meet the bound of all scripts' heaps first, then the files meet theirs), and one
  // that builds a hundred copies of a string a tick.
  worlds.push_back({made("builds_itself",
                         "# time: 2\n"
                         "# status: 1\n"
                         "# expect: \"error: The scripts of the world would hold more than 96M bytes together "
                         "(HALVORN_SCRIPTS_MEMORY): Script 'S' and the scripts that ask for more after it are stopped\"\n"
                         "# expect: \"warning: The files the world reads besides its own come to more than 4000 files "
                         "(HALVORN_FILES_LIMIT): '*builds_itself.wrl' and the files after it are not read, in Script "
                         "'S' at line * of '*'\"\n"
                         "# expect: \"errors: 1, warnings: 1\"\n"
                         "# expect-snapshot: \"No snapshot written to *: the world logged errors\"\n",
                         "DEF G Group { }\nDEF T TimeSensor { loop TRUE cycleInterval 0.01 }\n"
                         "DEF S Script { eventIn SFTime tick field SFNode g USE G directOutput TRUE url \"javascript: "
                         "function tick(v) { for (var i = 0; i < 2; ++i) Browser.createVrmlFromURL(new "
                         "MFString('builds_itself.wrl'), g, 'addChildren'); }\" }\nROUTE T.time TO S.tick\n"),
                    ""});
  worlds.back().url = worlds.back().file.string();
  worlds.push_back({made("builds_strings",
                         "# time: 40\n"
                         "# status: 1\n"
                         "# expect: \"error: Error parsing 'Transform' at line 3: the world would hold more than 256000 "
                         "nodes (HALVORN_NODE_LIMIT); the file is refused, in Script 'S' at line * of '*builds_strings.wrl'\"\n"
                         "# expect: \"errors: 1, warnings: 0\"\n"
                         "# expect-snapshot: \"No snapshot written to *: the world logged errors\"\n",
                         "DEF G Group { }\nDEF T TimeSensor { loop TRUE cycleInterval 0.01 }\n"
                         "DEF S Script { eventIn SFTime tick field SFNode g USE G directOutput TRUE url \"javascript: "
                         "function tick(v) { for (var i = 0; i < 100; ++i) g.addChildren = Browser.createVrmlFromString("
                         "'Group { children [ " + repeated("Transform { } ", 10) + "] }'); }\" }\n"
                         "ROUTE T.time TO S.tick\n"),
                    ""});
  worlds.back().url = worlds.back().file.string();
  // A Script that builds the node bomb from its URL as it starts: its refusal names the
  // Script, as one of a string does.
  worlds.push_back({made("builds_bomb",
                         "# status: 1\n"
                         "# expect: \"error: Error parsing 'Transform' at line * of '*node_bomb.wrl.gz': the world would "
                         "hold more than 256000 nodes (HALVORN_NODE_LIMIT); the file is refused, in Script 'Bomb' at line "
                         "* of '*builds_bomb.wrl'\"\n"
                         "# expect: \"errors: 1, warnings: 0\"\n"
                         "# expect-snapshot: \"No snapshot written to *: the world logged errors\"\n",
                         "DEF G Group { }\n"
                         "DEF Bomb Script { field SFNode g USE G directOutput TRUE url \"javascript: function initialize() "
                         "{ Browser.createVrmlFromURL(new MFString('node_bomb.wrl.gz'), g, 'addChildren'); }\" }\n"),
                    ""});
  worlds.back().url = worlds.back().file.string();

  // The two files again from a server: each is asked for once a run.
  ZuHttpFixture server(ZU_PYTHON, ZU_HTTP_FIXTURE,
                       {"--root", (folder_ / "site").string(), "--log", (folder_ / "requests.log").string()});
  ASSERT_TRUE(server.running());
  worlds.push_back({folder_ / "site" / "a.wrl", server.http("/a.wrl")});

  // Twelve EXTERNPROTOs and twelve Inlines, each naming twelve URLs that never answer: they
  // share one wait, not one a URL.
  std::string dead = "# env: HALVORN_LOAD_WAIT=3\n"
                     "# expect: \"warning: Downloads still on their way after 3 s (HALVORN_LOAD_WAIT); the world goes "
                     "on without '*/never/P0_0.wrl#P', *\"\n"
                     "# expect: \"warning: Downloads still on their way after 3 s (HALVORN_LOAD_WAIT); the world goes "
                     "on without '*/never/inline0_0.wrl', *\"\n"
                     "# expect: \"errors: 0, warnings: 2\"\n"
                     "# expect-snapshot: \"Snapshot written to *\"\n";
  auto const deadList = [&](std::string const& name, std::string const& fragment) {
    std::string list = "[";
    for (int i = 0; i < 12; ++i) list += " \"" + server.http("/never/" + name + "_" + std::to_string(i) + ".wrl") + fragment + "\"";
    return list + " ]";
  };
  std::string deadBody = box + "\n";
  for (int i = 0; i < 12; ++i) {
    std::string const name = "P" + std::to_string(i);
    deadBody += "EXTERNPROTO " + name + " [ ] " + deadList(name, "#P") + "\n" + name + " { }\n";
    deadBody += "Inline { url " + deadList("inline" + std::to_string(i), "") + " }\n";
  }
  worlds.push_back({made("dead_urls", dead, deadBody), ""});
  worlds.back().url = worlds.back().file.string();

  check(worlds);
  std::ifstream in(folder_ / "requests.log");
  std::string const requests((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t asked = 0;
  for (std::string const& line : linesOf(requests)) asked += line.find("/b.wrl") != std::string::npos ? 1 : 0;
  EXPECT_EQ(asked, 2u) << requests;
}

// Worlds that cost while they run: shared nodes with 2^40 paths, a dozen Scripts that loop
// for ever, tens of thousands of routes into one eventIn. The drawing of the shared nodes is
// cut at its bound and still shows all that fits: the same picture as the part drawn whole.
TEST_F(HostileWorlds, RunningWorldsEndInTimeAndMemory) {
  std::vector<fs::path> worlds;

  // Forty levels, each a Transform that uses the one below twice. The first six place their
  // second copy beside the first, so that level 6 is a grid of 64 boxes; the 34 above it
  // only repeat it.
  std::string const box = "DEF L0 Shape { appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 0 0 } } "
                          "geometry Box { size 0.2 0.2 0.2 } }\n";
  std::string levels = "Viewpoint { position 1.2 1.2 6 }\n" + box;
  for (int k = 1; k <= 40; ++k) {
    std::string const below = "L" + std::to_string(k - 1);
    std::string const offset = k > 6 ? "0 0 0" : k <= 3 ? std::to_string(0.4 * (1 << (k - 1))) + " 0 0"
                                                        : "0 " + std::to_string(0.4 * (1 << (k - 4))) + " 0";
    levels += "DEF L" + std::to_string(k) + " Transform { children [ USE " + below + " Transform { translation " +
              offset + " children USE " + below + " } ] }\n";
    if (k == 6) {
      // The grid alone, drawn whole: what the cut drawing must show.
      worlds.push_back(made("def_use_fits",
                            "# expect: \"errors: 0, warnings: 0\"\n"
                            "# expect-snapshot: \"Snapshot written to *\"\n",
                            levels));
    }
  }
  worlds.push_back(made("def_use_paths",
                        "# expect-snapshot: \"warning: Nodes used in many places (DEF and USE) make more than 1000000 "
                        "group instances in one walk of the scene (HALVORN_INSTANCE_LIMIT): the instances past them are "
                        "not drawn, picked or collided with, in Transform* at line * of '*def_use_paths.wrl'\"\n"
                        "# expect-snapshot: \"errors: 0, warnings: 1\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n"
                        "# expect-console: \"errors: 0, warnings: 0\"\n",
                        levels));

  // Twelve Scripts that loop for ever when they start: the first is stopped when it has
  // spent what all scripts may take in the step, the others never start (they took 12
  // times a call's bound).
  {
    std::string text;
    for (int i = 1; i <= 12; ++i)
      text += "DEF Loop" + std::to_string(i) + " Script { url \"javascript: function initialize() { for (;;) {} }\" }\n";
    worlds.push_back(made("looping_scripts",
                          "# env: HALVORN_SCRIPT_TIMEOUT=20\n"
                          "# env: HALVORN_SCRIPTS_TIME=1\n"
                          "# status: 1\n"
                          "# expect: \"error: Script 'Loop1' ran past the 1 s of processor time all scripts may take in "
                          "one step of world time (HALVORN_SCRIPTS_TIME) at line * of '*' and was stopped\"\n"
                          "# expect: \"warning: The scripts ran for 1 s of processor time together in one step of world "
                          "time (HALVORN_SCRIPTS_TIME): Script 'Loop2' and the script calls after it in the step are "
                          "skipped (a script not started yet never starts)\"\n"
                          "# expect: \"errors: 1, warnings: 1\"\n"
                          "# expect-snapshot: \"No snapshot written to *\"\n",
                          text));
  }

  // 30,000 TimeSensors routed into one Script eventIn: each event costs what one route
  // costs (each cost what all the routes into the field cost: 10,000 took 19 s a second of
  // world time, and these would take minutes for their first step).
  {
    std::string text = "DEF S Script { eventIn SFTime t field SFInt32 n 0 url \"javascript: function t(v) { ++n; } "
                       "function shutdown() { print('events ' + n); }\" }\n";
    for (int i = 0; i < 30000; ++i) {
      std::string const n = std::to_string(i);
      text += "DEF T" + n + " TimeSensor { loop TRUE }\nROUTE T" + n + ".time TO S.t\n";
    }
    worlds.push_back(made("fan_in",
                          "# expect: \"Script 'S': events 30000\"\n"
                          "# expect: \"errors: 0, warnings: 0\"\n"
                          "# expect-snapshot: \"Snapshot written to *\"\n",
                          text));
  }

  check(worlds);

  PngImage const fits = snapshotOf(0);
  PngImage const cut = snapshotOf(1);
  ASSERT_EQ(fits.pixels.size(), 160u * 120u);
  size_t red = 0;
  for (uint32_t pixel : fits.pixels) red += ((pixel >> 16) & 0xff) > 200 && (pixel & 0xffff) == 0 ? 1 : 0;
  EXPECT_GT(red, 64u * 20u) << "the grid's 64 boxes";
  EXPECT_TRUE(cut.pixels == fits.pixels) << "the cut drawing shows what fits its bound";
}

// Worlds that would draw more than a world may hold, from small files: forty meshes each
// within one node's bound, an Extrusion of a million points from a few kilobytes used a
// hundred times, a hundred images that each make a texture. Each draws what fits and says
// on one line what it left out. A world that reshapes its meshes at every step holds only
// what it shows, and is never refused however long it runs.
TEST_F(HostileWorlds, WorldsThatWouldDrawMoreThanTheyMayHoldDrawWhatFits) {
  auto const ring = [](int points) {
    std::string text;
    for (int i = 0; i < points; ++i) {
      double const a = 2 * M_PI * i / (points - 1);
      text += std::to_string(std::cos(a)).substr(0, 5) + " " + std::to_string(std::sin(a)).substr(0, 5) + " ";
    }
    return text;
  };
  auto const column = [](int points, double height) {
    std::string text;
    for (int i = 0; i < points; ++i) text += "0 " + std::to_string(height * i / points).substr(0, 6) + " 0 ";
    return text;
  };
  std::vector<fs::path> worlds;

  // 998,784 corners each, under a node's 1M: the world's 4M hold four (forty take 1.5 GB).
  std::string meshes = "PROTO Tube [] { Extrusion { beginCap FALSE endCap FALSE crossSection [ " + ring(409) +
                       "] spine [ " + column(409, 1) + "] } }\n";
  for (int i = 0; i < 40; ++i)
    meshes += "Transform { translation " + std::to_string(i % 8 * 2 - 8) + " " + std::to_string(i / 8 * 2 - 4) +
              " -8 children Shape { appearance Appearance { material Material { } } geometry Tube { } } }\n";
  worlds.push_back(made("meshes_near_the_bound",
                        "# env: HALVORN_GEOMETRY_LIMIT=1M\n"
                        "# expect: \"warning: The world's geometry comes to more than 4000000 vertices "
                        "(HALVORN_GEOMETRIES_LIMIT), the most all its geometry nodes may make together: 36 geometry "
                        "nodes are not drawn; the first: Extrusion of 998784 vertices, in Extrusion at line * of "
                        "'*meshes_near_the_bound.wrl'\"\n"
                        "# expect: \"errors: 0, warnings: 1\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n",
                        meshes));

  // A million points are six million corners once cut into triangles, past one node's bound
  // (as points they passed, and took 230 MB).
  std::string bomb = "DEF X Shape { appearance Appearance { material Material { } } geometry Extrusion { "
                     "crossSection [ " + ring(1000) + "] spine [ " + column(1000, 1) + "] } }\n";
  for (int i = 0; i < 100; ++i) bomb += "Transform { translation " + std::to_string(i) + " 0 -5 children USE X }\n";
  worlds.push_back(made("extrusion_bomb",
                        "# expect: \"warning: Extrusion would make 5994006 vertices, more than the 4000000 one "
                        "geometry may make (HALVORN_GEOMETRY_LIMIT); it is not drawn, in Extrusion at line * of "
                        "'*extrusion_bomb.wrl'\"\n"
                        "# expect: \"errors: 0, warnings: 1\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n",
                        bomb));

  // Two thousand nodes each past one node's bound, from a few kilobytes: the first is named,
  // the others counted on one line, not a line each.
  std::string over = "PROTO Over [] { Shape { geometry Extrusion { crossSection [ " + ring(1000) + "] spine [ " +
                     column(1000, 1) + "] } } }\n";
  for (int i = 0; i < 2000; ++i) over += "Over { }\n";
  worlds.push_back(made("many_over_the_bound",
                        "# expect: \"warning: Extrusion would make 5994006 vertices, more than the 4000000 one "
                        "geometry may make (HALVORN_GEOMETRY_LIMIT); it is not drawn, in Extrusion at line * of "
                        "'*many_over_the_bound.wrl'\"\n"
                        "# expect: \"warning: 1999 more geometry nodes would each make more vertices than the 4000000 "
                        "one geometry may make (HALVORN_GEOMETRY_LIMIT); they are not drawn\"\n"
                        "# expect: \"errors: 0, warnings: 2\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n",
                        over));

  // A hundred files of one 1024 x 1024 image, each its own texture of 4 MB: 64 MB hold
  // sixteen. A console run draws none, so makes none.
  PngImage image;
  image.width = image.height = 1024;
  image.pixels.resize(size_t{1024} * 1024);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  std::string error;
  fs::create_directories(folder_ / "images");
  ASSERT_TRUE(image.write((folder_ / "images" / "0.png").string(), error)) << error;
  std::string textures = "Viewpoint { position 0 0 40 }\n";
  for (int i = 0; i < 100; ++i) {
    std::string const name = "images/" + std::to_string(i) + ".png";
    if (i > 0) fs::copy_file(folder_ / "images" / "0.png", folder_ / name);
    textures += "Transform { translation " + std::to_string(i % 10 * 3 - 15) + " " + std::to_string(i / 10 * 3 - 15) +
                " 0 children Shape { appearance Appearance { texture ImageTexture { url \"" + name +
                "\" } } geometry Box { } } }\n";
  }
  worlds.push_back(made("many_textures",
                        "# expect-snapshot: \"warning: The world's textures come to more than 64M bytes "
                        "(HALVORN_TEXTURES_SIZE), the most all its textures may hold together at four bytes a texel: * "
                        "textures are not made; the first: a texture of 1024 x 1024 texels, in ImageTexture at line * of "
                        "'*many_textures.wrl'\"\n"
                        "# expect-snapshot: \"errors: 0, warnings: 1\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n"
                        "# expect-console: \"errors: 0, warnings: 0\"\n",
                        textures));

  // At every step (a VisibilitySensor boxes the world each step) an interpolator gives an
  // Extrusion of 114,006 corners a new spine, and a Script another: 120 steps would hold 27
  // million corners if a rebuild did not give back what the build before it held.
  std::string const spine = column(1000, 1);
  std::string const bent = "0.1" + spine.substr(1);
  worlds.push_back(made("reshaped_for_ever",
                        "# time: 10\n"
                        "# expect: \"errors: 0, warnings: 0\"\n"
                        "# expect-snapshot: \"Snapshot written to *\"\n",
                        "VisibilitySensor { size 1000 1000 1000 }\n"
                        "DEF T TimeSensor { loop TRUE cycleInterval 1 }\n"
                        "DEF C CoordinateInterpolator { key [ 0 1 ] keyValue [ " + bent + spine + "] }\n"
                        "Transform { translation -1 0 -3 children Shape { appearance Appearance { material Material { "
                        "diffuseColor 0 0 0 emissiveColor 1 0 0 } } geometry DEF X Extrusion { crossSection [ " +
                            ring(20) + "] spine [ " + spine + "] } } }\n"
                        "ROUTE T.fraction_changed TO C.set_fraction\nROUTE C.value_changed TO X.set_spine\n"
                        "Transform { translation 1 0 -3 children Shape { appearance Appearance { material Material { "
                        "diffuseColor 0 0 0 emissiveColor 0 1 0 } } geometry DEF Y Extrusion { crossSection [ " +
                            ring(20) + "] spine [ " + spine + "] } } }\n"
                        "DEF S Script { directOutput TRUE eventIn SFTime tick field SFNode y USE Y url \"javascript:\n"
                        "function tick(t) { var s = new MFVec3f(); for (var i = 0; i < 1000; ++i) "
                        "s[i] = new SFVec3f(0.1 * Math.sin(t + i / 100), i / 1000, 0); y.set_spine = s; }\" }\n"
                        "ROUTE T.time TO S.tick\n"));

  check(worlds);

  // The last world shows both its meshes.
  PngImage const shown = snapshotOf(worlds.size() - 1);
  EXPECT_TRUE(std::any_of(shown.pixels.begin(), shown.pixels.end(), [](uint32_t px) { return (px & 0xFFFFFF) == 0xFF0000; }))
      << "the reshaped mesh";
  EXPECT_TRUE(std::any_of(shown.pixels.begin(), shown.pixels.end(), [](uint32_t px) { return (px & 0xFFFFFF) == 0x00FF00; }))
      << "the mesh the Script reshapes";
}

// Worlds animated by TimeSensors through interpolators alone, run late: the steps that only
// overwrite the values the step before sent are left out, so that a day of a thousand
// timers' world time ends in time, and the picture is the one taking every step draws.
std::string const kExamine = "NavigationInfo { type \"EXAMINE\" }\nViewpoint { position 0 0 10 }\n";
// A viewer that walks, as where no NavigationInfo says otherwise: it falls onto the floor
// under it, and then gravity and collision look at what lies around it at every step.
std::string const kWalking =
    "Viewpoint { position 0 0 10 }\nTransform { translation 0 -3 8 children Shape { geometry Box { size 4 0.2 6 } } }\n";

// A box, a bar and a ball moved, turned and painted by three timers; `extra` is added.
std::string animatedWorld(std::string const& extra, std::string const& viewer = kExamine) {
  return viewer +
         "DEF Mover Transform { translation -3 1.5 0 children Shape { appearance Appearance { material Material { "
         "diffuseColor 1 0 0 } } geometry Box { size 1 1 1 } } }\n"
         "DEF Turner Transform { translation 0 -1.5 0 children Shape { appearance Appearance { material Material { "
         "diffuseColor 0 1 0 } } geometry Box { size 3 0.4 0.4 } } }\n"
         "Transform { translation 2.5 1.5 0 children Shape { appearance Appearance { material DEF Paint Material { "
         "diffuseColor 0 0 1 } } geometry Sphere { radius 1 } } }\n"
         "DEF MoveClock TimeSensor { loop TRUE cycleInterval 2.5 }\n"
         "DEF TurnClock TimeSensor { loop TRUE cycleInterval 4 }\n"
         "DEF PaintClock TimeSensor { loop TRUE cycleInterval 3 }\n"
         "DEF Move PositionInterpolator { key [ 0 0.5 1 ] keyValue [ -3 1.5 0, 0 2.5 0, -3 1.5 0 ] }\n"
         "DEF Turn OrientationInterpolator { key [ 0 0.5 1 ] keyValue [ 0 0 1 0, 0 0 1 3.14159, 0 0 1 6.28318 ] }\n"
         "DEF PaintIt ColorInterpolator { key [ 0 0.5 1 ] keyValue [ 0 0 1, 1 1 0, 0 0 1 ] }\n"
         "ROUTE MoveClock.fraction_changed TO Move.set_fraction\nROUTE Move.value_changed TO Mover.set_translation\n"
         "ROUTE TurnClock.fraction_changed TO Turn.set_fraction\nROUTE Turn.value_changed TO Turner.set_rotation\n"
         "ROUTE PaintClock.fraction_changed TO PaintIt.set_fraction\n"
         "ROUTE PaintIt.value_changed TO Paint.set_diffuseColor\n" +
         extra;
}

// A grid of `count` boxes, each bobbing on a timer of its own.
std::string bobbingBoxes(int count) {
  std::string text = "DEF B Shape { appearance Appearance { material Material { diffuseColor 1 1 1 } } geometry Box { "
                     "size 0.1 0.1 0.1 } }\n";
  for (int i = 0; i < count; ++i) {
    std::string const n = std::to_string(i);
    std::string const x = std::to_string(-4.0 + 0.2 * (i % 40));
    std::string const y = std::to_string(-3.0 + 0.25 * (i / 40));
    text += "DEF T" + n + " Transform { translation " + x + " " + y + " 0 children USE B }\n";
    text += "DEF C" + n + " TimeSensor { loop TRUE cycleInterval " + std::to_string(1 + i % 7) + " }\n";
    text += "DEF P" + n + " PositionInterpolator { key [ 0 0.5 1 ] keyValue [ " + x + " " + y + " 0, " + x + " " + y +
            " 0.5, " + x + " " + y + " 0 ] }\n";
    text += "ROUTE C" + n + ".fraction_changed TO P" + n + ".set_fraction\nROUTE P" + n + ".value_changed TO T" + n +
            ".set_translation\n";
  }
  return text;
}

std::string const kClean = "# expect: \"errors: 0, warnings: 0\"\n# expect-snapshot: \"Snapshot written to *\"\n";

TEST_F(HostileWorlds, ADayOfAThousandTimersEndsInTime) {
  check({made("thousand_timers", "# time: 86400\n" + kClean, kExamine + bobbingBoxes(1000)),
         made("thousand_timers_walked", "# time: 86400\n" + kClean, kWalking + bobbingBoxes(1000))});
  for (size_t world : {0, 1}) EXPECT_GT(GoldenFrame::drawnPixels(snapshotOf(world)), 500u) << "the boxes";
}

// The same world late with its steps left out, late with every step taken (an idle Script
// keeps them all), and early at the same phase of every timer (3600 s apart, a multiple of
// each cycle): the first two are the same picture, the third the same but at a few edge
// pixels. So for a viewer that flies and one that walks, 1200 s after the early picture,
// and for walking viewers that something moving meets, which keep every step.
TEST_F(HostileWorlds, StepsLeftOutGiveThePictureOfEveryStep) {
  std::string const idle = "Script { url \"javascript: function initialize() { }\" }\n";
  // A viewer that flies collides with the world at every step it moves.
  std::string const flying = "NavigationInfo { type \"FLY\" }\nViewpoint { position 0 0 10 }\n";
  // A walking viewer over no floor but a slab that crosses under it every 10 s: the viewer
  // falls onto the slab as it passes, hangs where the slab leaves it, and is lifted by its
  // edge when it comes again. Its steps depend on the slab's: every one is taken.
  std::string const crossing =
      "DEF Slab Transform { translation -10 -3 10 children Shape { appearance Appearance { material Material { "
      "diffuseColor 1 1 0 } } geometry Box { size 2 0.2 2 } } }\n"
      "DEF SlabClock TimeSensor { loop TRUE cycleInterval 10 }\n"
      "DEF SlabWay PositionInterpolator { key [ 0 1 ] keyValue [ -10 -3 10, 10 -3 10 ] }\n"
      "ROUTE SlabClock.fraction_changed TO SlabWay.set_fraction\nROUTE SlabWay.value_changed TO Slab.set_translation\n";
  std::string const overNothing = "Viewpoint { position 0 0 10 }\n";
  // A bar turning about a centre 6 m off sweeps through the walking viewer's legs; a viewer
  // standing on a floor under a turned and scaled group, away from what moves.
  std::string const swept =
      "DEF Arm Transform { translation 0 -2.5 4 children Transform { translation 3 0 0 children Shape { geometry "
      "Box { size 12 0.3 0.3 } } } }\n"
      "DEF ArmClock TimeSensor { loop TRUE cycleInterval 7 }\n"
      "DEF ArmTurn OrientationInterpolator { key [ 0 0.5 1 ] keyValue [ 0 1 0 0, 0 1 0 3.14, 0 1 0 6.28 ] }\n"
      "ROUTE ArmClock.fraction_changed TO ArmTurn.set_fraction\nROUTE ArmTurn.value_changed TO Arm.set_rotation\n";
  std::string const turnedGroup =
      "Transform { rotation 0 1 0 0.7 scale 2 2 2 children [ Viewpoint { position 0 0 5 } Transform { translation 0 "
      "-1.5 4 children Shape { geometry Box { size 2 0.1 3 } } } ] }\n";
  check({made("late_left_out", "# time: 3607.5\n" + kClean, animatedWorld("")),
         made("late_every_step", "# time: 3607.5\n" + kClean, animatedWorld(idle)),
         made("early", "# time: 7.5\n" + kClean, animatedWorld("")),
         made("flying_left_out", "# time: 1207.5\n" + kClean, animatedWorld("", flying)),
         made("flying_every_step", "# time: 1207.5\n" + kClean, animatedWorld(idle, flying)),
         made("walking_left_out", "# time: 1207.5\n" + kClean, animatedWorld("", kWalking)),
         made("walking_every_step", "# time: 1207.5\n" + kClean, animatedWorld(idle, kWalking)),
         made("crossed_left_out", "# time: 1207.5\n" + kClean, animatedWorld(crossing, overNothing)),
         made("crossed_every_step", "# time: 1207.5\n" + kClean, animatedWorld(idle + crossing, overNothing)),
         made("unmoved_walker", "# time: 1207.5\n" + kClean, animatedWorld("", overNothing)),
         made("swept_left_out", "# time: 1207.3\n" + kClean, animatedWorld(swept, kWalking)),
         made("swept_every_step", "# time: 1207.3\n" + kClean, animatedWorld(idle + swept, kWalking)),
         made("turned_left_out", "# time: 1207.5\n" + kClean, animatedWorld("", turnedGroup)),
         made("turned_every_step", "# time: 1207.5\n" + kClean, animatedWorld(idle, turnedGroup))});
  PngImage const leftOut = snapshotOf(0);
  PngImage const everyStep = snapshotOf(1);
  PngImage const early = snapshotOf(2);
  ASSERT_EQ(leftOut.pixels.size(), 160u * 120u);
  EXPECT_TRUE(leftOut.pixels == everyStep.pixels) << "leaving steps out changes the picture";
  PngImage const flyingLeftOut = snapshotOf(3);
  EXPECT_TRUE(flyingLeftOut.pixels == snapshotOf(4).pixels) << "leaving steps out changes the flying viewer's picture";
  PngImage const walkingLeftOut = snapshotOf(5);
  EXPECT_TRUE(walkingLeftOut.pixels == snapshotOf(6).pixels) << "leaving steps out changes the walking viewer's picture";
  PngImage const crossed = snapshotOf(7);
  EXPECT_TRUE(crossed.pixels == snapshotOf(8).pixels) << "the slab under the walking viewer lost a step";
  EXPECT_TRUE(snapshotOf(10).pixels == snapshotOf(11).pixels) << "the bar sweeping the walking viewer lost a step";
  EXPECT_TRUE(snapshotOf(12).pixels == snapshotOf(13).pixels) << "leaving steps out moves the viewer in a turned group";
  // Having fallen, the walking viewers see the world from lower down than one that never
  // met ground.
  PngImage const unmoved = snapshotOf(9);
  for (PngImage const* fallen : {&walkingLeftOut, &crossed}) {
    int largest = 0;
    EXPECT_GT(GoldenFrame::differences(unmoved, *fallen, largest, nullptr), 100u) << "the viewer did not fall";
  }
  // The late runs' tens of thousands of 1/12 s steps, added to the clock one by one, come to
  // a few milliseconds off the early run's phase: a few dozen pixels of the shapes' edges,
  // where another phase moves a shape or paints the ball anew.
  size_t const drawn = GoldenFrame::drawnPixels(early);
  EXPECT_GT(drawn, 1000u) << "the box, the bar and the ball";
  for (PngImage const* late : {&leftOut, &flyingLeftOut}) {
    int largest = 0;
    EXPECT_LT(GoldenFrame::differences(early, *late, largest, nullptr), drawn / 10) << "largest " << largest;
  }
}

// Worlds whose steps are heard besides their values keep every step, late too: a Script
// that counts the cycles and fractions of a timer (beside quiet timers), a timer started
// again and again by another through a route, and one started as a ProximitySensor carried
// by a timer meets the viewer.
TEST_F(HostileWorlds, WorldsThatHearTheirStepsTakeEveryStepLate) {
  std::string const counting =
      "DEF Count TimeSensor { loop TRUE cycleInterval 1 }\n"
      "DEF S Script { eventIn SFTime cycle eventIn SFFloat fraction field SFInt32 cycles 0 field SFInt32 fractions 0 "
      "url \"javascript: function cycle(v) { ++cycles; } function fraction(v) { ++fractions; } "
      "function shutdown() { print('cycles ' + cycles + ', fractions ' + fractions); }\" }\n"
      "ROUTE Count.cycleTime TO S.cycle\nROUTE Count.fraction_changed TO S.fraction\n";
  // Started at every 100 s of the clock, a 50 s run moves the box from left to right: 30 s
  // after the start at 3600 s it is 0.6 of the way, at x = 0.6.
  std::string const restarted =
      "DEF Slide Transform { translation -3 0 0 children Shape { appearance Appearance { material Material { "
      "diffuseColor 1 0 0 } } geometry Box { size 1 1 1 } } }\n"
      "DEF Every TimeSensor { loop TRUE cycleInterval 100 }\n"
      "DEF Run TimeSensor { cycleInterval 50 }\n"
      "DEF Way PositionInterpolator { key [ 0 1 ] keyValue [ -3 0 0, 3 0 0 ] }\n"
      "ROUTE Every.cycleTime TO Run.startTime\nROUTE Run.fraction_changed TO Way.set_fraction\n"
      "ROUTE Way.value_changed TO Slide.set_translation\n";
  std::string const placed =
      "Transform { translation 0.6 0 0 children Shape { appearance Appearance { material Material { diffuseColor 1 0 0 "
      "} } geometry Box { size 1 1 1 } } }\n";
  // A ProximitySensor carried across the viewer every 10 s starts the box's 5 s run as the
  // viewer enters it, 4 s into each cycle: 3 s later the box is past the middle.
  std::string const entered =
      "DEF Gate Transform { translation -5 0 10 children DEF Near ProximitySensor { size 2 2 2 } }\n"
      "DEF GateClock TimeSensor { loop TRUE cycleInterval 10 }\n"
      "DEF GateWay PositionInterpolator { key [ 0 1 ] keyValue [ -5 0 10, 5 0 10 ] }\n"
      "ROUTE GateClock.fraction_changed TO GateWay.set_fraction\nROUTE GateWay.value_changed TO Gate.set_translation\n"
      "DEF Slide Transform { translation -3 0 0 children Shape { appearance Appearance { material Material { "
      "diffuseColor 1 0 0 } } geometry Box { size 1 1 1 } } }\n"
      "DEF Run TimeSensor { cycleInterval 5 }\n"
      "DEF Way PositionInterpolator { key [ 0 1 ] keyValue [ -3 0 0, 3 0 0 ] }\n"
      "ROUTE Near.enterTime TO Run.startTime\nROUTE Run.fraction_changed TO Way.set_fraction\n"
      "ROUTE Way.value_changed TO Slide.set_translation\n";
  check({made("counting_script",
              "# time: 3600.5\n# expect: \"Script 'S': cycles 3601, fractions 43207\"\n" + kClean,
              kExamine + counting + bobbingBoxes(20)),
         made("restarted_timer", "# time: 3630\n" + kClean, kExamine + restarted),
         made("placed_box", kClean, kExamine + placed),
         made("entered_sensor", "# time: 3607\n" + kClean, kExamine + entered)});
  PngImage const restartedPicture = snapshotOf(1);
  PngImage const placedPicture = snapshotOf(2);
  EXPECT_TRUE(GoldenFrame::alike(placedPicture, restartedPicture)) << "the box 0.6 of its way";
  // The red box's columns: between the middle (80) and three quarters of the way (100),
  // not at either end of its way (20 to 35, 125 to 140).
  PngImage const enteredPicture = snapshotOf(3);
  ASSERT_EQ(enteredPicture.pixels.size(), 160u * 120u);
  uint32_t left = 160;
  uint32_t right = 0;
  size_t red = 0;
  for (size_t i = 0; i < enteredPicture.pixels.size(); ++i) {
    if (((enteredPicture.pixels[i] >> 16) & 0xff) < 100) continue;
    auto const x = static_cast<uint32_t>(i % 160);
    left = std::min(left, x);
    right = std::max(right, x);
    ++red;
  }
  EXPECT_GT(red, 150u);
  EXPECT_GE(left, 80u);
  EXPECT_LE(right, 100u);
}

}  // namespace
