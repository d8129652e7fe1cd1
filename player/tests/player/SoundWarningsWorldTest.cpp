// Sound the player cannot play, through the command as a user meets it: a pitch that cannot
// play, a url that names no regular file, a file that is no sound, a sound device that
// cannot be opened. Each is one warning; the world goes on (its snapshot is written, the run
// ends well within its guard) and nothing of the clip is heard.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClipRecording.h"
#include "HalvornRun.h"

namespace {

namespace fs = std::filesystem;

class SoundWarningsWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_sound_warnings_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    writeWave((folder_ / "noise.wav").string(), noiseClip(44100, 2, 1, 7));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // A looping clip due at once, heard where the viewer stands.
  fs::path world(std::string const& name, std::string const& url, std::string const& clipFields,
                 std::string const& extra = "") {
    fs::path const path = folder_ / (name + ".wrl");
    std::ofstream(path) << "#VRML V2.0 utf8\nViewpoint { position 0 0 0.5 }\n"
                        << "Sound { source DEF C AudioClip { url \"" << url << "\" loop TRUE " << clipFields
                        << " } spatialize FALSE minFront 100 minBack 100 maxFront 200 maxBack 200 }\n"
                        << extra;
    return path;
  }

  fs::path folder_;
};

TEST_F(SoundWarningsWorldTest, EachSoundThatCannotPlayIsOneWarningAndTheWorldGoesOn) {
  fs::path const fifo = folder_ / "fifo.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(folder_ / "garbage.wav") << std::string(4096, 'x');
  fs::path const recording = folder_ / "heard.wav";
  std::string const recorded = "HALVORN_AUDIO=wav:" + recording.string();
  struct Case {
    std::string what;
    fs::path world;
    std::vector<std::string> environment;
    std::string warning;  // a part of the one warning line
    bool opens;           // the clip has a player: the device opens and records silence
    // The recording asked for is not made: the run ends with that error and exits 1, its
    // snapshot written all the same.
    bool unrecorded = false;
  };
  std::vector<Case> const cases = {
      {"pitch 0", world("zero", "noise.wav", "pitch 0"), {recorded}, "pitch 0 is not a positive number", true},
      {"a negative pitch", world("negative", "noise.wav", "pitch -1"), {recorded},
       "pitch -1 is not a positive number", true},
      {"a pitch that is not a number, sent by a Script", world("nan", "noise.wav", "",
       "DEF S Script { eventOut SFFloat p url \"javascript: function initialize() { p = 0 / 0; }\" }\n"
       "ROUTE S.p TO C.set_pitch\n"),
       {recorded}, "is not a positive number; the clip does not play", true},
      {"a url that names a FIFO nobody writes to", world("fifo", "fifo.wav", ""), {recorded},
       "is not a regular file", false},
      {"a file that is no sound", world("garbage", "garbage.wav", ""), {recorded},
       "is not a media file that can be read", false},
      {"an ALSA device that cannot be opened", world("alsa", "noise.wav", ""),
       {"HALVORN_AUDIO=alsa", "ALSA_CONFIG_PATH=" + (folder_ / "no_alsa.conf").string()},
       "HALVORN_AUDIO='alsa' names the ALSA device 'default', which cannot be opened", false},
      {"a WAVE file that cannot be written", world("unwritable", "noise.wav", ""),
       {"HALVORN_AUDIO=wav:" + (folder_ / "no_folder" / "heard.wav").string()},
       "names a WAVE file that cannot be opened", false, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(recording);
    fs::path const shot = folder_ / "shot.png";
    fs::remove(shot);
    std::vector<std::string> environment = c.environment;
    // Messages are read here: MIDI stays out of them.
    environment.push_back("HALVORN_MIDI=null");
    HalvornRun const run = runHalvorn({"--time", "1", "--snapshot", shot.string(), c.world.string()}, environment);
    EXPECT_EQ(run.status, c.unrecorded ? 1 : 0) << run.log;
    EXPECT_EQ(occurrences(run.log, "warning: "), 1u) << run.log;
    EXPECT_EQ(occurrences(run.log, c.warning), 1u) << run.log;
    EXPECT_NE(run.log.find(c.unrecorded ? "errors: 1, warnings: 1" : "errors: 0, warnings: 1"), std::string::npos)
        << run.log;
    if (c.unrecorded) {
      EXPECT_EQ(occurrences(run.log, "error: The sound recording"), 1u) << run.log;
    }
    EXPECT_TRUE(fs::exists(shot)) << run.log;
    // Whatever the device recorded is silence; a clip with a player opened it for the run.
    if (!fs::exists(recording)) {
      EXPECT_FALSE(c.opens) << run.log;
      continue;
    }
    Recording const heard = Recording::read(recording.string());
    if (c.opens) {
      EXPECT_GE(heard.frames(), size_t(Recording::kRate) * 9 / 10) << run.log;
    }
    EXPECT_EQ(heard.soundFrom(0), heard.frames()) << "sound at frame " << heard.soundFrom(0);
  }
}

}  // namespace
