// Buttons of the strip driving the player's own navigator through headless pointer
// messages: modes, viewpoints, undo, a drag out of a mode button and the viewpoint menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "PngImage.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpNavController.h"
#include "ZpUserNavigator.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZsMenu.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "support/NavScene.h"

namespace {

using navigationtest::NavScene;
using U = ZpUserNavigator;
using P = ZpControlPanel;

// First gives no position, so it takes the VRML default of 0 0 10, while Second stands at z 20. A
// move between them therefore covers 10 units along z, which is what the transition test measures.
constexpr char const* kWorld =
    "#VRML V2.0 utf8\nNavigationInfo { type [\"WALK\" \"EXAMINE\" \"ANY\"] }\n"
    "DEF First Viewpoint { description \"First\" }\nDEF Second Viewpoint { position 0 0 20 description \"Second\" }\n"
    "Transform { translation 0 0 -5 children Shape { geometry Box { } } }\n";

// The 300 rows hold both the world and the strip: the last test expects a render height of 300
// minus the panel's height.
viewtest::ViewScene::Options strip()
{
  viewtest::ViewScene::Options options;
  options.width = 640;
  options.height = 300;
  options.dashboard = true;
  return options;
}

// The Viewpoint on top of the binding stack.
ZpNode* boundViewpoint(NavScene& scene)
{
  // The lambda fills node through a reference, so the worker must have run it before the return
  // reads it. The cast gives null when the stack's top is null or no ZpNode.
  ZpNode* node = nullptr;
  scene.onWorker([&] {
    node = dynamic_cast<ZpNode*>(scene.manager()->getBindingStackMgr()->getTop(ZpBindingStackMgr::kViewpoint));
  });
  return node;
}

class DashboardNavigation : public ::testing::Test {
protected:
  void load(std::string const& world = kWorld)
  {
    ASSERT_TRUE(scene.load(world));
    scene.frameAfter(10);
    scene.view().settle();
    ASSERT_TRUE(panel()->isVisible());
  }
  ZpWin32ControlPanel* panel() { return scene.panel(); }
  // The record's position counts from the panel window's corner, so the window's screen origin is
  // added. A record at left 100 and width 30 in a window at x 0 gives x 115. Both are read at each
  // call, so a changed layout is followed.
  POINT inside(int32_t id)
  {
    const ZpPanelButton& record = panel()->button(id);
    RECT area{};
    GetWindowRect(static_cast<HWND>(panel()->getWindow()), &area);
    return POINT{area.left + record.left + record.width / 2, area.top + record.top + record.height / 2};
  }
  void click(int32_t id)
  {
    const POINT at = inside(id);
    ZsTestDriver::pointerMove(at.x, at.y);
    ZsTestDriver::click(0, at.x, at.y);
    scene.view().settle();
    // The navigator serves the button's request at the next frame.
    scene.frameAfter(10);
    // Apart, so the next click is no double click.
    scene.view().advance(1000);
  }

