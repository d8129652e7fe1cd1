// The strip drawn from the graphics libraries, 640 pixels wide, in a headless host window:
// its looks compared with golden pictures, the sprite and mask cases, the two ways of
// masking, the palette of 8-bit screens and the viewpoint menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "PngImage.h"
#include "ScopedEnv.h"
#include "TempConfigFolder.h"
#include "ZpConsole.h"
#include "ZpUserNavigator.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32PanelGraphics.h"
#include "ZpWin32View.h"
#include "ZsCursor.h"
#include "ZsMenu.h"
#include "ZsModules.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

using U = ZpUserNavigator;
using P = ZpControlPanel;

constexpr int kWidth = 640;

// A dashboard of its own (no view) in a host window.
class StripPanel : public ZpWin32ControlPanel {
public:
  StripPanel() : ZpWin32ControlPanel(nullptr) {}
  std::vector<uint32_t>& spritePositions() { return mSpritePositions; }
  std::vector<uint32_t>& maskPositions() { return mMaskPositions; }
  void redrawAll()
  {
    drawBackground();
    drawAllButtons();
    drawViewpointText(false);
  }
  bool maskHit(int32_t id, int32_t x, int32_t y) { return hitsMask(button(id), x, y); }
};

LRESULT hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProcA(window, message, wParam, lParam);
}

class Strip : public ::testing::Test {
protected:
  void SetUp() override { start(24); }

  void start(int bits)
  {
    ZsTestDriver::useManualClock(1000);
    ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(1024, 768, bits));
    ZpWin32View::registerWindowClasses();
    WNDCLASSA host{};
    host.lpfnWndProc = hostProc;
    host.lpszClassName = "DashboardTestHost";
    RegisterClassA(&host);
    mHost = CreateWindowExA(0, "DashboardTestHost", "Host", WS_POPUP, 0, 0, kWidth, 200, nullptr, nullptr, nullptr,
                            nullptr);
    ShowWindow(mHost, SW_SHOW);
    panel = std::make_unique<StripPanel>();
    panel->setNoneViewer(false, U::UNDEFINED);
    ASSERT_GE(panel->attach({0, 0, kWidth, 200, mHost}), 0);
    // What the view's layout does: the strip at the bottom, at its height.
    MoveWindow(window(), 0, 200 - panel->panelHeight(), kWidth, panel->panelHeight(), TRUE);
    ZsTestDriver::pumpUntilIdle();
  }

  void TearDown() override
  {
    panel.reset();
    if (mHost) DestroyWindow(mHost);
    ZsTestDriver::pumpUntilIdle();
    ZpWin32View::unregisterWindowClasses();
    ZsTestDriver::useRealClock();
  }

  HWND window() const { return static_cast<HWND>(panel->getWindow()); }

  // The window's pixels; repaint: after a full repaint (which clears the text rows).
  PngImage picture(bool repaint = true)
  {
    // What the view's layout does when the strip's height changes.
    RECT area{};
    GetClientRect(window(), &area);
    if (area.bottom != panel->panelHeight())
      MoveWindow(window(), 0, 200 - panel->panelHeight(), kWidth, panel->panelHeight(), TRUE);
    if (repaint) InvalidateRect(window(), nullptr, FALSE);
    ZsTestDriver::pumpUntilIdle();
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = ZsTestDriver::readClient(window(), width, height);
    return PngImage::fromPixels(pixels.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), width * 4);
  }

  ::testing::AssertionResult looksLike(const std::string& name, bool repaint = true)
  {
    return GoldenFrame::matches(DASHBOARD_GOLDEN, name, picture(repaint));
  }

  // A point inside a record, in screen coordinates (the host is at the origin).
  POINT inside(int32_t id)
  {
    const ZpPanelButton& record = panel->button(id);
    RECT area{};
    GetWindowRect(window(), &area);
    return POINT{area.left + record.left + record.width / 2, area.top + record.top + record.height / 2};
  }

  TempConfigFolder config;
  ScopedEnv display{"HALVORN_DISPLAY", "headless"};
  HWND mHost = nullptr;
  std::unique_ptr<StripPanel> panel;
};

