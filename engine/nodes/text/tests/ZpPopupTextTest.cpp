/*
 * Builds PopupText nodes from VRML fields and checks the corner of the box, its size and the
 * limits on its fields. The position is first turned into a pixel of the viewport, and the anchor
 * then shifts the box from that pixel by none, half or all of its width and height. Sizes can be
 * asked for right after the node is built, while a placement needs a frame drawn first, which
 * place() sees to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdlib>

#include "ZpPopupText.h"
#include "ZpRenderer.h"
#include "support/EchoedLog.h"
#include "support/TextScene.h"

namespace {

using namespace geometrytest;

class PopupTextScene : public TextScene {
protected:
  ZpPopupText* popup(std::string const& fields) { return as<ZpPopupText>(world(popupTextVrml(fields))[0]); }
  // Where the box's top-left corner goes on the 200 x 100 viewport; false when nowhere.
  bool place(ZpPopupText* node, int& x, int& y) {
    // After a frame, as the scene draws the boxes: the camera's matrices are current.
    draw(node);
    bool placed = false;
    // The answer and both coordinates leave the worker's call through captured references.
    onWorker([&] { placed = node->placeBox(renderer, x, y); });
    return placed;
  }
};

TEST_F(PopupTextScene, PositionsInViewportScreenAndLocalCoordinates) {
  struct Row {
    const char* fields;
    int x, y;
  };
  // VIEWPORT runs from 0 to 1 with y upwards, so y 0 is row 99 and y 1 is row 0. SCREEN counts
  // pixels from the top left with y downwards. Both are held to 0..199 and 0..99: x 5000 gives
  // 199. The 1e30 row matters because such a float does not fit an int, so it has to be limited
  // before it is converted.
  const Row rows[] = {
      {"positionType \"VIEWPORT\" position 0 0 0", 0, 99},
      {"positionType \"VIEWPORT\" position 1 1 0", 199, 0},
      {"positionType \"VIEWPORT\" position -3 7 0", 0, 0},
      {"positionType \"SCREEN\" position 50 20 0", 50, 20},
      {"positionType \"SCREEN\" position 5000 -40 0", 199, 0},
      {"positionType \"SCREEN\" position -1e30 1e30 0", 0, 99},
      // The view's centre: (199 div 2, 99 div 2).
      {"position 0 0 0", 99, 49},
      {"positionType \"local\" position 0 0 0", 99, 49},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    // With anchor NW the corner of the box is the point itself, so the rows can state the point
    // without knowing the box's size.
    ZpPopupText* node = popup(std::string("anchor \"NW\" string \"a\" ") + row.fields);
    ASSERT_NE(node, nullptr);
    // No row expects a negative value, so coordinates that were never written show up.
    int x = -1, y = -1;
    ASSERT_TRUE(place(node, x, y));
    EXPECT_EQ(x, row.x);
    EXPECT_EQ(y, row.y);
  }
  ZpPopupText* behind = popup("string \"a\" position 0 0 20");
  int x = 0, y = 0;
  EXPECT_FALSE(place(behind, x, y)) << "a point behind the viewer draws nothing";
  // A far point may be refused or placed, but a placed one has to stay within 16-bit signed
  // coordinates.
  ZpPopupText* far = popup("string \"a\" position 1e30 1e30 -1");
  EXPECT_TRUE(!place(far, x, y) || (std::abs(x) <= 32767 && std::abs(y) <= 32767)) << x << " " << y;
}

TEST_F(PopupTextScene, AnchorsMoveTheBoxAroundThePoint) {
  struct Row {
    const char* anchor;
    int dx, dy;  // in halves of the box's width and height
  };
  // "middle" is not a known anchor and behaves like NW.
  const Row rows[] = {{"NW", 0, 0}, {"SE", -2, -2}, {"CENTER", -1, -1}, {"N", -1, 0}, {"S", -1, -2},
                      {"E", -2, -1}, {"W", 0, -1},  {"NE", -2, 0},       {"SW", 0, -2}, {"middle", 0, 0}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.anchor);
    ZpPopupText* node =
        popup(std::string("positionType \"SCREEN\" position 100 50 0 string \"Anchored\" anchor \"") + row.anchor + "\"");
    int const w = node->getBoxWidth();
    int const h = node->getBoxHeight();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    int x = 0, y = 0;
    ASSERT_TRUE(place(node, x, y));
    // The size is negated before it is halved, and integer division drops the fraction towards
    // zero: a width of 7 moves the box by -3, not -4.
    EXPECT_EQ(x, 100 + (row.dx == -2 ? -w : row.dx == -1 ? -w / 2 : 0));
    EXPECT_EQ(y, 50 + (row.dy == -2 ? -h : row.dy == -1 ? -h / 2 : 0));
  }
}

TEST_F(PopupTextScene, BoxesMeasureLinesAndBorders) {
  ZpPopupText* one = popup("string \"ab\"");
  ZpPopupText* two = popup("string [ \"ab\", \"ab\" ]");
  ZpPopupText* bare = popup("string \"ab\" borderWidth 0");
  // 2 characters, 1 line break and 2 characters.
  EXPECT_EQ(two->getCharacterCount(), 5) << "joined with a line break";
  // Taking the 4 border pixels off the one-line box leaves the height of a line; the second line
  // has to add more than half of that.
  EXPECT_GT(two->getBoxHeight(), one->getBoxHeight() + (one->getBoxHeight() - 4) / 2) << "two lines";
  // The default borderWidth is 1, and each side takes twice that: 2 + 2 = 4.
  EXPECT_EQ(one->getBoxWidth(), bare->getBoxWidth() + 4) << "2 x borderWidth on either side";
  EXPECT_EQ(one->getBoxHeight(), bare->getBoxHeight() + 4);
}

TEST_F(PopupTextScene, UnusableSizesAreClampedWithAWarning) {
  struct Row {
    const char* fields;
    int pointSize, borderWidth;
    const char* warning;
  };
  // Each row sets one field; the other column holds that field's default, 12 for pointSize and 1
  // for borderWidth.
  const Row rows[] = {
      {"pointSize 100000", 512, 1, "[warning 0x80000565] PopupText pointSize 100000 is outside 1 to 512; 512 is used"},
      {"pointSize 0", 1, 1, "[warning 0x80000565] PopupText pointSize 0 is outside 1 to 512; 1 is used"},
      {"borderWidth -3", 12, 0, "[warning 0x80000564] PopupText borderWidth -3 is outside 0 to 100; 0 is used"},
      {"borderWidth 1000", 12, 100, "[warning 0x80000564] PopupText borderWidth 1000 is outside 0 to 100; 100 is used"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    EchoedLog log;
    ZpPopupText* node = popup(std::string("string \"a\" ") + row.fields);
    // Read before the getters are called, so the warning has to come while the node is being
    // built.
    std::string const logged = log.text();
    EXPECT_EQ(node->getPointSize(), row.pointSize);
    EXPECT_EQ(node->getBorderWidth(), row.borderWidth);
    EXPECT_TRUE(contains(logged, row.warning)) << logged;
  }
  ZpPopupText* node = popup("string \"a\" family \"SANS\" style \"bold\"");
  EXPECT_EQ(node->getFaceName().str(), "Arial bold") << "other styles follow FontStyle";
}

}  // namespace
