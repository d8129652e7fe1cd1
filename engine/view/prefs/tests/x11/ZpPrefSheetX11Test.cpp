/*
 * Opens the preferences sheet on a real X server and inspects it from inside a callback that
 * ZsTestDriver runs while the sheet is up. The callback checks the page, one of its controls and
 * the drawn pixels, then cancels the sheet. It has to be registered before show() is called, and
 * the flag it sets proves afterwards that its checks ran at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PrefSheetFixture.h"
#include "GoldenFrame.h"
#include "ScopedEnv.h"
#include "TempConfigFolder.h"
#include "ZpWin32PrefPanel.h"
#include "ZpWin32PrefSheet.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

// On a real X server the sheet is a shown window with the World page, drawn by the same
// code as headless (so it matches the headless golden).
TEST(PrefSheetX11, OpensAsAWindowShowingTheWorldPage)
{
  ASSERT_TRUE(ZsDisplay::use("x11", nullptr));
  ASSERT_STREQ(ZsDisplay::current().name(), "x11");
  TempConfigFolder config;
  ScopedEnv noOverride{"__GL_OVERRIDE_DISPATCH", nullptr};
  RecordingClient client;
  std::unique_ptr<ZpWin32PrefPanel> prefs(ZpWin32PrefPanel::create());
  static_cast<ZpWin32PrefSheet*>(prefs->getSheet())->setRendererSource([] { return testRenderers(); });
  bool looked = false;
  ZsTestDriver::onPropertySheet([&](HWND s) {
    looked = true;
    EXPECT_TRUE(IsWindowVisible(s));
    EXPECT_EQ(ZsTestDriver::sheetPage(s), ZpWin32PrefSheet::World);
    HWND page = ZsTestDriver::sheetPageWindow(s);
    EXPECT_TRUE(IsWindowVisible(page));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 1016)));
    ZsTestDriver::pumpUntilIdle();
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = ZsTestDriver::readClient(s, width, height);
    ASSERT_FALSE(pixels.empty());
    PngImage frame = PngImage::fromPixels(pixels.data(), width, height, width * 4);
    EXPECT_TRUE(GoldenFrame::matchesExactly(PREFS_GOLDEN_FOLDER, "prefs_world", frame));
    ZsTestDriver::cancelSheet(s);
  });
  // A cancelled sheet answers 0 and leaves the config section read below empty.
  EXPECT_EQ(prefs->show(&client, -1), 0);
  // The callback holds looked by reference, so it is taken out while that local still exists.
  ZsTestDriver::onPropertySheet(nullptr);
  EXPECT_TRUE(looked);
  EXPECT_TRUE(config.readSection("HalvornPlayer1.0").empty());
}

}  // namespace