TEST_F(Strip, LoadsTheMediumGraphics)
{
  EXPECT_NE(panel->getSpriteBitmap(), nullptr);
  EXPECT_STREQ(panel->graphics().lastBitmapLibrary(), "hv10_graphicsmed16.dll");
  EXPECT_EQ(panel->button(P::Go).width, 30);
  EXPECT_EQ(panel->button(P::Go).height, 32);
  EXPECT_EQ(panel->panelHeight(), 36 + 14 + 16);
  // The centre group is centred; the right group sits at the right edge.
  EXPECT_EQ(panel->getCentreOrigin(), (kWidth - 232) / 2 + 1);
  EXPECT_EQ(panel->button(P::Logo).left, kWidth - 48);
  EXPECT_TRUE(panel->button(P::Logo).shown);
  EXPECT_TRUE(panel->button(P::NextViewpoint).shown);
}

TEST_F(Strip, Walking) { EXPECT_TRUE(looksLike("walking")); }

TEST_F(Strip, Examining)
{
  panel->setNavMode(U::EXAMINE, U::ROTATE);
  EXPECT_TRUE(looksLike("examining"));
}

TEST_F(Strip, MinimizedAndRestored)
{
  ZsTestDriver::click(0, inside(P::Minimize).x, inside(P::Minimize).y);
  ZsTestDriver::pumpUntilIdle();
  ASSERT_TRUE(panel->isMinimized());
  EXPECT_EQ(config.readSection("HalvornPlayer1.0").at("PANEL_MAXIMIZED"), "0");
  EXPECT_TRUE(looksLike("minimized"));
}

TEST_F(Strip, RowsOff)
{
  ZsTestDriver::click(0, inside(P::HideNames).x, inside(P::HideNames).y);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(panel->panelHeight(), 36);
  EXPECT_TRUE(looksLike("rows_off"));
}

TEST_F(Strip, HoverOnSlideShowsItsNameAndDescription)
{
  ZsTestDriver::pointerMove(inside(P::Slide).x, inside(P::Slide).y);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(panel->button(P::Slide).frame, ZpPanelButton::FrameNormalHover);
  EXPECT_TRUE(looksLike("hover_slide", false));
  // Away from the strip, the hover clears within the leave timer's 100 ms.
  ZsTestDriver::pointerMove(900, 600);
  ZsTestDriver::advanceClock(100);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(panel->button(P::Slide).frame, ZpPanelButton::FrameNormal);
}

TEST_F(Strip, StraightenPressed)
{
  panel->setStraightenEnabled(true);
  ZsTestDriver::pointerButton(0, true, inside(P::Straighten).x, inside(P::Straighten).y);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_TRUE(looksLike("straighten_pressed"));
  ZsTestDriver::pointerButton(0, false, inside(P::Straighten).x, inside(P::Straighten).y);
  ZsTestDriver::pumpUntilIdle();
}

TEST_F(Strip, UndoAndRedoEnabled)
{
  panel->setUndoEnabled(true);
  panel->setRedoEnabled(true);
  EXPECT_TRUE(looksLike("undo_redo_enabled"));
}

TEST_F(Strip, SeekOneShotAndPerpetual)
{
  panel->setSeekMode(U::SeekOneShot);
  EXPECT_TRUE(looksLike("seek_one_shot"));
  panel->setSeekMode(U::SeekPerpetual);
  EXPECT_TRUE(looksLike("seek_perpetual"));
}

TEST_F(Strip, ViewpointTextUprightAndItalic)
{
  panel->setNumberOfViewpoints(3);
  panel->setViewpointString("Entrance");
  EXPECT_TRUE(looksLike("viewpoint_upright"));
  panel->setCameraOnViewpoint(false);
  EXPECT_TRUE(looksLike("viewpoint_italic"));
}

TEST_F(Strip, ALongViewpointTextEndsInAnEllipsis)
{
  panel->setNumberOfViewpoints(3);
  // 47 bytes of text, then "é" across the 49-byte limit.
  panel->setViewpointString("The long gallery along the northern courtyard w\xc3\xa9st wing");
  EXPECT_TRUE(looksLike("viewpoint_long"));
}

