// What the player's host does for the dashboard without a window: a snapshot that shows the
// strip, and the player's own pages handed to the web browser through xdg-open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GoldenFrame.h"
#include "HalvornRun.h"
#include "PngImage.h"
#include "ZcText.h"
#include "ZpHostLoop.h"
#include "ZpLog.h"
#include "ZpPlayerSite.h"
#include "ZpResource.h"

namespace {

namespace fs = std::filesystem;

TEST(DashboardHostTest, ASnapshotWithVisibleUIShowsTheStripUnderTheWorld) {
  fs::path const shot = fs::path(::testing::TempDir()) / ("strip_" + std::to_string(::getpid()) + ".png");
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
  HalvornRun const run =
      runHalvorn({"--size", "640x300", "--snapshot", shot.string(), "--param", "VisibleUI=true", world});
  ASSERT_EQ(run.status, 0) << run.log;
  PngImage frame;
  std::string error;
  ASSERT_TRUE(PngImage::read(shot.string(), frame, error)) << error;
  fs::remove(shot);
  // The whole window: the world above, the strip in the bottom rows.
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 300);
  EXPECT_TRUE(GoldenFrame::matches(DASHBOARD_GOLDEN, "snapshot_strip", frame));
}

struct LogLines {
  LogLines() { ZpLog::create("browser-test", &LogLines::receive, this); }
  ~LogLines() { ZpLog::destroy(); }
  static void receive(void* self, ZpLevel level, const char* text) {
    if (level == ZpLevel::Warning) static_cast<LogLines*>(self)->warnings.emplace_back(text);
  }
  std::vector<std::string> warnings;
};

class BrowserTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_browser_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "bin");
    opened_ = folder_ / "opened.txt";
    // The stand-in writes down each call's arguments, each in brackets, one call a line, in
    // one write: calls run at once, and appends of their pieces would interleave.
    std::ofstream script(folder_ / "bin" / "xdg-open");
    script << "#!/bin/sh\nline=$(for a in \"$@\"; do printf '[%s]' \"$a\"; done)\nprintf '%s\\n' \"$line\" >> '"
           << opened_.string() << "'\n";
    script.close();
    fs::permissions(folder_ / "bin" / "xdg-open", fs::perms::owner_all);
    path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (folder_ / "bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    fs::remove_all(folder_);
  }
  HRESULT follow(std::string const& url, char16_t const* frame = u"newwindow") {
    std::u16string const wide = ZcText::widen(url.c_str());
    return HlinkSimpleNavigateToString(wide.c_str(), nullptr, frame, static_cast<IOleClientSite*>(&site_), nullptr,
                                       nullptr, HLNF_OPENINNEWWINDOW, 0);
  }
  // The calls written down, once count of them are in (xdg-open runs on its own).
  std::vector<std::string> calls(size_t count) {
    std::vector<std::string> lines;
    for (auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < end;) {
      lines.clear();
      std::ifstream in(opened_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return lines;
  }

  fs::path folder_;
  fs::path opened_;
  std::string path_;
  ZpHostLoop loop_;
  std::vector<std::string> sources_;
  ZpPlayerSite site_{loop_, [this](std::string const& url) { sources_.push_back(url); }};
};

TEST_F(BrowserTest, OnlyWebAddressesAndTheHelpPageOpen) {
  char* found = ZpResource::findFile(ZpResource::kHelpFile);
  ASSERT_NE(found, nullptr);
  std::string const help = fs::weakly_canonical(found).string();
  ZpResource::freeString(found);
  std::string const pwned = (folder_ / "pwned").string();
  struct Case {
    std::string url;
    char16_t const* frame;
    std::string opened;  // empty: not opened
  };
  std::vector<Case> const cases = {
      {"http://h/help_en.html?topic=a%20b", u"newwindow", "[http://h/help_en.html?topic=a%20b]"},
      {"https://h/player/", u"target=newwindow", "[https://h/player/]"},
      // Reached through its own folder's "..": the installed page all the same.
      {"file://" + help, u"newwindow", "[" + help + "]"},
      {"file://" + fs::path(help).parent_path().string() + "/../help/index.html", u"newwindow", "[" + help + "]"},
      // Text a shell would act on is one argument, as it stands.
      {"http://h/a'b\";$(touch " + pwned + ")", u"newwindow", "[http://h/a'b\";$(touch " + pwned + ")]"},
      {"file:///etc/passwd", u"newwindow", ""},
      {"ftp://h/page.html", u"newwindow", ""},
      {"javascript:alert(1)", u"newwindow", ""},
      // A page for another frame is a world's link: not the browser's while the run has no
      // window for its user.
      {"http://h/page.html", u"_blank", ""},
  };
  LogLines log;
  std::vector<std::string> expected;
  for (Case const& c : cases) {
    EXPECT_EQ(follow(c.url, c.frame), c.opened.empty() ? S_FALSE : S_OK) << c.url;
    if (!c.opened.empty()) expected.push_back(c.opened);
  }
  // Each call runs on its own: in any order.
  std::vector<std::string> made = calls(expected.size());
  std::sort(made.begin(), made.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(made, expected);
  EXPECT_FALSE(fs::exists(pwned));
  // Each refused scheme is said once, and so is the other frame's page.
  ASSERT_EQ(log.warnings.size(), 4u);
  EXPECT_EQ(log.warnings[0],
            "'file:///etc/passwd' is not opened in a web browser: only http, https and the player's help page are");
  EXPECT_NE(log.warnings[1].find("'ftp://h/page.html' is not opened in a web browser"), std::string::npos);
  EXPECT_NE(log.warnings[2].find("'javascript:alert(1)' is not opened in a web browser"), std::string::npos);
  EXPECT_EQ(log.warnings[3],
            "Link to 'http://h/page.html' not opened: it is not a world, and a run without a window opens no web pages");
  loop_.runUntilIdle();
  EXPECT_TRUE(sources_.empty());
  // With a window, a world's link to a page opens in the browser too.
  site_.setOpensPages(true);
  EXPECT_EQ(follow("http://h/page.html", u"_blank"), S_OK);
  expected.push_back("[http://h/page.html]");
  made = calls(expected.size());
  std::sort(made.begin(), made.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(made, expected);
}

// Without xdg-open each page is one warning that says what to install; the help page is named
// by its own path, not the one it was found by.
TEST_F(BrowserTest, WithoutXdgOpenOneWarningSaysSoAndWhatToInstall) {
  fs::remove(folder_ / "bin" / "xdg-open");
  char* found = ZpResource::findFile(ZpResource::kHelpFile);
  ASSERT_NE(found, nullptr);
  std::string const help = fs::weakly_canonical(found).string();
  std::string const roundabout = fs::path(help).parent_path().string() + "/../" +
                                 fs::path(help).parent_path().filename().string() + "/./" +
                                 fs::path(help).filename().string();
  ZpResource::freeString(found);
  std::string const missing = "' is not opened: xdg-open, which opens web pages, was not found; installing the "
                              "xdg-utils package provides it";
  struct Case {
    std::string url;
    std::string named;
  } const cases[] = {{"http://h/help_en.html", "http://h/help_en.html"}, {"file://" + roundabout, help}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.url);
    LogLines log;
    EXPECT_EQ(follow(c.url), S_FALSE);
    EXPECT_EQ(log.warnings, (std::vector<std::string>{"'" + c.named + missing}));
  }
}

}  // namespace
