// The dashboard's state without a window: records, commands, minimizing, rows, the
// indicators and console, pointer input on laid-out records, drag feedback and the
// feedback request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempConfigFolder.h"
#include "ZpConsole.h"
#include "ZpControlPanel.h"
#include "ZpEnvSwitch.h"
#include "ZpLogTraces.h"
#include "ZpResource.h"
#include "ZpUserNavigator.h"
#include "ZpWin32ControlPanel.h"

namespace {

using U = ZpUserNavigator;
using P = ZpControlPanel;

// A panel whose drawing is recorded, laid out as a row of 20-pixel buttons (record i at
// x 22 i) so the pointer can reach every record.
class TestPanel : public ZpControlPanel {
public:
  TestPanel() { place(); }

  void place()
  {
    for (int32_t i = 0; i < 31; ++i) {
      rec(i).left = static_cast<int16_t>(22 * i);
      rec(i).top = 0;
      rec(i).width = 20;
      rec(i).height = 20;
    }
    mWidth = 800;
  }
  void setConsoleType(int32_t type) { mConsoleType = type; }
  void setDragFeedback(int32_t value) { mDragFeedback = value; }
  void setHandedness(int32_t value) { mHandedness = value; }
  void click(int32_t id)
  {
    pointerPressed(x(id), 5);
    pointerReleased(x(id), 5);
  }
  static int32_t x(int32_t id) { return 22 * id + 10; }

  std::vector<std::string> drawings;
  std::vector<bool> blinking;

protected:
  void setBlinking(bool on) override { blinking.push_back(on); }
  void viewDrawCrosshair(int32_t x, int32_t y) override
  {
    drawings.push_back("cross " + std::to_string(x) + " " + std::to_string(y));
  }
  void viewDrawRubberBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
  {
    drawings.push_back("band " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                       std::to_string(y2));
  }
};

class Dashboard : public ::testing::Test {
protected:
  TempConfigFolder config;
};

std::vector<int32_t> shownIds(const ZpControlPanel& panel)
{
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < P::kButtonCount; ++i)
    if (panel.button(i).shown) ids.push_back(i);
  return ids;
}

std::string text(char* owned)
{
  std::string out = owned ? owned : "";
  ZpResource::freeString(owned);
  return out;
}

TEST_F(Dashboard, StartsMovingWithUndoRedoAndStraightenDisabled)
{
  TestPanel panel;
  EXPECT_EQ(panel.getMajorMode(), U::GO);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(panel.panelHeight(), 0);
  for (int32_t id : {P::Rotate, P::Pan, P::Zoom, P::ToMove, P::Animation, P::CentreBackground, P::HelpRowTile,
                     P::ErrorLeft, P::WarningRight})
    EXPECT_FALSE(panel.button(id).shown) << id;
  for (int32_t id : {P::Undo, P::Redo, P::Straighten}) {
    EXPECT_EQ(panel.button(id).look, ZpPanelButton::Disabled) << id;
    EXPECT_EQ(panel.button(id).frame, ZpPanelButton::FrameDisabled) << id;
  }
  EXPECT_EQ(panel.button(P::Go).look, ZpPanelButton::Selected);
  EXPECT_EQ(panel.button(P::Gravity).look, ZpPanelButton::Selected);
  EXPECT_TRUE(panel.button(P::HideNames).shown);
  EXPECT_FALSE(panel.button(P::ShowNames).shown);
}

TEST_F(Dashboard, StartsMinimizedAndItsRestoreButtonWritesTheKey)
{
  config.writeSection("HalvornPlayer1.0", {{"PANEL_MAXIMIZED", "0"}});
  TestPanel panel;
  EXPECT_TRUE(panel.isMinimized());
  EXPECT_EQ(shownIds(panel), std::vector<int32_t>{P::Minimize});
  panel.setVisible(true);
  EXPECT_EQ(panel.panelHeight(), 7);
  panel.click(P::Minimize);
  EXPECT_FALSE(panel.isMinimized());
  EXPECT_EQ(config.readSection("HalvornPlayer1.0").at("PANEL_MAXIMIZED"), "1");
  for (int32_t id : {P::Go, P::Slide, P::Tilt, P::Gravity, P::Seek, P::Undo}) EXPECT_TRUE(panel.button(id).shown) << id;
  for (int32_t id : {P::Rotate, P::ToMove, P::ErrorLeft, P::WarningLeft, P::ShowNames, P::CentreBackground})
    EXPECT_FALSE(panel.button(id).shown) << id;
}