TEST_F(Strip, Indicators)
{
  panel->postConsoleMessage(ZpLevel::Warning, "careful");
  ZsTestDriver::pumpUntilIdle();
  EXPECT_TRUE(looksLike("indicator_warning"));
  panel->postConsoleMessage(ZpLevel::Error, "broken");
  ZsTestDriver::pumpUntilIdle();
  EXPECT_TRUE(looksLike("indicator_error"));
  // The blink every 350 ms, until the console opens.
  ZsTestDriver::advanceClock(350);
  ZsTestDriver::pumpUntilIdle();
  const int32_t first = panel->button(P::ErrorLeft).frame;
  ZsTestDriver::advanceClock(350);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_NE(panel->button(P::ErrorLeft).frame, first);
  panel->getConsole()->show(0);
  ZsTestDriver::advanceClock(350);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(panel->button(P::ErrorLeft).frame, 1);
  ZsTestDriver::advanceClock(700);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(panel->button(P::ErrorLeft).frame, 1);
}

TEST_F(Strip, MaskBltAndThreeBlitsGiveTheSamePixels)
{
  panel->setViewpointString("Entrance");
  panel->setThreeBlits(false);
  const PngImage masked = picture();
  panel->setThreeBlits(true);
  panel->redrawAll();
  const PngImage blitted = picture();
  EXPECT_TRUE(GoldenFrame::alike(masked, blitted));
  int largest = 0;
  EXPECT_EQ(GoldenFrame::differences(masked, blitted, largest, nullptr, 0), 0u);
}

TEST_F(Strip, MissingFramesAndMasks)
{
  const size_t go = static_cast<size_t>(P::Go) * 12 + ZpPanelButton::FrameSelected;
  // Without its mask the button is hit everywhere in its rectangle, corners included.
  const ZpPanelButton& record = panel->button(P::Go);
  EXPECT_FALSE(panel->maskHit(P::Go, record.left, record.top));
  panel->maskPositions()[go] = 0x80008000u;
  EXPECT_TRUE(panel->maskHit(P::Go, record.left, record.top));
  // A mask entry missing in one half also makes every point a hit.
  panel->maskPositions()[go] = 0x00008000u | (panel->spritePositions()[go] & 0xffff0000u);
  EXPECT_TRUE(panel->maskHit(P::Go, record.left, record.top));
  // A missing sprite frame draws nothing: the background stays.
  const PngImage before = picture();
  panel->spritePositions()[go] |= 0x8000u;
  panel->redrawAll();
  const PngImage after = picture();
  int largest = 0;
  EXPECT_GT(GoldenFrame::differences(before, after, largest, nullptr, 0), 0u);
  EXPECT_TRUE(looksLike("go_missing"));
}

TEST_F(Strip, TheViewpointMenuHasColumnsOf25)
{
  // Without a navigator there is no list: the menu is the navigator's business. The
  // menu calls themselves, as the dashboard makes them:
  std::vector<ZsMenuItem> seen;
  ZsMenu::setChooser([&seen](const std::vector<ZsMenuItem>& items) {
    seen = items;
    return 27;
  });
  HMENU menu = CreatePopupMenu();
  for (int i = 0; i < 30; ++i)
    AppendMenuA(menu, MF_STRING | (i > 0 && i % 25 == 0 ? MF_MENUBARBREAK : 0), 3000 + i,
                ("Viewpoint " + std::to_string(i)).c_str());
  EXPECT_TRUE(TrackPopupMenuEx(menu, TPM_BOTTOMALIGN, 10, 10, window(), nullptr));
  DestroyMenu(menu);
  ZsMenu::setChooser(nullptr);
  ASSERT_EQ(seen.size(), 30u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].columnBreak, i == 25) << i;
}

