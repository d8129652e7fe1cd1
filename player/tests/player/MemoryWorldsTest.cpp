// Big worlds within the player's limits, run by the player command as a user runs them, with
// the peak memory of the run (the command's, through wait4) held to a bound: an 8192 x 8192
// texture, forty textures and a sky naming one image file, a 2000 x 2000 ElevationGrid, a
// PointSet of ten million points, a sky of a million colours, a string of 300 MB and a
// one-line download stopped at the download limit. The worlds are made here, in a folder of
// the test's own. Under the sanitizers, whose memory and time are their own, the runs are
// checked for what they log and show but not held to the bounds, and the largest are left
// out under ThreadSanitizer.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HalvornRun.h"
#include "PngImage.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif

constexpr long kMB = 1024;  // ru_maxrss counts kilobytes

// One run of the command: its status, log, peak resident memory and processor time (user
// and system, which a busy machine does not stretch as it stretches the wall clock).
struct MeasuredRun {
  int status = -1;
  std::string log;
  long peakKB = 0;
  double cpuSeconds = 0;
};

// Starts the command (under `timeout`, so that a stalled run ends) with its log in logFile.
pid_t start(std::vector<std::string> const& args, std::vector<std::string> const& environment,
            std::string const& logFile) {
  std::vector<std::string> argv = {"timeout", "300", HALVORN_COMMAND};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t const pid = fork();
  if (pid != 0) return pid;
  for (std::string const& setting : environment) putenv(const_cast<char*>(setting.c_str()));
  std::FILE* log = std::fopen(logFile.c_str(), "w");
  std::FILE* null = std::fopen("/dev/null", "w");
  if (log == nullptr || null == nullptr) _exit(127);
  dup2(fileno(log), 2);
  dup2(fileno(null), 1);
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  execvp("timeout", pointers.data());
  _exit(127);
}

// Waits for a run started by start; the peak counts the command, which `timeout` waited for.
MeasuredRun finish(pid_t pid, std::string const& logFile) {
  MeasuredRun run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKB = usage.ru_maxrss;
    auto const seconds = [](timeval const& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  std::ifstream in(logFile);
  run.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// Bytes written a row at a time with zlib, so that a picture of 256 MB is never held.
class PngWriter {
public:
  PngWriter(std::string const& path, uint32_t width, uint32_t height) : out_(path, std::ios::binary) {
    out_.write("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13] = {};
    put32(header, width);
    put32(header + 4, height);
    header[8] = 8;  // bits per sample
    header[9] = 6;  // RGBA
    chunk("IHDR", header, sizeof header);
    deflateInit(&z_, 6);
  }
  // One row: a filter byte, then the samples.
  void row(std::vector<unsigned char> const& bytes) { compress(bytes.data(), bytes.size(), Z_NO_FLUSH); }
  void close() {
    compress(nullptr, 0, Z_FINISH);
    deflateEnd(&z_);
    chunk("IDAT", data_.data(), data_.size());
    chunk("IEND", nullptr, 0);
  }

private:
  static void put32(unsigned char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
  }
  void compress(unsigned char const* bytes, size_t size, int flush) {
    z_.next_in = const_cast<unsigned char*>(bytes);
    z_.avail_in = static_cast<uInt>(size);
    unsigned char buffer[1 << 16];
    do {
      z_.next_out = buffer;
      z_.avail_out = sizeof buffer;
      deflate(&z_, flush);
      data_.insert(data_.end(), buffer, buffer + (sizeof buffer - z_.avail_out));
    } while (z_.avail_out == 0 || (flush == Z_FINISH && z_.avail_in != 0));
  }
  void chunk(char const* type, unsigned char const* bytes, size_t size) {
    unsigned char length[4];
    put32(length, static_cast<uint32_t>(size));
    out_.write(reinterpret_cast<char const*>(length), 4);
    out_.write(type, 4);
    if (size > 0) out_.write(reinterpret_cast<char const*>(bytes), static_cast<std::streamsize>(size));
    uLong crc = crc32(0, reinterpret_cast<Bytef const*>(type), 4);
    if (size > 0) crc = crc32(crc, bytes, static_cast<uInt>(size));
    unsigned char sum[4];
    put32(sum, static_cast<uint32_t>(crc));
    out_.write(reinterpret_cast<char const*>(sum), 4);
  }

  std::ofstream out_;
  z_stream z_{};
  std::vector<unsigned char> data_;
};

bool shows(PngImage const& picture, uint32_t colour) {
  return std::any_of(picture.pixels.begin(), picture.pixels.end(),
                     [&](uint32_t p) { return (p & 0xFFFFFFu) == colour; });
}

size_t linesStartingWith(std::string const& log, std::string const& start) {
  size_t count = 0;
  for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + start.size()))
    if (at == 0 || log[at - 1] == '\n') ++count;
  return count;
}

class MemoryWorlds : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_memory_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    config_ = "HALVORN_CONFIG=" + (folder_ / "config").string();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // A world's file: the header, then the body that write puts there.
  template <class Write>
  fs::path world(std::string const& name, Write write) {
    fs::path const path = folder_ / (name + ".wrl");
    std::ofstream out(path, std::ios::binary);
    out << "#VRML V2.0 utf8\n";
    write(out);
    return path;
  }

  // The snapshot (or, without shot, the console run) of each world, all started at once.
  struct Run {
    Run(fs::path w, bool s = true, std::vector<std::string> e = {})
        : world(std::move(w)), snapshot(s), environment(std::move(e)) {}
    fs::path world;
    bool snapshot;
    std::vector<std::string> environment;
  };
  std::vector<MeasuredRun> runTogether(std::vector<Run> const& runs) {
    std::vector<pid_t> pids;
    std::vector<std::string> logs;
    for (size_t i = 0; i < runs.size(); ++i) {
      std::vector<std::string> args = {runs[i].world.string()};
      if (runs[i].snapshot) args.insert(args.begin(), {"--size", "320x240", "--snapshot", shot(runs[i].world)});
      std::vector<std::string> environment = runs[i].environment;
      environment.push_back(config_);
      logs.push_back((folder_ / ("run" + std::to_string(i) + ".log")).string());
      pids.push_back(start(args, environment, logs.back()));
    }
    std::vector<MeasuredRun> results;
    for (size_t i = 0; i < pids.size(); ++i) {
      results.push_back(finish(pids[i], logs[i]));
      std::printf("%s: peak %ld MB, %.1f processor seconds\n", runs[i].world.filename().c_str(),
                  results.back().peakKB / kMB, results.back().cpuSeconds);
    }
    return results;
  }
  std::string shot(fs::path const& world) const { return (folder_ / (world.stem().string() + ".png")).string(); }
  PngImage picture(fs::path const& world) const {
    PngImage image;
    std::string error;
    EXPECT_TRUE(PngImage::read(shot(world), image, error)) << error;
    return image;
  }

  fs::path folder_;
  std::string config_;
};

