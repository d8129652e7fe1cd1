// An MP3 clip as the player command plays it into a HALVORN_AUDIO=wav:FILE recording, in
// snapshot and console runs: its sound is the ffmpeg tool's decode of the file, the encoder's
// delay and padding trimmed as the file's encoder tag states them, sample for sample, from
// the sample of its startTime on; looping, its laps follow one another without a hole. Two
// clips of one file in one world each play whole and the run ends on time, run after run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ClipRecording.h"
#include "HalvornRun.h"

namespace {

namespace fs = std::filesystem;

// World times from the Script's first event: when the clip starts once, and when it starts
// looping for two and a half laps.
constexpr double kOnce = 0.5;
constexpr double kLoop = 2.0;
constexpr double kLaps = 2.5;
constexpr double kRun = 5.0;
// When the second of two clips starts, the first having ended.
constexpr double kSecond = 2.5;

size_t frameOf(double seconds) { return size_t(std::llround(seconds * Recording::kRate)); }

class Mp3ClipWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_mp3_clip_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    // A second of stereo noise, its sides apart, at 44100 Hz as the device mixes.
    fs::path const mp3 = folder_ / "noise.mp3";
    std::string const make = "ffmpeg -v error -nostdin -y -f lavfi -i anoisesrc=d=1:c=white:r=44100:a=0.3:s=7 "
                             "-f lavfi -i anoisesrc=d=1:c=pink:r=44100:a=0.3:s=8 -filter_complex "
                             "'[0][1]amerge=inputs=2' -c:a libmp3lame -b:a 192k '" +
                             mp3.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << "the ffmpeg tool could not make the MP3 file";
    fs::path const raw = folder_ / "noise.raw";
    std::string const decode =
        "ffmpeg -v error -nostdin -y -i '" + mp3.string() + "' -f s16le -ac 2 -ar 44100 '" + raw.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(decode.c_str()), 0) << "the ffmpeg tool could not decode the MP3 file";
    std::ifstream in(raw, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    clip_.rate = 44100;
    clip_.channels = 2;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      clip_.samples.push_back(int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8));
    // The trimmed decode is the second the file was made of.
    ASSERT_EQ(clip_.frames(), 44100u);
    // Its first sample loud enough to be told from silence, as the search wants it.
    ASSERT_NE(clip_.at(0, 0), 0);
    // The clip once, and the clip looping, each a world of its own.
    std::string const sound = "Sound { source DEF C AudioClip { url \"noise.mp3\" } spatialize FALSE"
                              " minFront 100 minBack 100 maxFront 200 maxBack 200 }\n";
    std::string const clock = "DEF Clock TimeSensor { loop TRUE cycleInterval 1000 }\n";
    std::ofstream(folder_ / "once.wrl") << "#VRML V2.0 utf8\nViewpoint { position 0 0 0.5 }\n" << sound << clock
                                        << "DEF S Script {\n  eventIn SFTime go\n  field SFBool done FALSE\n"
                                        << "  eventOut SFTime start\n"
                                        << "  url \"javascript: function go(t) { if (done) return; done = true; start = t + "
                                        << kOnce << "; }\"\n}\n"
                                        << "ROUTE Clock.time TO S.go\nROUTE S.start TO C.set_startTime\n";
    std::ofstream(folder_ / "loop.wrl") << "#VRML V2.0 utf8\nViewpoint { position 0 0 0.5 }\n" << sound << clock
                                        << "DEF S Script {\n  eventIn SFTime go\n  field SFBool done FALSE\n"
                                        << "  eventOut SFTime start\n  eventOut SFTime stop\n  eventOut SFBool looping\n"
                                        << "  url \"javascript: function go(t) { if (done) return; done = true; start = t + "
                                        << kLoop << "; stop = t + " << kLoop + kLaps << "; looping = true; }\"\n}\n"
                                        << "ROUTE Clock.time TO S.go\nROUTE S.start TO C.set_startTime\n"
                                        << "ROUTE S.stop TO C.set_stopTime\nROUTE S.looping TO C.set_loop\n";
    // Two clips of the file, their graphs made together at the world's load: the second
    // starts once the first has ended.
    std::ofstream(folder_ / "two.wrl") << "#VRML V2.0 utf8\nViewpoint { position 0 0 0.5 }\n"
                                       << "Sound { source DEF A AudioClip { url \"noise.mp3\" } spatialize FALSE"
                                       << " minFront 100 minBack 100 maxFront 200 maxBack 200 }\n"
                                       << "Sound { source DEF B AudioClip { url \"noise.mp3\" } spatialize FALSE"
                                       << " minFront 100 minBack 100 maxFront 200 maxBack 200 }\n"
                                       << clock << "DEF S Script {\n  eventIn SFTime go\n  field SFBool done FALSE\n"
                                       << "  eventOut SFTime a\n  eventOut SFTime b\n"
                                       << "  url \"javascript: function go(t) { if (done) return; done = true; a = t + "
                                       << kOnce << "; b = t + " << kSecond << "; }\"\n}\n"
                                       << "ROUTE Clock.time TO S.go\nROUTE S.a TO A.set_startTime\n"
                                       << "ROUTE S.b TO B.set_startTime\n";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  // The recording of a run of world in mode.
  Recording play(std::string const& mode, std::string const& world) {
    fs::path const recording = folder_ / (mode + ".wav");
    std::vector<std::string> args = {"--size", "64x64", "--time", std::to_string(kRun)};
    if (mode == "snapshot") args.insert(args.end(), {"--snapshot", (folder_ / "shot.png").string()});
    args.push_back((folder_ / world).string());
    HalvornRun const run = runHalvorn(args, {"HALVORN_AUDIO=wav:" + recording.string(), "HALVORN_DISPLAY=headless"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("errors: 0, warnings: 0"), std::string::npos) << run.log;
    return Recording::read(recording.string());
  }

  fs::path folder_;
  Clip clip_;
};