TEST_F(Dashboard, RowsAddToTheHeightAndTheirButtonsWriteTheKeys)
{
  TestPanel panel;
  panel.setVisible(true);
  EXPECT_EQ(panel.panelHeight(), 62 + 14 + 16);
  panel.click(P::HideHelp);
  EXPECT_EQ(panel.panelHeight(), 62 + 14);
  EXPECT_TRUE(panel.button(P::ShowHelp).shown);
  panel.click(P::HideNames);
  EXPECT_EQ(panel.panelHeight(), 62);
  EXPECT_FALSE(panel.button(P::ShowHelp).shown);
  EXPECT_TRUE(panel.button(P::ShowNames).shown);
  auto stored = config.readSection("HalvornPlayer1.0");
  EXPECT_EQ(stored.at("PANEL_LABELS"), "0");
  EXPECT_EQ(stored.at("PANEL_HELPLINE"), "0");
  panel.click(P::ShowNames);
  EXPECT_EQ(panel.panelHeight(), 62 + 14);
  EXPECT_TRUE(panel.button(P::ShowHelp).shown);
}

TEST_F(Dashboard, ViewpointCountEnablesTheViewpointButtons)
{
  struct Case {
    int32_t count;
    int32_t list, previous, next;
  };
  const int N = ZpPanelButton::Normal, D = ZpPanelButton::Disabled;
  for (const Case& c : {Case{0, D, D, D}, Case{1, N, D, D}, Case{2, N, N, N}}) {
    TestPanel panel;
    panel.setNumberOfViewpoints(c.count);
    EXPECT_EQ(panel.button(P::ViewpointList).look, c.list) << c.count;
    EXPECT_EQ(panel.button(P::PreviousViewpoint).look, c.previous) << c.count;
    EXPECT_EQ(panel.button(P::NextViewpoint).look, c.next) << c.count;
  }
}

TEST_F(Dashboard, DescriptionsFollowTheHandedness)
{
  struct Case {
    int32_t id;
    const char* right;
    const char* left;
  };
  const Case cases[] = {{P::Slide, "[ALT]  Move straight", "[CTRL]  Move straight"},
                        {P::Tilt, "[CTRL]  Tilt", "[ALT]  Tilt"},
                        {P::Pan, "[ALT]  Move the object", "[CTRL]  Move the object"},
                        {P::Zoom, "[CTRL]  Move the object", "[ALT]  Move the object"}};
  TestPanel panel;
  for (const Case& c : cases) {
    panel.setHandedness(0);
    EXPECT_EQ(text(panel.buttonHelp(panel.button(c.id))).rfind(c.right, 0), 0u) << c.id;
    panel.setHandedness(1);
    EXPECT_EQ(text(panel.buttonHelp(panel.button(c.id))).rfind(c.left, 0), 0u) << c.id;
  }
  EXPECT_EQ(text(panel.buttonName(panel.button(P::Go))), "Go");
  EXPECT_EQ(text(panel.buttonName(panel.button(P::Animation))), "");
}

TEST_F(Dashboard, NavModeMovesTheSelection)
{
  TestPanel panel;
  panel.setNavMode(U::GO, U::PAN);
  EXPECT_EQ(panel.button(P::Go).look, ZpPanelButton::Normal);
  EXPECT_EQ(panel.button(P::Slide).look, ZpPanelButton::Selected);
  panel.setUserNavigating(true);
  EXPECT_EQ(panel.button(P::Slide).frame, ZpPanelButton::FrameSpecial);
  panel.setUserNavigating(false);
  EXPECT_EQ(panel.button(P::Slide).frame, ZpPanelButton::FrameSelected);
  panel.setNavMode(U::EXAMINE, U::ZOOM);
  EXPECT_EQ(panel.getMajorMode(), U::EXAMINE);
  EXPECT_EQ(panel.getExamineMode(), U::ZOOM);
  EXPECT_EQ(panel.button(P::Zoom).look, ZpPanelButton::Selected);
  EXPECT_EQ(panel.button(P::Rotate).look, ZpPanelButton::Normal);
  EXPECT_FALSE(panel.button(P::Go).shown);
  EXPECT_TRUE(panel.button(P::ToMove).shown);
}