// 8192 x 8192 pixels in four quadrants (red, blue above; green, white below), 280 KB as a
// file: the texture is read at the size the back-end keeps, never held whole.
void writeQuadrants(fs::path const& path) {
  uint32_t const side = 8192;
  PngWriter png(path.string(), side, side);
  std::vector<unsigned char> row(1 + size_t(side) * 4);
  auto paint = [&](uint32_t left, uint32_t right) {
    row[0] = 0;
    for (uint32_t x = 0; x < side; ++x) {
      uint32_t const c = x < side / 2 ? left : right;
      unsigned char* px = &row[1 + size_t(x) * 4];
      px[0] = static_cast<unsigned char>(c >> 16), px[1] = static_cast<unsigned char>(c >> 8);
      px[2] = static_cast<unsigned char>(c), px[3] = 255;
    }
    png.row(row);
  };
  std::vector<unsigned char> same(1 + size_t(side) * 4, 0);
  same[0] = 2;  // each row as the one above
  for (uint32_t y = 0; y < side; ++y) {
    if (y == 0)
      paint(0xFF0000, 0x0000FF);
    else if (y == side / 2)
      paint(0x00FF00, 0xFFFFFF);
    else
      png.row(same);
  }
  png.close();
}

std::string texturedBox(std::string const& url, float x, float y) {
  char place[64];
  std::snprintf(place, sizeof place, "%g %g 0", double(x), double(y));
  return std::string("Transform { translation ") + place +
         " children Shape { appearance Appearance { texture ImageTexture { url \"" + url +
         "\" } } geometry Box { } } }\n";
}

