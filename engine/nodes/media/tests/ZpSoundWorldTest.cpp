// The sound world played by the player in this process with its sound written to a WAVE
// file: a looping tone heard from five places in turn, each for two seconds. In the middle
// of each stretch the channels' levels tell where the tone was: on the right, on the left,
// out of range, half way out, straight ahead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PlayerInProcess.h"

namespace {

namespace fs = std::filesystem;

// Levels in dB of full scale of the left and right channels.
struct Levels {
  double left;
  double right;
  double both() const { return (left + right) / 2.0; }
};

// The samples of a 44100 Hz 16-bit stereo WAVE file, interleaved.
std::vector<int16_t> samplesOf(fs::path const& file) {
  std::ifstream in(file, std::ios::binary);
  std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::string const id = bytes.substr(at, 4);
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= uint32_t(uint8_t(bytes[at + 4 + size_t(i)])) << (8 * i);
    if (id == "data") {
      size_t const end = std::min(bytes.size(), at + 8 + size);
      for (size_t i = at + 8; i + 1 < end; i += 2)
        samples.push_back(int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8));
      break;
    }
    at += 8 + size + (size & 1u);
  }
  return samples;
}

Levels levelsBetween(std::vector<int16_t> const& samples, double from, double to) {
  constexpr double kRate = 44100.0;
  size_t const first = size_t(from * kRate) * 2;
  size_t const last = std::min(samples.size(), size_t(to * kRate) * 2);
  double sums[2] = {0.0, 0.0};
  size_t count = 0;
  for (size_t i = first; i + 1 < last; i += 2, ++count)
    for (int channel = 0; channel < 2; ++channel) sums[channel] += double(samples[i + size_t(channel)]) * samples[i + size_t(channel)];
  auto db = [&](double sum) {
    double const rms = count > 0 ? std::sqrt(sum / double(count)) / 32768.0 : 0.0;
    return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
  };
  return {db(sums[0]), db(sums[1])};
}

TEST(SoundWorld, TheChannelsFollowTheListenerRoundTheSource) {
  fs::path const folder = fs::path(::testing::TempDir()) / ("halvorn_sound_world_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::path const sound = folder / "sound.wav";
  fs::path const shot = folder / "sound.png";
  fs::path const world = fs::path(HALVORN_TEST_WORLDS_DIR) / "good" / "sound_pan.wrl";
  std::string const output = "wav:" + sound.string();
  ::setenv("HALVORN_AUDIO", output.c_str(), 1);
  PlayerRun const run = playInProcess({"--size", "160x120", "--time", "10", "--snapshot", shot.c_str(), world.c_str()});
  ::unsetenv("HALVORN_AUDIO");
  ASSERT_EQ(run.status, 0) << run.log;
  std::vector<int16_t> const samples = samplesOf(sound);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  ASSERT_GE(samples.size(), size_t(10 * 44100 * 2) * 9 / 10) << "about ten seconds of sound";

  Levels const right = levelsBetween(samples, 0.6, 1.4);
  Levels const left = levelsBetween(samples, 2.6, 3.4);
  Levels const away = levelsBetween(samples, 4.6, 5.4);
  Levels const half = levelsBetween(samples, 6.6, 7.4);
  Levels const ahead = levelsBetween(samples, 8.6, 9.4);
  EXPECT_GE(right.right - right.left, 6.0) << "the tone on the right";
  EXPECT_GE(left.left - left.right, 6.0) << "the tone on the left";
  EXPECT_LT(away.left, -60.0) << "out of range";
  EXPECT_LT(away.right, -60.0) << "out of range";
  EXPECT_NEAR(half.both(), ahead.both() + 20.0 * std::log10(0.5), 1.0) << "half way between the ellipsoids";
  EXPECT_NEAR(ahead.left, ahead.right, 0.5) << "straight ahead";
}

}  // namespace
