// AudioClip in a running scene: downloads served by the test, players scripted (their
// events posted on the media core's event thread) or made by the scene's media manager,
// time fields sent along routes at chosen event times, what the clip sends caught by a sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <string>
#include <vector>

#include "SField.h"
#include "ZmActiveEvent.h"
#include "ZmCatastrophicErrorEvent.h"
#include "ZmDurationChangedEvent.h"
#include "ZmEndOfMediaEvent.h"
#include "ZmManager.h"
#include "ZmStopAtTimeEvent.h"
#include "ZmVrmlSupport.h"
#include "ZpAudioClip.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "ZpValueText.h"
#include "support/MediaScene.h"
#include "support/WaveFileBuilder.h"

namespace {

using namespace mediatest;

using Lines = std::vector<std::string>;
using routetest::CodeLog;

constexpr char kUrl[] = "http://media.test/sounds/loop.wav";

class AudioClipTest : public MediaScene {
protected:
  // A clip of url whose isActive, duration_changed, startTime and stopTime go to the sink.
  ZpAudioClip* clip(std::vector<std::pair<char const*, char const*>> fields = {}) {
    fields.insert(fields.begin(), {"url", "\"http://media.test/sounds/loop.wav\""});
    return static_cast<ZpAudioClip*>(made(proto_, fields, {"startTime", "stopTime"},
                                          {{"isActive", "isActive"},
                                           {"duration_changed", "time"},
                                           {"startTime", "startTime_changed"},
                                           {"stopTime", "stopTime_changed"}}));
  }

  // The clip downloaded and its player ready.
  ZpAudioClip* readyClip(std::vector<std::pair<char const*, char const*>> fields = {}) {
    ZpAudioClip* const node = clip(std::move(fields));
    serve(kUrl, "RIFF", "audio/wav");
    EXPECT_NE(lastPlayer(), nullptr);
    EXPECT_TRUE(node->isInitialized());
    return node;
  }

  double fieldTime(ZpNode* node, char const* name) {
    double seconds = 0;
    onWorker([&] {
      unsigned short const index = routetest::indexOf(node, name);
      seconds = routetest::fieldOf<SField<VbTime>>(node, name)
                    .getValue(node->getNodeData(), static_cast<short>(index))
                    .getValue();
    });
    return seconds;
  }

  // Sets a field from VRML text as an event from outside the scene would.
  void assign(ZpNode* node, char const* field, char const* value) {
    onWorker([&] {
      ZpNodeData* const data = node->getNodeData();
      auto const index = static_cast<short>(data->getFieldIndex(VbString(field), 0, 0));
      ZpField* const target = data->getField(static_cast<unsigned short>(index));
      ZpValueText::assign(*target, value);
      target->tellContainer(data, index);
    });
  }