TEST_F(Dashboard, ChangeControlsReturnsToRotate)
{
  TestPanel panel;
  panel.click(P::ToExamine);
  EXPECT_EQ(panel.getMajorMode(), U::EXAMINE);
  panel.click(P::Zoom);
  EXPECT_EQ(panel.getExamineMode(), U::ZOOM);
  panel.click(P::ToMove);
  EXPECT_EQ(panel.getMajorMode(), U::GO);
  panel.click(P::ToExamine);
  EXPECT_EQ(panel.getExamineMode(), U::ROTATE);
  EXPECT_EQ(panel.button(P::Rotate).look, ZpPanelButton::Selected);
  EXPECT_EQ(panel.button(P::Zoom).look, ZpPanelButton::Normal);
}

TEST_F(Dashboard, PressingAndReleasingElsewhereRestoresTheFrame)
{
  TestPanel panel;
  panel.setStraightenEnabled(true);
  panel.pointerPressed(TestPanel::x(P::Straighten), 5);
  EXPECT_EQ(panel.button(P::Straighten).frame, ZpPanelButton::FrameNormalPressed);
  panel.pointerMoved(TestPanel::x(P::Seek), 5);
  EXPECT_EQ(panel.button(P::Straighten).frame, ZpPanelButton::FrameNormal);
  panel.pointerReleased(TestPanel::x(P::Seek), 5);
  EXPECT_EQ(panel.button(P::Straighten).frame, ZpPanelButton::FrameNormal);
  // A disabled button neither lights nor acts.
  panel.setUndoEnabled(false);
  panel.pointerMoved(TestPanel::x(P::Undo), 5);
  panel.pointerPressed(TestPanel::x(P::Undo), 5);
  EXPECT_EQ(panel.button(P::Undo).frame, ZpPanelButton::FrameDisabled);
  panel.pointerReleased(TestPanel::x(P::Undo), 5);
  EXPECT_EQ(panel.button(P::Undo).frame, ZpPanelButton::FrameDisabled);
}

TEST_F(Dashboard, SeekClicksArmAndDisarmADoubleClickMakesItPerpetual)
{
  TestPanel panel;
  panel.click(P::Seek);
  EXPECT_EQ(panel.getSeekState(), U::SeekOneShot);
  EXPECT_EQ(panel.button(P::Seek).look, ZpPanelButton::Selected);
  panel.click(P::Seek);
  EXPECT_EQ(panel.getSeekState(), U::SeekOff);
  EXPECT_EQ(panel.button(P::Seek).look, ZpPanelButton::Normal);
  panel.pointerDoubleClicked(TestPanel::x(P::Seek), 5);
  EXPECT_EQ(panel.getSeekState(), U::SeekPerpetual);
  EXPECT_EQ(panel.button(P::Seek).look, ZpPanelButton::Special);
  EXPECT_EQ(text(panel.buttonHelp(panel.button(P::Seek))),
            "Click on an object in the world to move closer to it, or drag to navigate.");
  panel.pointerDoubleClicked(TestPanel::x(P::Seek), 5);
  EXPECT_EQ(panel.getSeekState(), U::SeekOff);
}

TEST_F(Dashboard, HoverLightsAndLeavingRestores)
{
  TestPanel panel;
  panel.pointerMoved(TestPanel::x(P::Slide), 5);
  EXPECT_EQ(panel.button(P::Slide).frame, ZpPanelButton::FrameNormalHover);
  panel.pointerMoved(TestPanel::x(P::Go), 5);
  EXPECT_EQ(panel.button(P::Slide).frame, ZpPanelButton::FrameNormal);
  EXPECT_EQ(panel.button(P::Go).frame, ZpPanelButton::FrameSelectedHover);
  panel.pointerLeft();
  EXPECT_EQ(panel.button(P::Go).frame, ZpPanelButton::FrameSelected);
}