TEST_F(Strip, TheLogoHasItsOwnCursor)
{
  ZsTestDriver::pointerMove(inside(P::Logo).x, inside(P::Logo).y);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(panel->getCursorKind(), 16);
  auto cursor = ZsCursor::of(GetCursor());
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->id, 292);
  EXPECT_FALSE(cursor->isSystem());
  ZsTestDriver::pointerMove(inside(P::Seek).x, inside(P::Seek).y);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(panel->getCursorKind(), 9);
  cursor = ZsCursor::of(GetCursor());
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->id, 32512);
  EXPECT_TRUE(cursor->isSystem());
}

// Each kind the navigator asks for is a picture of its own: 32 pixels square, in two inks
// on a see-through ground, its hot spot on the drawing.
TEST_F(Strip, EveryNavigationCursorIsAPictureOfItsOwn)
{
  static constexpr int32_t resources[] = {237, 239, 243, 241, 240, 245, 242, 244, 273,
                                          0,   260, 265, 272, 266, 267, 274, 292};
  std::vector<std::vector<uint32_t>> pictures;
  for (int32_t kind = 0; kind <= 16; ++kind) {
    if (kind == 9) continue;
    panel->setCursor(kind);
    auto cursor = ZsCursor::of(GetCursor());
    ASSERT_NE(cursor, nullptr) << kind;
    EXPECT_EQ(cursor->id, resources[kind]) << kind;
    EXPECT_EQ(cursor->width, 32) << kind;
    EXPECT_EQ(cursor->height, 32) << kind;
    ASSERT_EQ(cursor->pixels.size(), 32u * 32u) << kind;
    int black = 0, white = 0, clear = 0, other = 0;
    for (uint32_t p : cursor->pixels) {
      if ((p >> 24) == 0) ++clear;
      else if (p == 0xff000000u) ++black;
      else if (p == 0xffffffffu) ++white;
      else ++other;
    }
    EXPECT_GT(black, 0) << kind;
    EXPECT_GT(white, 0) << kind;
    EXPECT_GT(clear, 0) << kind;
    EXPECT_EQ(other, 0) << kind;
    // The hot spot is drawn, or touches the drawing.
    bool drawn = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int hx = cursor->hotX + dx, hy = cursor->hotY + dy;
        if (hx >= 0 && hy >= 0 && hx < 32 && hy < 32 && (cursor->pixels[static_cast<size_t>(hy) * 32 + hx] >> 24))
          drawn = true;
      }
    EXPECT_TRUE(drawn) << kind << " hot spot " << cursor->hotX << "," << cursor->hotY;
    // Asked again, the same shared cursor.
    EXPECT_EQ(LoadCursorA(GetModuleHandleA("hv10_main"), MAKEINTRESOURCEA(resources[kind])), GetCursor()) << kind;
    pictures.push_back(cursor->pixels);
  }
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
  // A number the engine has no cursor for is none.
  EXPECT_EQ(LoadCursorA(GetModuleHandleA("hv10_main"), MAKEINTRESOURCEA(238)), nullptr);
}

class EightBitStrip : public Strip {
protected:
  void SetUp() override { start(8); }
};

TEST_F(EightBitStrip, UsesTheEightBitLibraryAndThePalette)
{
  EXPECT_TRUE(panel->isPaletteMode());
  EXPECT_STREQ(panel->graphics().lastBitmapLibrary(), "hv10_graphicsmed8.dll");
  HPALETTE palette = ZpWin32ControlPanel::sharedPalette();
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[256] = {};
  ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
  auto colour = [&](int i) { return std::vector<int>{entries[i].peRed, entries[i].peGreen, entries[i].peBlue}; };
  EXPECT_EQ(colour(4), (std::vector<int>{128, 0, 0}));
  EXPECT_EQ(colour(165), (std::vector<int>{160, 160, 164}));
  EXPECT_EQ(colour(247), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(colour(9), (std::vector<int>{36, 36, 0}));
  // To 16 bits: the 16-bit library again.
  SendMessageA(window(), WM_DISPLAYCHANGE, 16, MAKELPARAM(1024, 768));
  EXPECT_FALSE(panel->isPaletteMode());
  EXPECT_STREQ(panel->graphics().lastBitmapLibrary(), "hv10_graphicsmed16.dll");
  EXPECT_NE(panel->getSpriteBitmap(), nullptr);
}

}  // namespace
