#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "PlayerInProcess.h"
#include "PngImage.h"

// A world given as VRML text, drawn by the player in this process as the snapshot command
// draws it at --time time (seconds of world time run before the picture). The picture is
// empty when the run failed (the test has failed then).
struct WorldSnapshot {
  PngImage picture;
  PlayerRun run;

  // 0x00RRGGBB at a pixel, rows top down.
  uint32_t at(int x, int y) const {
    return picture.pixels[static_cast<size_t>(y) * picture.width + static_cast<size_t>(x)] & 0xFFFFFFu;
  }
};

inline WorldSnapshot snapshotOfWorld(std::string const& name, std::string const& vrml, int width, int height,
                                     double time = 0.0, ZpHeadlessPlayer::Hooks hooks = {}) {
  namespace fs = std::filesystem;
  fs::path const folder = fs::path(::testing::TempDir()) / ("halvorn_world_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::path const world = folder / (name + ".wrl");
  fs::path const shot = folder / (name + ".png");
  std::ofstream(world) << vrml;
  std::string const size = std::to_string(width) + "x" + std::to_string(height);
  std::string const seconds = std::to_string(time);
  WorldSnapshot result;
  result.run =
      playInProcess({"--size", size.c_str(), "--time", seconds.c_str(), "--snapshot", shot.c_str(), world.c_str()},
                    std::move(hooks));
  EXPECT_EQ(result.run.status, 0) << result.run.log;
  std::string error;
  EXPECT_TRUE(PngImage::read(shot.string(), result.picture, error)) << error;
  if (result.picture.width != static_cast<uint32_t>(width) || result.picture.height != static_cast<uint32_t>(height)) {
    ADD_FAILURE() << name << ": the picture is " << result.picture.width << "x" << result.picture.height;
    result.picture = PngImage{};
  }
  fs::remove(world);
  fs::remove(shot);
  std::error_code ignored;
  fs::remove(folder, ignored);  // only when nothing else is left in it
  return result;
}