// One texture of 8192 x 8192; forty naming the same file three ways, and a sky face too:
// one decode for all of them, quick and small.
TEST_F(MemoryWorlds, LargeTexturesAreReadOnceAtTheSizeTheyAreDrawn) {
  writeQuadrants(folder_ / "quadrants.png");
  fs::path const one = world("one_texture", [](std::ostream& out) {
    out << "Viewpoint { position 0 0 3 }\n" << texturedBox("quadrants.png", 0, 0);
  });
  fs::path const forty = world("forty_textures", [](std::ostream& out) {
    out << "Viewpoint { position 0 0 22 }\nBackground { backUrl \"./quadrants.png\" }\n";
    char const* const names[] = {"quadrants.png", "./quadrants.png", "././quadrants.png"};
    for (int i = 0; i < 40; ++i) out << texturedBox(names[i % 3], float(i % 8) * 2.5f - 8.75f, float(i / 8) * 2.5f - 5.0f);
  });

    MeasuredRun const shared = runTogether({{forty}})[0];
  EXPECT_EQ(shared.status, 0) << shared.log;
  EXPECT_EQ(linesStartingWith(shared.log, "errors: 0, warnings: 0"), 1u) << shared.log;
  PngImage const boxes = picture(forty);
  for (uint32_t colour : {0xFF0000u, 0x0000FFu, 0x00FF00u, 0xFFFFFFu}) EXPECT_TRUE(shows(boxes, colour)) << std::hex << colour;

  MeasuredRun const single = runTogether({{one}})[0];
  EXPECT_EQ(single.status, 0) << single.log;
  PngImage const quadrants = picture(one);
  for (uint32_t colour : {0xFF0000u, 0x0000FFu, 0x00FF00u, 0xFFFFFFu})
    EXPECT_TRUE(shows(quadrants, colour)) << std::hex << colour;

  if (kSanitized) return;
  EXPECT_LE(single.peakKB, 300 * kMB);
  EXPECT_LE(shared.peakKB, 350 * kMB);
  EXPECT_LE(shared.cpuSeconds, 10.0) << "processor seconds";
}