TEST_F(Mp3ClipWorldTest, TheClipIsItsTrimmedDecodeFromItsStartAndLoopsWithoutAHole) {
  for (std::string const mode : {"snapshot", "console"}) {
    SCOPED_TRACE(mode);
    Recording const heard = play(mode, "once.wrl");
    ASSERT_EQ(heard.frames(), frameOf(kRun));
    EXPECT_EQ(heard.soundFrom(0), frameOf(kOnce)) << "the clip's first sound is not at its start";
    ClipMatch const once = findClip(heard, clip_, 0, false, 0);
    ASSERT_TRUE(once.found) << once.problem;
    EXPECT_EQ(once.start, frameOf(kOnce));
    EXPECT_GE(heard.soundFrom(once.start + once.matched + 2), heard.frames()) << "sound after the clip's end";

    // Looping, told so as its start is set ahead (from a start long past it would sound at
    // once): two and a half laps, each straight after the last.
    Recording const looping = play(mode, "loop.wrl");
    ASSERT_EQ(looping.frames(), frameOf(kRun));
    EXPECT_EQ(looping.soundFrom(0), frameOf(kLoop)) << "the loop's first sound is not at its start";
    ClipMatch const looped = findClip(looping, clip_, 0, true, frameOf(kLaps) - 2);
    EXPECT_EQ(looped.start, frameOf(kLoop));
    EXPECT_GE(looped.matched, frameOf(kLaps) - 2) << looped.problem;
    EXPECT_GE(looping.soundFrom(frameOf(kLoop + kLaps) + 2), looping.frames()) << "sound after the loop's stop";
  }
}

// Each run's graphs are built and paused while their file sources already stream: a source
// whose first sample met a decoder not yet paused ended its stream empty, and its clip never
// started while every step of the run waited for its sound. Runs go six at once, as on a
// busy machine.
TEST_F(Mp3ClipWorldTest, TwoClipsOfOneFileEachPlayWholeRunAfterRun) {
  constexpr int kRounds = 5;
  constexpr int kTogether = 6;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::vector<std::string>> runs;
    std::vector<std::vector<std::string>> settings;
    for (int i = 0; i < kTogether; ++i) {
      std::vector<std::string> args = {"--size", "64x64", "--time", std::to_string(kRun)};
      if (i % 2 == 0) args.insert(args.end(), {"--snapshot", (folder_ / ("shot" + std::to_string(i) + ".png")).string()});
      args.push_back((folder_ / "two.wrl").string());
      runs.push_back(args);
      settings.push_back({"HALVORN_AUDIO=wav:" + (folder_ / ("two" + std::to_string(i) + ".wav")).string()});
    }
    std::vector<HalvornRun> const done =
        runHalvornTogether(runs, folder_.string(), {"HALVORN_DISPLAY=headless"}, settings);
    for (int i = 0; i < kTogether; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", run " + std::to_string(i) + (i % 2 == 0 ? " (snapshot)" : " (console)"));
      ASSERT_EQ(done[i].status, 0) << done[i].log;
      EXPECT_NE(done[i].log.find("errors: 0, warnings: 0"), std::string::npos) << done[i].log;
      Recording const heard = Recording::read((folder_ / ("two" + std::to_string(i) + ".wav")).string());
      ASSERT_EQ(heard.frames(), frameOf(kRun));
      ClipMatch const first = findClip(heard, clip_, 0, false, 0);
      ASSERT_TRUE(first.found) << first.problem;
      EXPECT_EQ(first.start, frameOf(kOnce));
      ClipMatch const second = findClip(heard, clip_, first.start + first.matched + 2, false, 0);
      ASSERT_TRUE(second.found) << second.problem;
      EXPECT_EQ(second.start, frameOf(kSecond));
      EXPECT_GE(heard.soundFrom(second.start + second.matched + 2), heard.frames()) << "sound after the second clip";
    }
  }
}

}  // namespace
