// The dashboard's window in a headless view: commands crossing threads, the host's
// VisibleUI setting, missing graphics, and texts still queued when the window goes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <cstdlib>

#include "ZpConsole.h"
#include "ZsModules.h"
#include "ZpControlPanel.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "support/ViewScene.h"

namespace {

using namespace viewtest;

ViewScene::Options withDashboard(bool shown)
{
  ViewScene::Options options;
  options.width = 640;
  options.height = 240;
  options.dashboard = shown;
  return options;
}

// A viewpoint text set from a thread of its own, whose buffer changes once the call returns.
void postViewpointTextFromAnotherThread(ZpWin32ControlPanel* panel)
{
  // The buffer is overwritten after the call returns and freed when the thread ends, so a panel
  // that queued only the pointer would later read x's or freed memory.
  std::thread other([panel] {
    std::string text = "Entrance hall";
    panel->setViewpointString(text.c_str());
    text.assign(20, 'x');
  });
  // The joining thread isn't pumping messages, so a setter that waited for it would hang the test
  // here. Once the join returns, the post has been made.
  other.join();
}

TEST(DashboardWindow, ACommandFromAnotherThreadWaitsForThePump)
{
  ViewScene scene(withDashboard(true));
  ZpWin32ControlPanel* panel = scene.view()->getPanel();
  ASSERT_NE(panel->getWindow(), nullptr);
  std::thread other([panel] { panel->setUndoEnabled(true); });
  other.join();
  // The other thread has finished, but no message has been pumped yet. A setter that touched the
  // button directly would already show Normal.
  EXPECT_EQ(panel->button(ZpControlPanel::Undo).look, ZpPanelButton::Disabled);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(panel->button(ZpControlPanel::Undo).look, ZpPanelButton::Normal);
  // On the user-interface thread it is done before the call returns.
  panel->setUndoEnabled(false);
  EXPECT_EQ(panel->button(ZpControlPanel::Undo).look, ZpPanelButton::Disabled);
}

TEST(DashboardWindow, ShownItTakesItsHeightFromTheRenderWindow)
{
  ViewScene scene(withDashboard(true));
  ZpWin32ControlPanel* panel = scene.view()->getPanel();
  panel->setNoneViewer(false, 99);
  scene.settle();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_GT(panel->panelHeight(), 0);
  // Panel and render area share the 240 rows: a panel 40 high would leave 200.
  EXPECT_EQ(scene.view()->getRenderHeight(), 240 - panel->panelHeight());
}

TEST(DashboardWindow, TheHostsVisibleUIOffKeepsItsHeightAtZero)
{
  ViewScene scene(withDashboard(false));
  ZpWin32ControlPanel* panel = scene.view()->getPanel();
  panel->setNoneViewer(false, 99);
  // The panel is asked outright to show itself, so the test proves that the host's setting wins
  // over this call.
  panel->setVisible(true);
  scene.settle();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(panel->panelHeight(), 0);
  EXPECT_EQ(scene.view()->getRenderHeight(), 240);
}

TEST(DashboardWindow, MissingGraphicsAreAnErrorAndAnEmptyStrip)
{
  // Set before the scene is built and undone after it is gone, so the module is absent for the
  // panel's whole life and present again for later tests.
  ZsModules::setAbsent("hv10_graphicspos", true);
  std::string logged;
  {
    ViewScene scene(withDashboard(true));
    ZpWin32ControlPanel* panel = scene.view()->getPanel();
    EXPECT_EQ(panel->getSpriteBitmap(), nullptr);
    EXPECT_EQ(panel->hitTest(10, 10), -1);
    EXPECT_TRUE(panel->isErrorShown());
    // The text belongs to the caller, who frees it, and it may be null. It is copied so that it
    // can be checked after the scene is gone.
    char* text = panel->getConsole()->getText();
    logged = text ? text : "";
    std::free(text);
  }
  ZsModules::setAbsent("hv10_graphicspos", false);
  EXPECT_NE(logged.find("Unable to load control panel graphics."), std::string::npos) << logged;
}

TEST(DashboardWindow, ATextStillQueuedWhenTheWindowGoesIsDropped)
{
  ViewScene scene(withDashboard(true));
  ZpWin32ControlPanel* panel = scene.view()->getPanel();
  postViewpointTextFromAnotherThread(panel);
  // Destroyed before any pump, so the text is still in the queue when its window goes.
  panel->destroyWindow();
  ZsTestDriver::pumpUntilIdle();
  EXPECT_FALSE(panel->hasViewpointText());
  // A direct call on this thread leaves no text either once the window is gone.
  panel->setViewpointString("late");
  EXPECT_FALSE(panel->hasViewpointText());
}

TEST(DashboardWindow, APostedViewpointTextIsACopy)
{
  ViewScene scene(withDashboard(true));
  ZpWin32ControlPanel* panel = scene.view()->getPanel();
  postViewpointTextFromAnotherThread(panel);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(panel->viewpointText(), "Entrance hall");
}

TEST(DashboardWindow, RightPressesOpenTheMousePageWhateverKeysAreHeld)
{
  ViewScene scene(withDashboard(true));
  ZpWin32ControlPanel* panel = scene.view()->getPanel();
  panel->setNoneViewer(false, 99);
  scene.settle();
  std::vector<int> pages;
  ZsTestDriver::onPropertySheet([&pages](HWND sheet) { pages.push_back(ZsTestDriver::sheetPage(sheet)); });
  RECT area{};
  GetWindowRect(static_cast<HWND>(panel->getWindow()), &area);
  // 0 stands for no key held. The three rounds should each add one entry to pages.
  for (int key : {0, VK_SHIFT, VK_CONTROL}) {
    if (key) ZsTestDriver::keyDown(key);
    ZsTestDriver::click(2, area.left + 5, area.top + 20);
    ZsTestDriver::pumpUntilIdle();
    if (key) ZsTestDriver::keyUp(key);
    // Apart, so no press is a double click.
    scene.advance(1000);
  }
  // The callback refers to the local pages, so it is removed before the test returns.
  ZsTestDriver::onPropertySheet(nullptr);
  // Pages count from 0 in the sheet's own order, World, Performance, Mouse, so the Mouse page is
  // 2.
  EXPECT_EQ(pages, (std::vector<int>{2, 2, 2}));
}

}  // namespace