TEST_F(Dashboard, NoneViewerHidesAndAnErrorShowsOnlyItsIndicator)
{
  TestPanel panel;
  panel.setNoneViewer(false, U::UNDEFINED);
  EXPECT_TRUE(panel.isVisible());
  panel.setNoneViewer(true, U::UNDEFINED);
  EXPECT_FALSE(panel.isVisible());
  panel.postConsoleMessage(ZpLevel::Error, "broken");
  EXPECT_TRUE(panel.isVisible());
  EXPECT_TRUE(panel.isMinimized());
  EXPECT_EQ(shownIds(panel), (std::vector<int32_t>{P::ErrorLeft, P::ErrorRight}));
  panel.consoleStateChanged(0);
  EXPECT_FALSE(panel.isVisible());
  // Off again: the dashboard comes back.
  panel.setNoneViewer(false, U::UNDEFINED);
  EXPECT_TRUE(panel.isVisible());
}

TEST_F(Dashboard, AWarningBlinksUntilTheConsoleOpens)
{
  TestPanel panel;
  panel.postConsoleMessage(ZpLevel::Warning, "careful");
  EXPECT_TRUE(panel.button(P::WarningLeft).shown);
  EXPECT_EQ(panel.blinking, std::vector<bool>{true});
  panel.blinkStep();
  EXPECT_EQ(panel.button(P::WarningLeft).frame, 1);
  panel.blinkStep();
  EXPECT_EQ(panel.button(P::WarningRight).frame, 3);
  panel.getConsole()->show(1);
  panel.blinkStep();
  EXPECT_EQ(panel.blinking, (std::vector<bool>{true, false}));
  EXPECT_EQ(panel.button(P::WarningLeft).frame, 1);
}

TEST_F(Dashboard, AnErrorReplacesTheWarningUntilErrorsAreSeen)
{
  TestPanel panel;
  panel.postConsoleMessage(ZpLevel::Warning, "careful");
  panel.postConsoleMessage(ZpLevel::Error, "broken");
  EXPECT_FALSE(panel.button(P::WarningLeft).shown);
  EXPECT_TRUE(panel.button(P::ErrorLeft).shown);
  EXPECT_TRUE(panel.isWarningPending());
  panel.consoleStateChanged(0);
  EXPECT_FALSE(panel.button(P::ErrorLeft).shown);
  EXPECT_TRUE(panel.button(P::WarningLeft).shown);
  panel.consoleStateChanged(1);
  EXPECT_FALSE(panel.button(P::WarningLeft).shown);
  EXPECT_FALSE(panel.isWarningPending());
}

TEST_F(Dashboard, ConsoleTypeOneOpensTheConsoleAndTracesLightNothing)
{
  TestPanel panel;
  // Traces reach the console only when the user asked for them (HALVORN_TRACE).
  const bool traces = ZpLogTraces::traces().set(false);
  panel.postConsoleMessage(ZpLevel::Trace, "hidden");
  ZpLogTraces::traces().set(true);
  panel.postConsoleMessage(ZpLevel::Trace, "quiet");
  ZpLogTraces::traces().set(traces);
  EXPECT_FALSE(panel.button(P::WarningLeft).shown);
  EXPECT_FALSE(panel.button(P::ErrorLeft).shown);
  char* lines = panel.getConsole()->getText();
  EXPECT_EQ(std::string(lines ? lines : "").find("hidden"), std::string::npos);
  EXPECT_NE(std::string(lines ? lines : "").find("quiet"), std::string::npos);
  std::free(lines);
  panel.setConsoleType(1);
  panel.postConsoleMessage(ZpLevel::Error, "broken");
  EXPECT_TRUE(panel.getConsole()->isVisible());
  EXPECT_EQ(panel.getConsole()->getKind(), 0);
  EXPECT_TRUE(panel.blinking.empty());
}

