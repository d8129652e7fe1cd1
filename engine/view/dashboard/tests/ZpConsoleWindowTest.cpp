// The console as a window of its own: opened by the dashboard at the geometry the player
// preferences keep, drawing its lines, and handing its geometry back when moved, resized
// or closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "ZpLog.h"
#include "ZpPlayerPrefs.h"
#include "ZpPreferences.h"
#include "ZpWin32Console.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "support/ViewScene.h"

namespace {

using namespace viewtest;
using P = ZpControlPanel;

ViewScene::Options withDashboard()
{
  ViewScene::Options options;
  options.width = 640;
  options.height = 240;
  options.dashboard = true;
  return options;
}

class ConsoleWindow : public ::testing::Test {
protected:
  void SetUp() override
  {
    scene = std::make_unique<ViewScene>(withDashboard());
    panel = scene->view()->getPanel();
    panel->setNoneViewer(false, 99);
    scene->settle();
  }
  void TearDown() override { scene.reset(); }

  ZpWin32Console* console() const { return dynamic_cast<ZpWin32Console*>(panel->getConsole()); }
  HWND consoleWindow() const { return console() ? console()->getWindow() : nullptr; }
  RECT consoleRect() const
  {
    RECT rect{};
    GetWindowRect(consoleWindow(), &rect);
    return rect;
  }
  void clickRecord(int32_t id)
  {
    RECT strip{};
    GetWindowRect(static_cast<HWND>(panel->getWindow()), &strip);
    const ZpPanelButton& record = panel->button(id);
    ZsTestDriver::click(0, strip.left + record.left + record.width / 2, strip.top + record.top + record.height / 2);
    scene->settle();
  }
  // The geometry as stored in the preferences file.
  std::vector<int32_t> storedGeometry() const
  {
    std::unique_ptr<ZpPreferences> section(ZpPreferences::create(ZpPlayerPrefs::kSection));
    std::vector<int32_t> values;
    for (const char* key : {"consolePosX", "consolePosY", "consoleWidth", "consoleHeight"}) {
      int32_t value = 0;
      section->getInt(key, value, -99);
      values.push_back(value);
    }
    return values;
  }

