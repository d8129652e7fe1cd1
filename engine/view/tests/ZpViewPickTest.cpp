// Pointer events from a headless render window reaching a sensor through picking, with a
// quad drawn by the installed back-end: what is drawn under a pixel is what a click there
// hits.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "PickSceneSupport.h"
#include "PickTestSupport.h"
#include "VbString.h"
#include "ZpCamera.h"
#include "ZpEventHandler.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"
#include "ZpWin32View.h"
#include "ZsTestDriver.h"
#include "support/ViewScene.h"

namespace {

using namespace viewtest;

// The quad, drawn through the renderer's back-end view.
class DrawnQuad : public picktest::FaceShape {
public:
  using FaceShape::FaceShape;
  void renderTraverse(ZpRenderer* renderer) override {
    if (renderer->getView() != nullptr) faceSet()->render(renderer->getView());
  }
};

// What the sensor saw of one event, on which thread.
struct Seen {
  int32_t kind;
  bool inWindow;
  bool onWorker;
  uint32_t hit;
  ZptVec3f point;
};

// A world of a quad of side 2 at z = -3 before the camera at the origin, and a sensor
// beside it that records every pointer event and, as a sensor does, takes the buttons, so
// that a press does not start navigating and the release comes back to it.
class ViewPick : public ::testing::Test {
protected:
  void SetUp() override {
    auto* quad = new DrawnQuad(picktest::makeQuad(-3.0f, 1.0f));
    sensor = new picktest::Sensor();
    sensor->action = [this](ZpEventHandler& h) {
      Seen s{h.getKind(), h.isInWindow(), scene.manager()->getTransactionManager()->isCurrentThreadActive(), 0, {}};
      if (h.getKind() == ZpEventHandler::kButtonDown) {
        ZptVec3f normal;
        ZptVec2f texCoord;
        h.getHitInfo(s.point, normal, texCoord);
        s.hit = h.getHit();
      }
      if (h.getKind() == ZpEventHandler::kButtonDown || h.getKind() == ZpEventHandler::kButtonUp) h.setConsumed();
      std::lock_guard<std::mutex> guard(mutex);
      seen.push_back(s);
    };
    ZpNode* nodes[] = {quad, sensor};
    ZpSceneManager* manager = scene.manager();
    scene.onWorker([&] {
      manager->installFetchedWorld(VbString("file:///pick.wrl"), nodes, 2, nullptr);
      if (auto* root = dynamic_cast<picktest::EventGroup*>(manager->getSceneRoot())) {
        root->bounds.setBounds(ZptVec3f(-1, -1, -3), ZptVec3f(1, 1, -3));
      }
      ZpRenderer* renderer = scene.view()->getRenderer();
      ASSERT_NE(renderer, nullptr);
      renderer->getCamera()->setPosition(ZptVec3f(0, 0, 0));
    });
    ASSERT_NE(dynamic_cast<picktest::EventGroup*>(manager->getSceneRoot()), nullptr);
    // Picks use the camera as the last frame drew with it.
    scene.drawFrame();
  }

  std::vector<Seen> take() {
    scene.settle();
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<Seen> out;
    out.swap(seen);
    return out;
  }

  ViewScene scene;
  picktest::EventGroupRoots roots;  // after the application, gone before it
  picktest::Sensor* sensor = nullptr;
  std::mutex mutex;
  std::vector<Seen> seen;
};

std::vector<int32_t> kinds(std::vector<Seen> const& events) {
  std::vector<int32_t> out;
  for (Seen const& s : events) out.push_back(s.kind);
  return out;
}

// The window reports the position with each button change: a move comes before each.
TEST_F(ViewPick, AClickReachesTheSensorOnTheTransactionThreadWithTheWorldHitPoint) {
  ZsTestDriver::click(0, 80, 60);
  std::vector<Seen> events = take();
  ASSERT_EQ(kinds(events), (std::vector<int32_t>{2, 1, 2, 0}));
  for (Seen const& event : events) EXPECT_TRUE(event.onWorker);
  EXPECT_EQ(events[1].hit, 1u);
  EXPECT_NEAR(events[1].point[2], -3.0f, 1e-4f);
  EXPECT_NEAR(events[1].point[0], 0.0f, 0.05f);
  EXPECT_NEAR(events[1].point[1], 0.0f, 0.05f);
}

TEST_F(ViewPick, DrawingAndPickingAgreeAtTheQuadsEdges) {
  Frame frame = scene.read();
  ASSERT_EQ(frame.width, 160);
  ASSERT_EQ(frame.height, 120);
  uint32_t const background = frame.at(0, 0);
  ASSERT_NE(frame.at(80, 60), background) << "the quad is drawn in the middle";
  int left = 80;
  while (left > 0 && frame.at(left - 1, 60) != background) --left;
  int right = 80;
  while (right + 1 < frame.width && frame.at(right + 1, 60) != background) ++right;
  int top = 60;
  while (top > 0 && frame.at(80, top - 1) != background) --top;
  int bottom = 60;
  while (bottom + 1 < frame.height && frame.at(80, bottom + 1) != background) ++bottom;
  ASSERT_GT(left, 0);
  ASSERT_LT(right, frame.width - 1);
  ASSERT_GT(top, 0);
  ASSERT_LT(bottom, frame.height - 1);

  struct Case {
    int x, y;
    uint32_t hit;
  };
  std::vector<Case> const cases = {
      {left, 60, 1}, {left - 1, 60, 0}, {right, 60, 1},   {right + 1, 60, 0},
      {80, top, 1},  {80, top - 1, 0},  {80, bottom, 1}, {80, bottom + 1, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    ZsTestDriver::click(0, c.x, c.y);
    std::vector<Seen> events = take();
    ASSERT_EQ(kinds(events), (std::vector<int32_t>{2, 1, 2, 0}));
    EXPECT_EQ(events[1].hit, c.hit);
  }
}

TEST_F(ViewPick, LeavingTheWindowAndComingBack) {
  ZsTestDriver::pointerMove(50, 60);
  EXPECT_EQ(kinds(take()), (std::vector<int32_t>{2}));
  ZsTestDriver::pointerMove(400, 300);
  scene.advance(100);
  std::vector<Seen> events = take();
  ASSERT_EQ(kinds(events), (std::vector<int32_t>{4}));
  EXPECT_FALSE(events[0].inWindow);
  ZsTestDriver::pointerMove(50, 60);
  events = take();
  ASSERT_EQ(kinds(events), (std::vector<int32_t>{3, 2}));
  EXPECT_TRUE(events[0].inWindow);
}

}  // namespace