// A grid of 2000 x 2000 heights, a rough terrain lit flat and the same smoothed (its corners'
// normals each taking in some of the faces around), a PointSet of ten million points and a sky
// of a million colours: the grids are drawn, the points are over the geometry limit and are
// one warning, and the sky draws a bounded number of its colours, with one warning. Under
// AddressSanitizer, several times slower, the grids have 500 x 500 heights.
TEST_F(MemoryWorlds, LargeGeometryAndSkiesStayWithinTheirBounds) {
  if (kThreadSanitized) GTEST_SKIP() << "ten million points and a 2000 x 2000 grid are beyond ThreadSanitizer's memory";
  constexpr int kSide = kAddressSanitized ? 500 : 2000;
  auto terrainWorld = [](char const* creaseAngle) {
    return [creaseAngle](std::ostream& out) {
      out << "Viewpoint { position " << kSide / 2 << " " << kSide * 2 / 5 << " " << kSide * 13 / 10
          << " orientation 1 0 0 -0.35 }\n"
             "Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } }\n"
             "  geometry ElevationGrid { creaseAngle " << creaseAngle << " xDimension " << kSide
          << " zDimension " << kSide << " height [\n";
      std::string line;
      for (int z = 0; z < kSide; ++z) {
        line.clear();
        for (int x = 0; x < kSide; ++x) line += std::to_string((x * x * 7 + z * z * 13 + x * z) % 50) + " ";
        out << line << "\n";
      }
      out << "] } }\n";
    };
  };
  fs::path const grid = world("grid", terrainWorld("0"));
  fs::path const smoothGrid = world("smooth_grid", terrainWorld("1"));
  fs::path const points = world("points", [](std::ostream& out) {
    out << "Shape { geometry PointSet { coord Coordinate { point [\n";
    std::string const block = [] {
      std::string b;
      for (int i = 0; i < 1000; ++i) b += "0 0 0, ";
      return b + "\n";
    }();
    for (int i = 0; i < 10000; ++i) out << block;
    out << "] } } }\n";
  });
  fs::path const sky = world("sky", [](std::ostream& out) {
    int const n = 1000000;
    out << "Background { skyColor [\n";
    char value[64];
    for (int i = 0; i < n; ++i) {
      std::snprintf(value, sizeof value, "%.4f %.4f 1,\n", double(i) / n, double(i) / n);
      out << value;
    }
    out << "] skyAngle [\n";
    for (int i = 1; i < n; ++i) {
      std::snprintf(value, sizeof value, "%.7f\n", 1.5 * i / n);
      out << value;
    }
    out << "] }\n";
  });

  // The grids alone: their first frames are the slowest, and the player waits two minutes for them.
  std::vector<MeasuredRun> const grids = runTogether({{grid}, {smoothGrid}});
  MeasuredRun const& g = grids[0];
  MeasuredRun const& smooth = grids[1];
  // Ten million points are 70 MB of text, more than a world's files may hold by default.
  std::vector<MeasuredRun> const runs = runTogether({{points, true, {"HALVORN_FILES_SIZE=128M"}}, {sky}});
  MeasuredRun const& p = runs[0];
  MeasuredRun const& s = runs[1];
  EXPECT_EQ(g.status, 0) << g.log;
  EXPECT_EQ(linesStartingWith(g.log, "errors: 0, warnings: 0"), 1u) << g.log;
  auto const green = [](PngImage const& shot) {
    return std::any_of(shot.pixels.begin(), shot.pixels.end(),
                       [](uint32_t px) { return ((px >> 8) & 0xFF) > 0x40 && (px >> 16 & 0xFF) < 0x20; });
  };
  PngImage const terrain = picture(grid);
  EXPECT_TRUE(green(terrain)) << "the green terrain shows";
  EXPECT_EQ(smooth.status, 0) << smooth.log;
  EXPECT_EQ(linesStartingWith(smooth.log, "errors: 0, warnings: 0"), 1u) << smooth.log;
  PngImage const smoothed = picture(smoothGrid);
  EXPECT_TRUE(green(smoothed)) << "the smoothed terrain shows";
  EXPECT_NE(smoothed.pixels, terrain.pixels) << "the smoothed terrain is lit otherwise than the flat one";

  EXPECT_EQ(p.status, 0) << p.log;
  EXPECT_EQ(linesStartingWith(p.log, "warning: PointSet would make 10000000 vertices, more than the 4000000 one "
                                     "geometry may make (HALVORN_GEOMETRY_LIMIT); it is not drawn"),
            1u)
      << p.log;
  EXPECT_EQ(linesStartingWith(p.log, "errors: 0, warnings: 1"), 1u) << p.log;

  EXPECT_EQ(s.status, 0) << s.log;
  EXPECT_EQ(linesStartingWith(s.log, "warning: Background skyColor has 1000000 colours with their angles; 256 of "
                                     "them, evenly spread from the first to the last, are drawn"),
            1u)
      << s.log;
  EXPECT_EQ(linesStartingWith(s.log, "errors: 0, warnings: 1"), 1u) << s.log;
  PngImage const bands = picture(sky);
  EXPECT_TRUE(std::any_of(bands.pixels.begin(), bands.pixels.end(), [](uint32_t px) {
    return (px & 0xFF) == 0xFF && ((px >> 16) & 0xFF) > 0x30 && ((px >> 16) & 0xFF) < 0xD0;
  })) << "the sky's course from blue to white shows";

  if (kSanitized) return;
  EXPECT_LE(g.peakKB, 400 * kMB);
  EXPECT_LE(smooth.peakKB, 400 * kMB);
  EXPECT_LE(p.peakKB, 500 * kMB);
  EXPECT_LE(s.peakKB, 100 * kMB);
}