  std::unique_ptr<ViewScene> scene;
  ZpWin32ControlPanel* panel = nullptr;
};

bool sameRect(const RECT& a, const RECT& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(ConsoleWindow, TheErrorIndicatorOpensItAsATopLevelWindowAtTheKeptGeometry)
{
  panel->setConsoleGeometry(120, 90, 500, 320);
  panel->postConsoleMessage(ZpLevel::Error, "broken line");
  scene->settle();
  ASSERT_TRUE(panel->isErrorShown());
  ASSERT_NE(console(), nullptr);
  EXPECT_EQ(consoleWindow(), nullptr);

  clickRecord(P::ErrorLeft);
  HWND window = consoleWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_TRUE(sameRect(consoleRect(), RECT{120, 90, 620, 410}));
  EXPECT_EQ(console()->getKind(), 0);
  // Clicked again it is raised, not made anew.
  clickRecord(P::ErrorLeft);
  EXPECT_EQ(consoleWindow(), window);
}

TEST_F(ConsoleWindow, WithoutAKeptPlaceOrSizeItTakesTheDefaults)
{
  struct Case {
    int32_t x, y, width, height;
    RECT expected;
  };
  const Case cases[] = {
      {-1, -1, 450, 300, RECT{40, 40, 490, 340}},  // the preferences' defaults
      {-1, 70, 200, 100, RECT{40, 40, 240, 140}},  // half a position is none
      {10, 20, 0, -5, RECT{10, 20, 460, 320}},     // no size
  };
  for (const Case& c : cases) {
    panel->setConsoleGeometry(c.x, c.y, c.width, c.height);
    panel->showConsole(true);
    scene->settle();
    ASSERT_NE(consoleWindow(), nullptr) << c.x << " " << c.y;
    EXPECT_TRUE(sameRect(consoleRect(), c.expected)) << c.x << " " << c.y << " " << c.width << " " << c.height;
    panel->showConsole(false);
    scene->settle();
    EXPECT_EQ(consoleWindow(), nullptr);
  }
}

TEST_F(ConsoleWindow, ItsLinesAreDrawnNewestAtTheBottomInTheColoursOfTheirLevels)
{
  panel->showConsole(true);
  scene->settle();
  HWND window = consoleWindow();
  ASSERT_NE(window, nullptr);
  // Logged from another thread while it is open.
  std::thread other([this] {
    panel->postConsoleMessage(ZpLevel::Warning, "careful");
    panel->postConsoleMessage(ZpLevel::Error, "broken");
  });
  other.join();
  scene->settle();

  int width = 0, height = 0;
  std::vector<uint32_t> pixels = ZsTestDriver::readClient(window, width, height);
  const int row = console()->lineHeight();
  ASSERT_GT(row, 0);
  struct Inks {
    int red = 0, amber = 0, dark = 0;
  };
  // Counts the inks of the band'th row of text from the bottom.
  auto band = [&](int index) {
    Inks inks;
    const int bottom = height - ZpWin32Console::kMargin - index * row;
    for (int y = std::max(0, bottom - row); y < bottom; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (r - g > 80 && std::abs(g - b) < 20) ++inks.red;
        if (g - b > 40 && r > g) ++inks.amber;
        if (r < 110 && std::abs(r - g) < 10 && std::abs(g - b) < 10) ++inks.dark;
      }
    return inks;
  };
  // Traces of the scene may come after them; the two lines are adjacent rows, the error
  // below the warning, each in its own colour.
  const int rows = (height - 2 * ZpWin32Console::kMargin) / row;
  int errorRow = -1, warningRow = -1;
  for (int i = 0; i < rows; ++i) {
    const Inks inks = band(i);
    if (inks.red > 10 && errorRow < 0) {
      errorRow = i;
      EXPECT_EQ(inks.amber, 0);
    }
    if (inks.amber > 10 && warningRow < 0) {
      warningRow = i;
      EXPECT_EQ(inks.red, 0);
    }
  }
  ASSERT_GE(errorRow, 0);
  EXPECT_EQ(warningRow, errorRow + 1);
  // The rows under the error are the scene's traces in grey, never blank.
  for (int i = 0; i < errorRow; ++i) EXPECT_GT(band(i).dark, 0) << i;
}

TEST_F(ConsoleWindow, MovedResizedAndClosedItKeepsItsGeometryForTheNextWindow)
{
  panel->setConsoleGeometry(100, 100, 450, 300);
  panel->postConsoleMessage(ZpLevel::Error, "broken");
  scene->settle();
  panel->showConsole(true);
  scene->settle();
  HWND first = consoleWindow();
  ASSERT_NE(first, nullptr);

  MoveWindow(first, 200, 150, 400, 260, TRUE);
  scene->settle();
  EXPECT_EQ(storedGeometry(), (std::vector<int32_t>{200, 150, 400, 260}));
  ZsTestDriver::resizeWindow(first, 420, 280);
  scene->settle();
  EXPECT_EQ(storedGeometry(), (std::vector<int32_t>{200, 150, 420, 280}));

  // Closed by the user: gone, hidden, and the errors it showed are seen.
  ZsTestDriver::closeWindow(first);
  scene->settle();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(consoleWindow(), nullptr);
  EXPECT_FALSE(console()->isVisible());
  EXPECT_FALSE(panel->isErrorShown());
  int32_t x = 0, y = 0, width = 0, height = 0;
  panel->getConsoleGeometry(&x, &y, &width, &height);
  EXPECT_EQ((std::vector<int32_t>{x, y, width, height}), (std::vector<int32_t>{200, 150, 420, 280}));

  panel->showConsole(true);
  scene->settle();
  ASSERT_NE(consoleWindow(), nullptr);
  EXPECT_TRUE(sameRect(consoleRect(), RECT{200, 150, 620, 430}));
}

TEST_F(ConsoleWindow, ItGoesWithItsDashboard)
{
  panel->showConsole(true);
  scene->settle();
  HWND window = consoleWindow();
  ASSERT_NE(window, nullptr);
  scene.reset();
  ZsTestDriver::pumpUntilIdle();
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
