// The view's windows in a headless host window, host messages, and frames from the paint
// message to the present.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "AppTestSupport.h"
#include "ZpHostMessage.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "VbName.h"
#include "VbString.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpVProto.h"
#include "ZpVisibilityTarget.h"
#include "ZpScene.h"
#include "ZpWindowInfo.h"
#include "support/FakeNodes.h"
#include "support/ViewScene.h"

namespace {

using namespace viewtest;

RECT clientOf(HWND window)
{
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

TEST(Win32View, WindowsFillTheHostAndTheInsetShrinksTheRenderArea)
{
  ViewScene::Options options;
  options.width = 200;
  options.height = 150;
  options.insetWidth = 4;
  options.insetHeight = 4;
  ViewScene scene(options);
  ASSERT_GE(scene.windowsResult(), 0);
  ZpWin32View* view = scene.view();
  EXPECT_EQ(GetParent(view->getParentWindow()), scene.host());
  EXPECT_EQ(GetParent(view->getRenderWindow()), view->getParentWindow());
  RECT parent = clientOf(view->getParentWindow());
  EXPECT_EQ(parent.right, 200);
  EXPECT_EQ(parent.bottom, 150);
  // The dashboard takes no room yet: the render window is the whole window area.
  RECT render = clientOf(view->getRenderWindow());
  EXPECT_EQ(render.right, 200);
  EXPECT_EQ(render.bottom, 150);

  // The host's next size goes to the parent, whose layout takes the inset off.
  ZpHostMessage size(WM_SIZE, 0, MAKELPARAM(180, 100));
  EXPECT_EQ(view->handleHostMessage(&size), ZpView::kHandled);
  scene.settle();
  parent = clientOf(view->getParentWindow());
  EXPECT_EQ(parent.right, 180);
  EXPECT_EQ(parent.bottom, 100);
  render = clientOf(view->getRenderWindow());
  EXPECT_EQ(render.right, 176);
  EXPECT_EQ(render.bottom, 96);
  EXPECT_EQ(view->getRenderWidth(), 176);
  EXPECT_EQ(view->getRenderHeight(), 96);
}

TEST(Win32View, HostMessagesAnswerAsTheControlExpects)
{
  ViewScene scene;
  ZpWin32View* view = scene.view();
  struct Case {
    UINT message;
    uint32_t expected;
  };
  const Case cases[] = {
      {WM_ERASEBKGND, ZpView::kHandled}, {WM_SETFOCUS, 0u},         {WM_DISPLAYCHANGE, ZpView::kHandled},
      {WM_KEYDOWN, ZpView::kHandled},    {WM_PAINT, ZpView::kNotHandled}, {WM_CHAR, ZpView::kNotHandled},
  };
  for (const Case& c : cases) {
    ZpHostMessage message(c.message, c.message == WM_KEYDOWN ? 'A' : 0, 0);
    EXPECT_EQ(view->handleHostMessage(&message), c.expected) << "message " << c.message;
  }
  scene.settle();
  EXPECT_EQ(GetFocus(), view->getRenderWindow());
}

TEST(Win32View, WithoutARenderWindowFocusIsHandledAndNothingElseChanges)
{
  ViewScene scene;
  ZpWin32View* view = scene.view();
  view->destroyWindows();
  ZpHostMessage focus(WM_SETFOCUS, 0, 0);
  EXPECT_EQ(view->handleHostMessage(&focus), ZpView::kHandled);
  ZpHostMessage key(WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(view->handleHostMessage(&key), ZpView::kHandled);
  EXPECT_EQ(view->getRenderWindow(), nullptr);
  EXPECT_EQ(view->getRenderer(), nullptr);
}

TEST(Win32View, APaintDrawsOneFrameOnTheTransactionThread)
{
  ViewScene scene;
  ASSERT_GE(scene.windowsResult(), 0);
  ZpWin32View* view = scene.view();
  ASSERT_NE(view->getRenderer(), nullptr);
  const uint64_t before = view->getFramesPresented();
  scene.drawFrame();
  if (view->canDraw()) {
    EXPECT_EQ(view->getFramesPresented(), before + 1);
  } else {
    EXPECT_EQ(view->getFramesPresented(), before);
  }
  // No world: the render area shows the host's background colour.
  Frame frame = scene.read();
  ASSERT_EQ(frame.width, 160);
  ASSERT_EQ(frame.height, 120);
  EXPECT_EQ(frame.at(0, 0), 0x336699u);
  EXPECT_EQ(frame.at(159, 119), 0x336699u);
  EXPECT_EQ(frame.at(80, 60), 0x336699u);
}

TEST(Win32View, APaintOfAnEmptyRenderAreaRequestsNoFrame)
{
  ViewScene scene;
  ZpWin32View* view = scene.view();
  MoveWindow(view->getRenderWindow(), 0, 0, 0, 0, TRUE);
  scene.settle();
  EXPECT_EQ(view->getRenderWidth(), 0);
  scene.drawFrame();
  const int before = view->getInvalidateCount();
  const uint64_t frames = view->getFramesPresented();
  // A paint of the empty window leaves the redraw pending: no frame ran.
  SendMessageA(view->getRenderWindow(), WM_PAINT, 0, 0);
  scene.settle();
  EXPECT_EQ(view->getFramesPresented(), frames);
  EXPECT_EQ(view->getInvalidateCount(), before);
}

// A bound Background that counts the times the scene asked it to drop its back-end objects.
class CacheNode : public ZpBindableNode {
public:
  explicit CacheNode(ZpSceneManager* manager) : ZpBindableNode(nullptr, nullptr, manager, 0) {}
  int getKindIndex() const override { return ZpBindingStackMgr::kBackground; }
  uint32_t isPending() const override { return 0; }
  void deleteAuditorRef(ZpNode*) override {}
  void write(FILE*, int, int) const override {}
  void destroyKelCaches() override { drops.fetch_add(1); }
  std::atomic<int> drops{0};
};

TEST(Win32View, DestroyingTheRendererOnTheTransactionThreadDropsBackEndObjectsFirst)
{
  ViewScene scene;
  ZpWin32View* view = scene.view();
  CacheNode* node = nullptr;
  scene.onWorker([&] {
    node = new CacheNode(scene.manager());
    node->ref();
    node->activateTraverse(1);
    scene.manager()->getBindingStackMgr()->bindNode(node, 0);
  });
  ASSERT_EQ(scene.manager()->getBindingStackMgr()->getTop(ZpBindingStackMgr::kBackground), node);
  ASSERT_NE(view->getRenderer(), nullptr);
  // From the user-interface thread no node is touched.
  view->destroyRenderer();
  EXPECT_EQ(view->getRenderer(), nullptr);
  EXPECT_EQ(node->drops.load(), 0);

  ZpWindowInfo info(0, 0, 160, 120, scene.host());
  view->destroyWindows();
  ASSERT_GE(view->createWindows(&info), 0);
  ASSERT_NE(view->getRenderer(), nullptr);
  scene.onWorker([&] {
    view->destroyRenderer();
    EXPECT_EQ(view->getRenderer(), nullptr);
  });
  EXPECT_EQ(node->drops.load(), 1);
  scene.onWorker([&] {
    scene.manager()->getBindingStackMgr()->clear();
    node->unref();
  });
}

}  // namespace

namespace {

TEST(Win32View, FrameEndsAreMeasuredOnTheWindowLayersClock)
{
  ViewScene scene;
  ZpWin32View* view = scene.view();
  ASSERT_TRUE(view->canDraw());
  // The overlay's text goes to the render window too (its glyphs come with the fonts).
  view->setRateDisplay(true, true);
  scene.drawFrame();
  scene.advance(40);
  scene.drawFrame();
  EXPECT_FLOAT_EQ(view->getFrameRate(), 25.0f);
  scene.advance(10);
  scene.drawFrame();
  EXPECT_FLOAT_EQ(view->getFrameRate(), 40.0f);
  // The rate switch starts the average again.
  view->setRateDisplay(false, false);
  view->setRateDisplay(true, false);
  scene.drawFrame();
  scene.advance(100);
  scene.drawFrame();
  EXPECT_FLOAT_EQ(view->getFrameRate(), 10.0f);
}

TEST(Win32View, CrosshairAndRubberBandEraseThemselves)
{
  ViewScene scene;
  ZpWin32View* view = scene.view();
  const Frame before = scene.read();
  view->drawCrosshair(40, 40);
  view->drawRubberBand(10, 80, 100, 80);
  Frame drawn = scene.read();
  // An arm above the point, not the point itself; the band and its grey shadow.
  EXPECT_NE(drawn.at(40, 35), before.at(40, 35));
  EXPECT_EQ(drawn.at(40, 40), before.at(40, 40));
  EXPECT_NE(drawn.at(50, 80), before.at(50, 80));
  EXPECT_NE(drawn.at(50, 81), before.at(50, 81));
  EXPECT_TRUE(matchesGolden(drawn, "drag_feedback"));
  view->drawRubberBand(10, 80, 100, 80);
  view->drawCrosshair(40, 40);
  EXPECT_EQ(scene.read().pixels, before.pixels);
}

// A VisibilitySensor as the frame's render step sees it.
class Sensor : public FakeNode, public ZpVisibilityTarget {
public:
  void setSeen(bool value) override { seen = value || alwaysSeen; }
  bool isSeen() const override { return seen; }
  void enterView(VbTime const&) override { ++entered; }
  bool leaveView(VbTime const&) override {
    ++left;
    return true;
  }
  bool seen = false;
  // Stands for a sensor the pre-render traversal reaches every frame.
  bool alwaysSeen = false;
  int entered = 0;
  int left = 0;
};

TEST(Win32View, ASensorTheFrameDidNotReachLeavesTheViewOnce)
{
  ViewScene scene;
  ASSERT_TRUE(scene.view()->canDraw());
  auto* node = new FakeNode;
  node->ref();
  ZpNode* nodes[] = {node};
  scene.onWorker([&] { scene.manager()->installFetchedWorld(VbString("file:///w.wrl"), nodes, 1, nullptr); });
  ASSERT_NE(scene.manager()->getSceneRoot(), nullptr);
  auto* sensor = new Sensor;
  sensor->ref();
  scene.onWorker([&] { scene.manager()->addVisibilitySensor(sensor); });
  scene.drawFrame();
  scene.drawFrame();
  scene.onWorker([&] {
    EXPECT_EQ(sensor->left, 1);
    EXPECT_EQ(sensor->entered, 0);
  });
  // One the traversal marks seen stays in the list and is told so every frame.
  auto* seen = new Sensor;
  seen->ref();
  seen->alwaysSeen = true;
  scene.onWorker([&] { scene.manager()->addVisibilitySensor(seen); });
  scene.drawFrame();
  scene.drawFrame();
  scene.onWorker([&] {
    EXPECT_EQ(seen->entered, 2);
    EXPECT_EQ(seen->left, 0);
    EXPECT_EQ(sensor->left, 1);
  });
  scene.scene()->shutdown();
  node->unref();
  sensor->unref();
  seen->unref();
}

}  // namespace
