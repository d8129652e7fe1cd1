/*
 * Checks how startMediaManager carries the stored preferences over to the media manager, and what
 * it does when the view has no media window or the platform check fails. Each test prepares the
 * preferences, the view or the check result first and then makes the call, since that is when they
 * are read. Results are seen in the media manager's getters, the log and the fetches recorded by
 * the container.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "ZmManager.h"
#include "ZmWin32Window.h"
#include "ZpPreferences.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "ZpView.h"
#include "checkPlatform.h"
#include "support/SceneTestSupport.h"

namespace {

using routetest::CodeLog;

// A view whose windows exist: it has a media window to give the media manager.
class WindowedView : public ZpView {
public:
  ZpControlPanel* getControlPanel() const override { return nullptr; }
  ZmWindow* getMediaWindow() const override { return window_.get(); }

private:
  // The handle is an arbitrary number and no real window stands behind it. The view owns the
  // wrapper, so the pointer from getMediaWindow is good only while the view lives.
  std::unique_ptr<ZmWin32Window> window_ = std::make_unique<ZmWin32Window>(reinterpret_cast<void*>(0x1234));
};

class SceneMediaStart : public scenetest::SceneFixture {
protected:
  void TearDown() override {
    // The result is set through a free function and would outlive this fixture, so it is put back
    // before the next test runs.
    setCheckPlatformResult(1, -1);
    SceneFixture::TearDown();
  }
  ZmManager* media() { return manager->getTimeManager()->getMediaManager(); }
  // The manager is not given this object; the values reach it through the preference store of the
  // same name.
  std::unique_ptr<ZpPreferences> prefs{ZpPreferences::create("HalvornPlayer1.0")};
};

TEST_F(SceneMediaStart, AppliesTheAudioPreferences) {
  scene->attachView(new WindowedView);
  prefs->setInt("mute", 1);
  prefs->setBool("spatialize", false);
  // Stored numbers are translated: configuration 2 becomes MONO and mute 1 becomes MUTE_MINIMIZED.
  // With midiSounds at 0 the custom count of 4 is the channel limit, and a latency of 250 becomes
  // 250 * 1000 = 250000 in the ZmTime.
  prefs->setInt("speakerConfiguration", 2);
  prefs->setInt("speakerAngle", 45);
  prefs->setInt("midiSounds", 0);
  prefs->setInt("customMidiSounds", 4);
  prefs->setInt("startUpLatency", 250);
  CodeLog log;
  manager->startMediaManager();
  EXPECT_FALSE(log.hasCode(0x8000057eu)) << "the window was accepted";
  EXPECT_EQ(media()->getAudibleMode(), MUTE_MINIMIZED);
  EXPECT_EQ(media()->getSpatializeSounds(), 0);
  EXPECT_EQ(media()->getSpeakerConfig().type, ZmSpeakerConfiguration::MONO);
  EXPECT_EQ(media()->getSpeakerConfig().angle, 45);
  EXPECT_EQ(media()->getMaxAudioChannels(), 4);
  EXPECT_EQ(media()->getStartUpLatency(), ZmTime(0, 250000));
}

TEST_F(SceneMediaStart, DefaultsGiveStereoAutomaticChannelsAndAudibleWhenActive) {
  scene->attachView(new WindowedView);
  // No preference has been written, so the values below are the fallbacks, among them -1 for the
  // channel limit.
  manager->startMediaManager();
  EXPECT_EQ(media()->getAudibleMode(), MUTE_NOT_ACTIVE);
  EXPECT_EQ(media()->getSpatializeSounds(), 1);
  EXPECT_EQ(media()->getSpeakerConfig().type, ZmSpeakerConfiguration::STEREO);
  EXPECT_EQ(media()->getSpeakerConfig().angle, 30);
  EXPECT_EQ(media()->getMaxAudioChannels(), -1);
  EXPECT_EQ(media()->getStartUpLatency(), ZmTime(0, 100000));
}

TEST_F(SceneMediaStart, ARefusedWindowIsWarnedAndAudioSettingsStillApply) {
  prefs->setInt("mute", 2);
  CodeLog log;
  manager->startMediaManager();  // the stand-in view has no media window
  EXPECT_TRUE(log.has(0x8000057du, "Halvorn Player's media core failed to start: error code 0x201"));
  EXPECT_TRUE(log.has(0x8000057eu, "Failed to fully initialize the media manager.  Audio and video disabled."));
  // The mute setting of 2 still arrives, so a refused window must not make the call return before
  // the preferences are applied.
  EXPECT_EQ(media()->getAudibleMode(), MUTE_NEVER);
}

TEST_F(SceneMediaStart, AFailedPlatformCheckOpensTheExplanationOnce) {
  std::filesystem::path data = std::filesystem::path(config.path()) / "data";
  std::filesystem::create_directories(data);
  // The temporary stream closes at the end of this statement, so the page is complete on disk
  // before it is looked for.
  std::ofstream(data / "platform.html") << "<html></html>";
  ScopedEnv dataFolder("HALVORN_DATA", data.c_str());
  setCheckPlatformResult(1, 0);
  bool checked = false;
  prefs->getBool("Platform Checked", checked, false);
  ASSERT_FALSE(checked);
  manager->startMediaManager();
  prefs->getBool("Platform Checked", checked, false);
  EXPECT_TRUE(checked);
  auto fetches = container.fetches();
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].url, (data / "platform.html").string());
  EXPECT_EQ(fetches[0].target, "target=newwindow");
  // The flag stored by the first call suppresses a second page, even though the check result is
  // still set to fail.
  manager->startMediaManager();
  EXPECT_EQ(container.fetches().size(), 1u) << "checked once only";
}

TEST_F(SceneMediaStart, APassedPlatformCheckOpensNothing) {
  setCheckPlatformResult(1, 1);
  manager->startMediaManager();
  EXPECT_TRUE(container.fetches().empty());
  bool checked = false;
  prefs->getBool("Platform Checked", checked, false);
  // A passed check is recorded as well, so the flag means that the check was made, not that it
  // failed.
  EXPECT_TRUE(checked);
}

}  // namespace
