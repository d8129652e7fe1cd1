#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MFNode.h"
#include "VbString.h"
#include "ZmManualTimeSource.h"
#include "ZpHeadApp.h"
#include "ZpHeadlessContainer.h"
#include "ZpLoopTimer.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "support/AppTestSupport.h"
#include "support/NodeTestSupport.h"
#include "support/RouteTestSupport.h"
#include "support/TimeTestSupport.h"

using timetest::TestTimer;
using timetest::TimeRecorder;

namespace {

constexpr double kPeriod = ZpTimeManager::kIdlePeriod + 0.001;

// A scene opened by the application in the headless host, its media clock on a manual
// time source. The test thread is the host's user-interface thread.
class SceneTimeTest : public AppFixture {
protected:
  void SetUp() override {
    app = ZpHeadApp::startApplication(nullptr);
    ASSERT_NE(app, nullptr);
    ZpScene::setTimeSourceForTesting(&source);
    scene = app->newScene(&container, 0);
    ZpScene::setTimeSourceForTesting(nullptr);
    ASSERT_NE(scene, nullptr);
    manager = scene->getSceneManager();
    ASSERT_NE(manager, nullptr);
    time = manager->getTimeManager();
    ASSERT_NE(time, nullptr);
  }

  void TearDown() override {
    if (scene != nullptr) {
      scene->shutdown();
      scene->deleteView(nullptr);
    }
    timerProto.reset();
    recorderProto.reset();
    loopProto.reset();
    EXPECT_EQ(nodetest::LiveCount::live, 0) << "every test node was released";
    if (app != nullptr) app->terminateApplication();
    AppFixture::TearDown();
  }

  void onWorker(std::function<void()> work) { timetest::onWorker(manager->getTransactionManager(), std::move(work)); }
  void settle() {
    timetest::settleTimers(time->getMasterTimeBase(), &source);
    onWorker([] {});
  }
  void advance(double seconds) {
    source.advance(seconds);
    settle();
  }
  // Installs built nodes as the world, as a finished load does; the world holds them.
  void installWorld(std::vector<ZpNode*> const& nodes) {
    onWorker([&] {
      EXPECT_EQ(manager->installFetchedWorld(VbString("world.wrl"), nodes.data(), static_cast<int32_t>(nodes.size()),
                                             nullptr),
                1u);
    });
  }

  // Answers the view's repaint requests with a frame, as a host's paint handler does;
  // true when there was one to answer.
  bool paintIfAsked() {
    int32_t const asked = container.getRepaintCount();
    if (asked == painted) return false;
    painted = asked;
    manager->requestRender();
    settle();
    return true;
  }

  ZmManualTimeSource source{1000.0};
  int32_t painted = 0;
  ZpHeadlessContainer container;
  ZpHeadApp* app = nullptr;
  ZpScene* scene = nullptr;
  ZpSceneManager* manager = nullptr;
  ZpTimeManager* time = nullptr;
  timetest::ProtoPtr timerProto = timetest::timerProto();
  timetest::ProtoPtr recorderProto = timetest::recorderProto();
  timetest::ProtoPtr loopProto{
      nodetest::makeProtoOf("LoopGroup", nodetest::Group::classFields(), &nodetest::Group::create)};
};

TEST_F(SceneTimeTest, ATimerRoutedToARecorderDeliversEventsAtIncreasingEventTimes) {
  auto* timer = static_cast<TestTimer*>(timetest::build(timerProto.get(), manager));
  timer->setStart(source.now() - 1);
  timer->clock = time;
  auto* recorder = static_cast<TimeRecorder*>(timetest::build(recorderProto.get(), manager));
  ASSERT_EQ(routetest::route(timer, "time", recorder, "set_time"), 1u);
  installWorld({timer, recorder});
  timer->unref();
  recorder->unref();

  // The new world asks for a frame; until it is drawn the media timer keeps away.
  advance(kPeriod);
  EXPECT_TRUE(recorder->events().empty());
  ASSERT_TRUE(paintIfAsked());
  EXPECT_EQ(recorder->events().size(), 1u);

  // No frames: the media timer runs the world.
  for (int k = 0; k < 6; ++k) advance(kPeriod);
  EXPECT_EQ(recorder->events().size(), 7u);
  // Frames drawn in between: each draw updates the clock with its own stamp.
  for (int k = 0; k < 3; ++k) {
    source.advance(0.02);
    manager->requestRender();
    settle();
    advance(kPeriod);
  }
  EXPECT_EQ(recorder->events().size(), 13u);
  // A frame is asked for and not drawn yet: no update until it is.
  manager->requestRedraw(0);
  advance(kPeriod);
  EXPECT_EQ(recorder->events().size(), 13u);
  ASSERT_TRUE(paintIfAsked());
  advance(kPeriod);

  std::vector<TimeRecorder::Event> events = recorder->events();
  ASSERT_EQ(events.size(), 15u);
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].value, events[i].eventTime) << i << ": sent at the time of its update";
    if (i > 0) {
      EXPECT_GT(events[i].eventTime, events[i - 1].eventTime) << i;
    }
  }
  EXPECT_EQ(events.back().eventTime, time->readUpdateTime());
}

TEST_F(SceneTimeTest, ALoopFoundByTheBuildIsFreedByASweepOnceTheWorldLetsGo) {
  // holder -> a, and a <-> b, as a world's nodes stand before they are built.
  ZpNode* holder = nodetest::placeholder(loopProto.get());
  ZpNode* a = nodetest::placeholder(loopProto.get());
  ZpNode* b = nodetest::placeholder(loopProto.get());
  holder->ref();
  nodetest::addChild(holder, "children", a);
  nodetest::addChild(a, "children", b);
  nodetest::addChild(b, "children", a);
  ZpNode* built = nullptr;
  int32_t listed = 0;
  onWorker([&] {
    built = holder->buildTraverse(manager, nullptr);
    built->ref();
    listed = manager->getLoopTimer()->getNodeCount();
  });
  holder->unref();
  EXPECT_EQ(listed, 1) << "the build walk handed the loop over once";
  EXPECT_EQ(nodetest::LiveCount::live, 3);
  installWorld({built});
  built->unref();

  advance(ZpLoopTimer::kSweepPeriod + 0.001);
  EXPECT_EQ(nodetest::LiveCount::live, 3) << "the world still reaches the loop";

  onWorker([&] {
    ZpNode* root = manager->getSceneRoot();
    routetest::fieldOf<MFNode>(root, "children").setLocalNum(0, root);
  });
  EXPECT_EQ(nodetest::LiveCount::live, 2) << "the holder went; the loop keeps itself alive";
  advance(ZpLoopTimer::kSweepPeriod + 0.001);
  EXPECT_EQ(nodetest::LiveCount::live, 0) << "the sweep freed both nodes of the loop";
}

}  // namespace
