/*
 * Compares a picture of each sheet page with a stored one. The driver callback runs while show is
 * open: it reads the client area, matches it and cancels, so no page's visit stores anything for
 * the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "PrefSheetFixture.h"
#include "ScopedEnv.h"
#include "TempConfigFolder.h"
#include "ZpWin32PrefPanel.h"
#include "ZpWin32PrefSheet.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

// Indexed by ZpWin32PrefSheet::Page, so the order has to follow that enum; page 2 is matched
// against prefs_mouse.
const char* const kPageNames[] = {"world", "performance", "mouse", "keyboard", "audio", "graphics", "advanced"};

// Each page as the sheet draws it over the default set and a fixed client.
TEST(PrefSheetGolden, EachPageAsDrawn)
{
  ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(1024, 768, 32));
  TempConfigFolder config;
  ScopedEnv noOverride{"__GL_OVERRIDE_DISPATCH", nullptr};
  RecordingClient client;
  std::unique_ptr<ZpWin32PrefPanel> prefs(ZpWin32PrefPanel::create());
  auto& sheet = *static_cast<ZpWin32PrefSheet*>(prefs->getSheet());
  sheet.setRendererSource([] { return testRenderers(); });
  for (int page = 0; page < ZpWin32PrefSheet::PageCount; ++page) {
    SCOPED_TRACE(kPageNames[page]);
    ZsTestDriver::onPropertySheet([&](HWND s) {
      // Lets pending paint messages run first, or the pixels could be read half drawn.
      ZsTestDriver::pumpUntilIdle();
      int width = 0, height = 0;
      std::vector<uint32_t> pixels = ZsTestDriver::readClient(s, width, height);
      ASSERT_FALSE(pixels.empty());
      PngImage frame = PngImage::fromPixels(pixels.data(), width, height, width * 4);
      EXPECT_TRUE(GoldenFrame::matchesExactly(PREFS_GOLDEN_FOLDER, std::string("prefs_") + kPageNames[page], frame));
      ZsTestDriver::cancelSheet(s);
    });
    // 0 is the answer of a cancelled sheet.
    EXPECT_EQ(prefs->show(&client, page), 0);
  }
  // The callback refers to the loop's page counter, so it must not outlive the loop.
  ZsTestDriver::onPropertySheet(nullptr);
}

}  // namespace