  routetest::ProtoPtr proto_{nodetest::makeProtoOf("AudioClip", ZpAudioClip::classFields(), &createZpAudioClip)};
};

TEST_F(AudioClipTest, PlayerEventsBecomeIsActiveAndDurationChanged) {
  ZpAudioClip* const node = readyClip();
  ScriptedPlayer* const player = lastPlayer();
  EXPECT_EQ(node->getFileName(), VbString("loop.wav"));
  post(player, new ZmDurationChangedEvent(player, ZmTime(-1, 0), ZmTime(2, 500000)));
  EXPECT_EQ(await(1), Lines({"time 2.5"}));
  post(player, new ZmActiveEvent(player));
  EXPECT_EQ(await(1), Lines({"isActive TRUE"}));
  // A second start report changes nothing; the end of a clip that does not loop ends it.
  post(player, new ZmActiveEvent(player));
  post(player, new ZmEndOfMediaEvent(player, ZmTime(2, 500000)));
  EXPECT_EQ(await(1), Lines({"isActive FALSE"}));
  post(player, new ZmActiveEvent(player));
  EXPECT_EQ(await(1), Lines({"isActive TRUE"}));
  post(player, new ZmStopAtTimeEvent(player, ZmTime(1, 0), ZmTime(1, 0)));
  EXPECT_EQ(await(1), Lines({"isActive FALSE"}));
}

TEST_F(AudioClipTest, ALoopingClipStaysActiveAtItsEnd) {
  ZpAudioClip* const node = readyClip({{"loop", "TRUE"}});
  ScriptedPlayer* const player = lastPlayer();
  post(player, new ZmActiveEvent(player));
  EXPECT_EQ(await(1), Lines({"isActive TRUE"}));
  post(player, new ZmEndOfMediaEvent(player, ZmTime(1, 0)));
  // The next report, posted after the end, is all that arrives.
  post(player, new ZmDurationChangedEvent(player, ZmTime(1, 0), ZmTime(1, 0)));
  EXPECT_EQ(await(1), Lines({"time 1"}));
  EXPECT_TRUE(node->isActive());
}

TEST_F(AudioClipTest, TimesSentToAnActiveClipThatItCannotTakeAreRefusedAndPutBack) {
  ZpAudioClip* const node = readyClip({{"startTime", "1000"}});
  ScriptedPlayer* const player = lastPlayer();
  post(player, new ZmActiveEvent(player));
  EXPECT_EQ(await(1), Lines({"isActive TRUE"}));
  {
    CodeLog log;
    EXPECT_EQ(at(1010, [&] { driver->sendTime("startTime", 1100); }), Lines({}));
    EXPECT_TRUE(log.has(0x8000069fu, "startTime sent to an active AudioClip.  This event will be ignored."));
    EXPECT_EQ(fieldTime(node, "startTime"), 1000.0) << "the field shows the time in effect again";
  }
  {
    CodeLog log;
    EXPECT_EQ(at(1011, [&] { driver->sendTime("stopTime", 1000); }), Lines({}));
    EXPECT_TRUE(log.has(0x800006a0u, "stopTime which is <= startTime sent to an active AudioClip.  This event will be ignored."));
    EXPECT_EQ(fieldTime(node, "stopTime"), 0.0);
  }
  // A stop after the start is taken and sent.
  EXPECT_EQ(at(1012, [&] { driver->sendTime("stopTime", 1020); }), Lines({"stopTime_changed 1020"}));
}

TEST_F(AudioClipTest, AStartSentWhileDownloadingIsKeptAndAppliedOnceReady) {
  ZpAudioClip* const node = clip();
  {
    CodeLog log;
    EXPECT_EQ(at(1005, [&] { driver->sendTime("startTime", 1004); }), Lines({"startTime_changed 1004"}));
    EXPECT_TRUE(log.has(0x800006a1u,
                        "startTime sent to an AudioClip which hasn't been initialized yet.  Maybe you need to wait "
                        "until it finishes downloading?"));
  }
  {
    // Long ago, it earns no hint.
    CodeLog log;
    at(20000, [&] { driver->sendTime("startTime", 1006); });
    EXPECT_FALSE(log.hasCode(0x800006a1u));
    at(20001, [&] { driver->sendTime("startTime", 1004); });
  }
  serve(kUrl, "RIFF", "audio/wav");
  ASSERT_TRUE(node->isInitialized());
  EXPECT_EQ(node->getVrmlSupport()->getStartTime(), ZmTime(1004, 0));
}

TEST_F(AudioClipTest, OnlyTheLastHolderLeavingSuspendsThePlayer) {
  ZpAudioClip* const node = readyClip();
  ScriptedPlayer* const player = lastPlayer();
  onWorker([&] {
    node->activateTraverse(1);
    node->activateTraverse(1);
    node->activateTraverse(0);
  });
  EXPECT_FALSE(player->isSuspended());
  onWorker([&] { node->activateTraverse(0); });
  EXPECT_TRUE(player->isSuspended());
  onWorker([&] { node->activateTraverse(1); });
  EXPECT_FALSE(player->isSuspended());
}

TEST_F(AudioClipTest, AUrlChangeWithoutAPlayerFetchesAgain) {
  scriptPlayers(ZM_FAIL);
  ZpAudioClip* const node = clip();
  {
    CodeLog log;
    serve(kUrl, "RIFF", "audio/wav");
    // One warning for the one URL; the list's end adds nothing.
    EXPECT_TRUE(log.has(0x800006a2u, std::string("AudioClip cannot play '") + kUrl + "': the media layer stopped it"));
    EXPECT_EQ(log.lines().size(), 1u);
  }
  scriptPlayers(ZM_BUILT_AUDIO);
  assign(node, "url", "\"http://media.test/other.wav\"");
  settled();
  ASSERT_EQ(fetchedURLs().back(), "http://media.test/other.wav");
  serve("http://media.test/other.wav", "RIFF", "audio/wav");
  EXPECT_TRUE(node->isInitialized());
  EXPECT_EQ(node->getFileName(), VbString("other.wav"));
}

TEST_F(AudioClipTest, ALocalFileItCannotPlayIsReadOnceAndReportedOnce) {
  std::string const path = testing::TempDir() + "halvorn_refused.wav";
  {
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
  }
  scriptPlayers(ZM_FAIL);
  CodeLog log;
  std::string const url = "\"file://" + path + "\"";
  made(proto_, {{"url", url.c_str()}}, {}, {});
  settled();
  long const refusals = std::count_if(log.lines().begin(), log.lines().end(),
                                      [](CodeLog::Line const& line) { return line.code == 0x800006a2u; });
  EXPECT_EQ(refusals, 1);
  EXPECT_TRUE(fetchedURLs().empty()) << "the file is not downloaded after it was read";
  EXPECT_EQ(log.lines().size(), 1u) << "the list's end adds nothing";
  std::remove(path.c_str());
}

TEST_F(AudioClipTest, RenderOutcomesWithoutSoundDestroyThePlayer) {
  struct Case {
    char const* what;
    ZmResult outcome;
  };
  for (Case const c : {Case{"video only", ZM_BUILT_VIDEO}, Case{"a failed render", ZM_FAIL}}) {
    SCOPED_TRACE(c.what);
    scriptPlayers(c.outcome == ZM_FAIL ? ZmResult(676) : c.outcome);
    size_t const before = players().size();
    CodeLog log;
    ZpAudioClip* const node = clip({{"description", "\"Bell\""}});
    serve(kUrl, "RIFF", "audio/wav");
    ASSERT_EQ(players().size(), before + 1);
    EXPECT_FALSE(node->isInitialized());
    EXPECT_EQ(node->getPlayer(), nullptr);
    EXPECT_NE(manager->getTimeManager()->getMediaManager()->verifyPlayer(players().back()), ZM_OK)
        << "the player is destroyed";
    // One warning with the URL and why; the list's end adds nothing.
    EXPECT_TRUE(log.has(0x800006a2u, std::string("AudioClip cannot play '") + kUrl + "': " +
                                         (c.outcome == ZM_FAIL ? "it is in no format the player plays"
                                                               : "it holds no sound")));
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

TEST_F(AudioClipTest, AnUnrecoverableErrorIsReportedWithTheMediaText) {
  ZpAudioClip* const node = readyClip({{"description", "\"Bell\""}});
  ScriptedPlayer* const player = lastPlayer();
  CodeLog log;
  post(player, new ZmCatastrophicErrorEvent(player, 1077));
  post(player, new ZmDurationChangedEvent(player, ZmTime(1, 0), ZmTime(1, 0)));
  await(1);
  EXPECT_TRUE(log.has(0x800006a2u, std::string("AudioClip cannot play '") + kUrl +
                                       "': its header cannot be read: it is in no format the player plays, or it is "
                                       "damaged"));
  // Later changes other than url pass through the field and never reach the player.
  EXPECT_EQ(at(1001, [&] { driver->sendTime("stopTime", 2000); }), Lines({"stopTime_changed 2000"}));
  EXPECT_EQ(node->getVrmlSupport()->getStopTime(), ZmTime(0, 0));
}

// The scene's own media manager makes the players: a WAVE file of one second reports its
// duration, and damaged WAVE and MIDI files end in their media texts while the world goes on.
TEST_F(AudioClipTest, RealPlayersReportDurationsAndTheErrorsOfBadFiles) {
  realPlayers();
  WaveFields fields;
  Bytes const second(8000, 0x80);
  Bytes const wave = WaveFileBuilder().fmt(fields).data(second).bytes();
  clip();
  serve(kUrl, std::string(wave.begin(), wave.end()), "audio/wav");
  // The clip starts at once; whether its player reports playing by then depends on the
  // renderer's thread, so only that may come with the first second.
  Lines first = await(1);
  first.erase(std::remove(first.begin(), first.end(), "isActive TRUE"), first.end());
  EXPECT_EQ(first, Lines({"time 1"}));

  struct Case {
    char const* what;
    char const* url;
    char const* mime;
    std::string bytes;
  };
  Bytes const badHeader = WaveFileBuilder().chunk("fmt ", Bytes(3, 0)).data(second).bytes();
  Case const cases[] = {
      {"a WAVE file without a usable header", "http://media.test/bad.wav", "audio/wav",
       std::string(badHeader.begin(), badHeader.end())},
      {"a MIDI file that is not one", "http://media.test/bad.mid", "audio/midi", "MThd this is not MIDI at all"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    CodeLog log;
    std::string const url = std::string("\"") + c.url + "\"";
    made(proto_, {{"url", url.c_str()}}, {}, {});
    serve(c.url, c.bytes, c.mime);
    settled();
    // One warning, by whichever player met the file (the graph player where the movie
    // filters are installed, else the WAVE player's reader), naming the URL and not the
    // temporary file that holds the download.
    std::string logged;
    size_t warnings = 0;
    for (auto const& line : log.lines()) {
      logged += "\n" + line.level + " " + line.text;
      if (line.level != "warning") continue;
      ++warnings;
      EXPECT_NE(line.text.find(c.url), std::string::npos) << line.text;
    }
    EXPECT_EQ(warnings, 1u) << logged;
  }
  EXPECT_EQ(at(2000, [&] { driver->sendTime("stopTime", 2000); }), Lines({"stopTime_changed 2000"}))
      << "the world goes on";
}

}  // namespace