  // Google Test builds a new fixture for each test, so modes, bindings and undo steps start
  // afresh.
  NavScene scene{strip()};
};

TEST_F(DashboardNavigation, RotateAfterZoomAsksForRotating)
{
  load();
  click(P::ToExamine);
  EXPECT_EQ(scene.navigator()->getRequestedMajorMode(), U::EXAMINE);
  click(P::Zoom);
  EXPECT_EQ(scene.navigator()->getRequestedMinorMode(), U::ZOOM);
  click(P::Rotate);
  // The checks above read requested modes; those below read the current ones, so a further frame
  // runs after the one in click.
  scene.frameAfter(10);
  EXPECT_EQ(scene.navigator()->getMajorMode(), U::EXAMINE);
  EXPECT_EQ(scene.navigator()->getMinorMode(), U::ROTATE);
}

TEST_F(DashboardNavigation, NextViewpointTakesTwoSecondsAndUndoReturns)
{
  load();
  ASSERT_EQ(panel()->button(P::NextViewpoint).look, ZpPanelButton::Normal);
  // Taken before the click, as both the halfway check and the undo check compare against it.
  const ZptVec3f start = scene.cameraPosition();
  click(P::NextViewpoint);
  // The click's frame served the request; the next binds it and starts the transition.
  scene.frameAfter(10);
  EXPECT_EQ(boundViewpoint(scene), scene.named("Second"));
  scene.frameAfter(1000);
  const ZptVec3f half = scene.cameraPosition();
  // The bounds are wide, z 11 to 19 on a way from 10 to 20, so they prove a move under way without
  // fixing its speed curve.
  EXPECT_GT(half[2], start[2] + 1.0f);
  EXPECT_LT(half[2], 19.0f);
  scene.frameAfter(1000);
  EXPECT_NEAR(scene.cameraPosition()[2], 20.0f, 1e-3f);
  scene.view().settle();
  ASSERT_EQ(panel()->button(P::Undo).look, ZpPanelButton::Normal);
  click(P::Undo);
  // As on the way out, short frames come first so the return is under way before the 2000 ms step,
  // which spans a whole transition.
  scene.frameAfter(10);
  scene.frameAfter(10);
  scene.frameAfter(2000);
  EXPECT_NEAR(scene.cameraPosition()[2], start[2], 1e-3f);
}

TEST_F(DashboardNavigation, DraggingOutOfSlideIsPanForTheDragOnly)
{
  load();
  // Created after load, so the log starts with the drag's own input.
  viewtest::InputLog log(scene.manager());
  const POINT slide = inside(P::Slide);
  ZsTestDriver::pointerMove(slide.x, slide.y);
  // The click helper would release at once; here the button has to stay down while the pointer
  // leaves the strip.
  ZsTestDriver::pointerButton(0, true, slide.x, slide.y);
  scene.view().settle();
  // Up out of the button into the world.
  ZsTestDriver::pointerMove(slide.x, slide.y - 40);
  ZsTestDriver::pointerMove(slide.x + 60, slide.y - 40);
  scene.view().settle();
  // The request is served by the next frame.
  scene.frameAfter(10);
  EXPECT_EQ(scene.navigator()->getRequestedMinorMode(), U::PAN);
  scene.frameAfter(100);
  EXPECT_EQ(scene.navigator()->getMinorMode(), U::PAN);
  ZsTestDriver::pointerButton(0, false, slide.x + 60, slide.y - 40);
  scene.view().settle();
  scene.frameAfter(10);
  EXPECT_EQ(scene.navigator()->getRequestedMinorMode(), U::WALK);
  std::vector<std::string> buttons;
  for (const std::string& event : log.events())
    if (event.rfind("mouseButtons", 0) == 0) buttons.push_back(event);
  // Comparing the whole list makes a lost, doubled or reordered button event fail.
  EXPECT_EQ(buttons, (std::vector<std::string>{"mouseButtons 1 0 0", "mouseButtons 2 0 0"}));
  EXPECT_TRUE(log.allOnWorker());
  // The mode the frame served reaches the strip on its own thread.
  scene.frameAfter(10);
  scene.view().settle();
  EXPECT_EQ(panel()->button(P::Go).look, ZpPanelButton::Selected);
}

TEST_F(DashboardNavigation, ThirtyViewpointsMakeTwoColumns)
{
  std::string world = "#VRML V2.0 utf8\n";
  for (int i = 0; i < 30; ++i)
    world += "DEF V" + std::to_string(i) + " Viewpoint { position 0 0 " + std::to_string(10 + i) +
             " description \"Place " + std::to_string(i) + "\" }\n";
  load(world);
  std::vector<ZsMenuItem> items;
  // The chooser stands in for the user and picks index 27. It holds a reference to the local
  // items, so it is removed before the test ends.
  ZsMenu::setChooser([&items](const std::vector<ZsMenuItem>& shown) {
    items = shown;
    return 27;
  });
  const POINT list = inside(P::ViewpointList);
  ZsTestDriver::pointerButton(0, true, list.x, list.y);
  ZsTestDriver::pointerButton(0, false, list.x, list.y);
  scene.view().settle();
  ZsMenu::setChooser(nullptr);
  scene.frameAfter(10);
  scene.frameAfter(10);
  // This must stop the test on a short list, because items[27] is read below.
  ASSERT_EQ(items.size(), 30u);
  for (size_t i = 0; i < items.size(); ++i) {
    // With 30 entries the break falls at 25, giving columns of 25 and 5; index 50 would matter
    // from 51 entries on.
    EXPECT_EQ(items[i].columnBreak, i == 25 || i == 50) << i;
    // V0 comes first in the world and is bound at loading, so it carries the check mark while the
    // menu is open.
    EXPECT_EQ(items[i].checked, i == 0) << i;
  }
  EXPECT_EQ(items[27].text, "Place 27");
  EXPECT_EQ(boundViewpoint(scene), scene.named("V27"));
  EXPECT_FALSE(panel()->isPopupMenuOpen());
}

TEST_F(DashboardNavigation, TheWindowShowsTheWorldAboveTheStrip)
{
  load();
  // Setting the text here gives the strip known wording before it is compared with the stored
  // picture.
  panel()->setViewpointString("First");
  scene.frameAfter(10);
  scene.view().settle();
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = ZsTestDriver::readClient(scene.view().host(), width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 300);
  EXPECT_EQ(scene.view().view()->getRenderHeight(), 300 - panel()->panelHeight());
  const PngImage picture =
      PngImage::fromPixels(pixels.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), width * 4);
  EXPECT_TRUE(GoldenFrame::matches(DASHBOARD_GOLDEN, "player_window", picture));
}

}  // namespace
