// PopupText boxes drawn over the frames of headless views: their colours, and with two
// scenes of one application, each in a window of its own, every box in its own scene's
// render window, whichever scene was made last.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "VbArray.h"
#include "VbString.h"
#include "ZpNode.h"
#include "ZpSceneManager.h"
#include "support/TextScene.h"
#include "support/ViewScene.h"

namespace {

using viewtest::Frame;
using viewtest::ViewScene;

constexpr uint32_t kRed = 0xff0000;
constexpr uint32_t kGreen = 0x00ff00;

// A box at window pixel (10, 10) with the fields given after the defaults, as the scene's world.
void showBox(ViewScene& scene, std::string const& fields) {
  std::string const vrml = geometrytest::popupTextVrml(
      "positionType \"SCREEN\" position 10 10 0 anchor \"NW\" borderWidth 0 string \"Box\" textColor 0 0 0 " +
      fields);
  bool installed = false;
  scene.onWorker([&] {
    ZpSceneManager* const manager = scene.manager();
    VbArray<ZpNode*>* const made = manager->createVrmlFromString(VbString(vrml.c_str()));
    if (made == nullptr) return;
    installed = made->getLength() == 1 &&
                manager->installFetchedWorld(VbString("file:///popup.wrl"), &(*made)[0], 1, nullptr) == 1;
    for (int32_t i = 0; i < made->getLength(); ++i) (*made)[i]->unref();
    delete made;
  });
  ASSERT_TRUE(installed);
}

int count(Frame const& frame, uint32_t colour) {
  int n = 0;
  for (uint32_t pixel : frame.pixels) n += (pixel & 0xffffff) == colour ? 1 : 0;
  return n;
}

TEST(PopupTextWindows, EachSceneDrawsIntoItsOwnWindow) {
  ViewScene first;
  ASSERT_GE(first.windowsResult(), 0);
  ViewScene::Options options;
  options.joinRunningApplication = true;
  ViewScene second(options);
  ASSERT_GE(second.windowsResult(), 0);
  ASSERT_NE(first.renderWindow(), second.renderWindow());
  showBox(first, "backgroundColor 1 0 0");
  showBox(second, "backgroundColor 0 1 0");
  // The first scene's frame comes after the second scene was made.
  first.drawFrame();
  second.drawFrame();
  Frame const one = first.read();
  Frame const two = second.read();
  ASSERT_FALSE(one.pixels.empty());
  ASSERT_FALSE(two.pixels.empty());
  EXPECT_GT(count(one, kRed), 20);
  EXPECT_EQ(count(one, kGreen), 0);
  EXPECT_GT(count(two, kGreen), 20);
  EXPECT_EQ(count(two, kRed), 0);
  // The box stands where its own scene put it.
  EXPECT_EQ(one.at(11, 11) & 0xffffff, kRed);
  EXPECT_EQ(two.at(11, 11) & 0xffffff, kGreen);
}

TEST(PopupTextWindows, BackgroundBorderAndTextColoursAreDrawnAsAsked) {
  constexpr uint32_t kBlue = 0x0000ff, kYellow = 0xffff00, kMagenta = 0xff00ff;
  struct Row {
    char const* fields;
    uint32_t shown;
    uint32_t absent;
  };
  Row const rows[] = {
      {"backgroundColor 0 0 1", kBlue, kMagenta},
      {"backgroundColor 0 0 1 transparent TRUE textColor 1 1 0", kYellow, kBlue},
      {"borderWidth 2 borderColor 1 0 1", kMagenta, kBlue},
      {"borderWidth 0 borderColor 1 0 1 backgroundColor 0 0 1", kBlue, kMagenta},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    ViewScene scene;
    showBox(scene, row.fields);
    scene.drawFrame();
    Frame const frame = scene.read();
    ASSERT_FALSE(frame.pixels.empty());
    EXPECT_GT(count(frame, row.shown), 0);
    EXPECT_EQ(count(frame, row.absent), 0);
  }
}

}  // namespace