TEST_F(Dashboard, FeedbackSendsTheConsoleUpToItsLimit)
{
  bool tooLong = true;
  const std::string fits(3072, 'a');
  std::string address = P::feedbackAddress("http://h", "s", fits.c_str(), &tooLong);
  EXPECT_FALSE(tooLong);
  EXPECT_EQ(address, "http://h/cgi-bin/zp_feedback.cgi?version=1.0&specs=s&consolelog=" + fits);
  const std::string over(3073, 'a');
  address = P::feedbackAddress("http://h", "s", over.c_str(), &tooLong);
  EXPECT_TRUE(tooLong);
  EXPECT_EQ(address, "http://h/cgi-bin/zp_feedback.cgi?version=1.0&specs=s&consolelog=" +
                         P::escapeFeedback(P::kCopyConsole));
}

TEST_F(Dashboard, FeedbackEscapesEverythingButUnreservedBytes)
{
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {{" ", "%20"},   {":", "%3a"},      {"\n", "%0a"},     {"\t", "%09"},
                        {"\"", "%22"},  {"\xc3\xa9", "%c3%a9"}, {"aZ0-._~", "aZ0-._~"}, {"%", "%25"}};
  for (const Case& c : cases) EXPECT_EQ(P::escapeFeedback(c.in), c.out) << c.in;
}

TEST_F(Dashboard, DragFeedbackDrawsTheCrosshairAndWhileWalkingTheBand)
{
  TestPanel panel;
  panel.setDragFeedback(1);
  panel.beginDrag(10, 10);
  panel.dragTo(20, 30);
  panel.endDrag();
  EXPECT_EQ(panel.drawings, (std::vector<std::string>{"cross 10 10", "cross 10 10"}));
  panel.drawings.clear();
  panel.setDragFeedback(2);
  panel.beginDrag(10, 10);
  panel.dragTo(20, 30);
  panel.dragTo(25, 35);
  panel.endDrag();
  EXPECT_EQ(panel.drawings, (std::vector<std::string>{"cross 10 10", "band 10 10 20 30", "band 10 10 20 30",
                                                      "band 10 10 25 35", "band 10 10 25 35", "cross 10 10"}));
  // Examining: the crosshair only.
  panel.drawings.clear();
  panel.setNavMode(U::EXAMINE, U::ROTATE);
  panel.beginDrag(10, 10);
  panel.dragTo(20, 30);
  panel.endDrag();
  EXPECT_EQ(panel.drawings, (std::vector<std::string>{"cross 10 10", "cross 10 10"}));
  // Nothing while one-shot seek is armed.
  panel.drawings.clear();
  panel.setSeekMode(U::SeekOneShot);
  panel.beginDrag(10, 10);
  panel.dragTo(20, 30);
  panel.endDrag();
  EXPECT_TRUE(panel.drawings.empty());
}

TEST_F(Dashboard, NameTextStaysInTheRow)
{
  TestPanel panel;
  // Record 28 ends at 22 * 28 + 20 = 636: the least x is 641.
  ZpPanelButton record;
  record.width = 40;
  struct Case {
    int16_t left;
    int32_t textWidth;
    int32_t x;
  };
  const Case cases[] = {{600, 30, 641}, {700, 30, 705}, {780, 40, 757}, {641, 10, 641}};
  for (const Case& c : cases) {
    record.left = c.left;
    EXPECT_EQ(panel.nameTextX(record, c.textWidth), c.x) << c.left;
  }
}

TEST(DashboardText, ViewpointTextIsCutAtACharacterBoundary)
{
  const std::string ascii(60, 'v');
  EXPECT_EQ(ZpWin32ControlPanel::viewpointDrawText(ascii), std::string(49, 'v'));
  // 48 bytes, then a two-byte character across the limit.
  const std::string split = std::string(48, 'v') + "\xc3\xa9" + "tail";
  EXPECT_EQ(ZpWin32ControlPanel::viewpointDrawText(split), std::string(48, 'v'));
  EXPECT_EQ(ZpWin32ControlPanel::viewpointDrawText("short"), "short");
}

}  // namespace