// A world at every default limit at once fits in a gigabyte: its own file just under the
// size a world's files may hold, 50,000 boxes drawn (250,000 nodes, just under the node
// limit), a smoothed 1897 x 1897 grid that with the boxes' 400,000 vertices comes to the
// world's geometry limit, four textures of 2048 x 2048 filling the world's textures, the
// rest of its text numbers in lists, and scripts whose heaps come near what all of them
// may hold.
TEST_F(MemoryWorlds, AWorldAtEveryLimitFitsInAGigabyte) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' memory is their own";
  PngImage image;
  image.width = image.height = 2048;
  image.pixels.resize(size_t{2048} * 2048);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  std::string error;
  ASSERT_TRUE(image.write((folder_ / "every_limit_0.png").string(), error)) << error;
  for (int i = 1; i < 4; ++i)
    fs::copy_file(folder_ / "every_limit_0.png", folder_ / ("every_limit_" + std::to_string(i) + ".png"));
  fs::path const every = world("every_limit", [](std::ostream& out) {
    out << "Viewpoint { position 1000 800 2600 orientation 1 0 0 -0.35 }\n";
    for (int i = 0; i < 50000; ++i)
      out << "Transform { translation " << (i % 250) * 8 << " 300 " << (i / 250) * 10
          << " children Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } } geometry Box { } } }\n";
    for (int i = 0; i < 4; ++i)
      out << "Script { url \"javascript: var keep = [];\n"
             "function initialize() { for (var i = 0; i < 1000000; ++i) keep.push(i); }\" }\n";
    for (int i = 0; i < 4; ++i)
      out << "Transform { translation " << 940 + i * 40 << " 400 1800 scale 16 16 16 children Shape { appearance "
          << "Appearance { texture ImageTexture { url \"every_limit_" << i << ".png\" } } geometry Box { } } }\n";
    out << "Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } }\n"
           "  geometry ElevationGrid { creaseAngle 1 xDimension 1897 zDimension 1897 height [\n";
    std::string line;
    for (int z = 0; z < 1897; ++z) {
      line.clear();
      for (int x = 0; x < 1897; ++x) line += std::to_string((x * x * 7 + z * z * 13 + x * z) % 50) + " ";
      out << line << "\n";
    }
    out << "] } }\n";
    std::string numbers;
    for (int i = 0; i < 1000; ++i) numbers += "0 ";
    numbers += "\n";
    for (int list = 0; list < 2; ++list) {
      out << "ScalarInterpolator { keyValue [\n";
      for (int i = 0; i < 11500; ++i) out << numbers;
      out << "] }\n";
    }
  });
  ASSERT_GT(fs::file_size(every), uintmax_t{60} << 20);
  ASSERT_LT(fs::file_size(every), uintmax_t{64} << 20);
  // Each script's million numbers take a second or two, more than a call's 5 s on a busy
  // machine: the run is about memory, so a call may take its time.
  MeasuredRun const run = runTogether({{every, true, {"HALVORN_SCRIPT_TIMEOUT=60"}}})[0];
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(linesStartingWith(run.log, "errors: 0, warnings: 0"), 1u) << run.log;
  PngImage const shot = picture(every);
  EXPECT_TRUE(shows(shot, 0xFF0000) || std::any_of(shot.pixels.begin(), shot.pixels.end(), [](uint32_t px) {
                return ((px >> 16) & 0xFF) > 0x40 && ((px >> 8) & 0xFF) < 0x20;
              }))
      << "the red boxes show";
  EXPECT_TRUE(std::any_of(shot.pixels.begin(), shot.pixels.end(),
                          [](uint32_t px) { return ((px >> 8) & 0xFF) > 0x40 && (px >> 16 & 0xFF) < 0x20; }))
      << "the green terrain shows";
  EXPECT_LE(run.peakKB, 1024 * kMB);
}

// Every geometry node counts against the geometry limit, before anything of it is made.
TEST_F(MemoryWorlds, EveryGeometryNodeCountsAgainstTheGeometryLimit) {
  std::string const four = "coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }";
  fs::path const nodes = world("every_geometry", [&](std::ostream& out) {
    for (std::string const& geometry :
         {"PointSet { " + four + " }", "IndexedLineSet { " + four + " coordIndex [ 0 1 2 3 ] }",
          "IndexedFaceSet { " + four + " coordIndex [ 0 1 2 3 ] }", std::string("Box { }"), std::string("Sphere { }"),
          std::string("Cone { }"), std::string("Cylinder { }"),
          std::string("ElevationGrid { xDimension 2 zDimension 2 height [ 0 0 0 0 ] }"),
          std::string("Extrusion { }"), std::string("Text { string \"ab\" }")})
      out << "Shape { geometry " << geometry << " }\n";
  });
  MeasuredRun const run = runTogether({{nodes, true, {"HALVORN_GEOMETRY_LIMIT=3"}}})[0];
  EXPECT_EQ(run.status, 0) << run.log;
  // The first named, the nine others counted on a line for those met by a frame (the text
  // builds after the rest).
  size_t named = 0;
  for (char const* type : {"PointSet", "IndexedLineSet", "IndexedFaceSet", "Box", "Sphere", "Cone", "Cylinder",
                           "ElevationGrid", "Extrusion", "Text"})
    named += linesStartingWith(run.log, std::string("warning: ") + type + " would make ");
  EXPECT_EQ(named, 1u) << run.log;
  std::string const counted = " more geometry nodes would each make more vertices than the 3 one geometry may make "
                              "(HALVORN_GEOMETRY_LIMIT); they are not drawn";
  int more = 0;
  size_t countLines = 0;
  std::istringstream lines(run.log);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("warning: ") || !line.ends_with(counted)) continue;
    more += std::stoi(line.substr(9));
    ++countLines;
  }
  EXPECT_EQ(more, 9) << run.log;
  EXPECT_LE(countLines, 2u) << run.log;
  EXPECT_EQ(linesStartingWith(run.log, "errors: 0, warnings: " + std::to_string(1 + countLines)), 1u) << run.log;
  PngImage const shot = picture(nodes);
  EXPECT_TRUE(std::all_of(shot.pixels.begin(), shot.pixels.end(), [](uint32_t px) { return (px & 0xFFFFFF) == 0; }))
      << "nothing is drawn";
}

// A string of 300 MB, in a list and alone, and a one-line gzip'd world of 400 MB stopped by
// a download limit of 100 MB (in worlds let past the default size of a world's text): each
// string held once, and the download never past its limit.
TEST_F(MemoryWorlds, LongStringsAndDownloadsAreHeldOnce) {
  if (kThreadSanitized) GTEST_SKIP() << "strings of hundreds of megabytes are beyond ThreadSanitizer's memory";
  std::string const megabyte(size_t{1} << 20, 'a');
  fs::path const info = world("info", [&](std::ostream& out) {
    out << "WorldInfo { info [ \"short\" \"";
    for (int i = 0; i < 300; ++i) out << megabyte;
    out << "\" \"after\" ] }\n";
  });
  fs::path const title = world("title", [&](std::ostream& out) {
    out << "WorldInfo { title \"";
    for (int i = 0; i < 300; ++i) out << megabyte;
    out << "\" }\n";
  });
  // Strings long enough to be taken whole from the reader keep their text: each is "b", then
  // "a"s, then "z", and the script tells each one's length, first and last character.
  fs::path const texts = world("long_texts", [&](std::ostream& out) {
    auto text = [&](int megabytes) { return "b" + std::string(size_t(megabytes) << 20, 'a') + "z"; };
    out << "DEF Lengths Script {\n"
           "  field MFString list [ \"" << text(3) << "\" \"c\" \"" << text(17) << "\" ]\n"
           "  field SFString one \"" << text(5) << "\"\n"
           "  url \"javascript:\n"
           "function tell(s) { return s.length + s.charAt(0) + s.charAt(s.length - 1); }\n"
           "function initialize() { print(tell(list[0]) + ' ' + tell(list[1]) + ' ' + tell(list[2]) + ' ' + tell(one)); }\n"
           "\"\n}\n";
  });
  fs::path const oneLine = folder_ / "one_line.wrl.gz";
  {
    gzFile gz = gzopen(oneLine.c_str(), "wb1");
    ASSERT_NE(gz, nullptr);
    std::string const head = "#VRML V2.0 utf8\nWorldInfo { info \"";
    gzwrite(gz, head.data(), static_cast<unsigned>(head.size()));
    for (int i = 0; i < 400; ++i) gzwrite(gz, megabyte.data(), static_cast<unsigned>(megabyte.size()));
    gzwrite(gz, "\" }\n", 4);
    gzclose(gz);
  }
  std::vector<MeasuredRun> const runs = runTogether(
      {{info, false, {"HALVORN_FILES_SIZE=400M"}},
       {title, false, {"HALVORN_FILES_SIZE=400M"}},
       {oneLine, false, {"HALVORN_DOWNLOAD_LIMIT=100M", "HALVORN_FILES_SIZE=1G"}},
       {texts, false}});
  for (size_t i : {0, 1, 3}) {
    EXPECT_EQ(runs[i].status, 0) << runs[i].log;
    EXPECT_EQ(linesStartingWith(runs[i].log, "errors: 0, warnings: 0"), 1u) << runs[i].log;
  }
  std::string const told = "Script 'Lengths': " + std::to_string((3 << 20) + 2) + "bz 1cc " +
                           std::to_string((17 << 20) + 2) + "bz " + std::to_string((5 << 20) + 2) + "bz";
  EXPECT_EQ(linesStartingWith(runs[3].log, told), 1u) << runs[3].log.substr(0, 2000);
  EXPECT_EQ(runs[2].status, 1) << runs[2].log;
  EXPECT_NE(runs[2].log.find("decompresses to more than 104857600 bytes, the most one download may hold "
                             "(HALVORN_DOWNLOAD_LIMIT); the download was stopped"),
            std::string::npos)
      << runs[2].log;

  if (kSanitized) return;
  EXPECT_LE(runs[0].peakKB, 700 * kMB);
  EXPECT_LE(runs[1].peakKB, 700 * kMB);
  EXPECT_LE(runs[2].peakKB, 250 * kMB);
}

}  // namespace
