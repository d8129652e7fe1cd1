#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "ZpHeadApp.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransactionManager.h"
#include "ZpView.h"
#include "support/FunctionTransaction.h"
#include "support/SceneTestSupport.h"

namespace {

// A view whose renderer teardown (the last work before the thread halts) runs a hook.
class HookView : public ZpView {
public:
  explicit HookView(std::function<void()> hook) : hook_(std::move(hook)) {}
  ZpControlPanel* getControlPanel() const override { return nullptr; }
  void destroyRenderer() override { hook_(); }

private:
  std::function<void()> hook_;
};

class SceneShutdown : public AppFixture {
protected:
  void SetUp() override {
    app = ZpHeadApp::startApplication(nullptr);
    ASSERT_NE(app, nullptr);
    // Some runtimes (the thread sanitizer) add a helper thread of their own at the first
    // thread start; have it happen before threads are counted.
    std::thread([] {}).join();
  }
  void TearDown() override {
    while (app != nullptr && app->getNumScenes() > 0) app->deleteScene(app->getScene(0));
    AppFixture::TearDown();
  }

  ZpHeadApp* app = nullptr;
  scenetest::RecordingContainer container;
};

TEST_F(SceneShutdown, EndsQuicklyAbortsWorkQueuedAfterTheHaltAndLeavesNoThread) {
  int const threadsBefore = processThreadCount();
  ZpScene* scene = app->newScene(&container, 0);
  ASSERT_NE(scene, nullptr);
  ZpSceneManager* manager = scene->getSceneManager();
  ZpTransactionManager* transactions = manager->getTransactionManager();

  // The renderer teardown queues a transaction behind which the halt will queue; that one
  // queues one more, after the halt, which must be aborted rather than run.
  std::atomic<bool> lateRan{false};
  auto late = std::make_shared<HeldTransaction>(work([&lateRan] {
    lateRan = true;
    return ZP_SUCCESS;
  }));
  auto* last = work([transactions, late] {
    // Wait (bounded) until the halt is queued behind this one.
    for (int i = 0; i < 500000 && transactions->getQueueSize(255) == 0; ++i) std::this_thread::yield();
    transactions->submitTransaction(late->get(), 0, 255);
    return ZP_SUCCESS;
  });
  HeldTransaction lastHeld(last);
  // The view goes in before the world: the view it replaces is deleted at once, and the
  // world's own work (binding its viewpoint) uses the view it finds.
  scene->attachView(new HookView([transactions, last] { transactions->submitTransaction(last, 0, 255); }));
  manager->replaceWorld(nullptr, 0);
  ASSERT_EQ(manager->waitForWorld(ZpSceneManager::kWaitForever, 0), ZP_SUCCESS);

  auto const start = std::chrono::steady_clock::now();
  scene->shutdown();
  auto const elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(1));

  EXPECT_FALSE(transactions->isRunning());
  EXPECT_EQ(last->getState(), ZpTransaction::kDone);
  EXPECT_EQ((*late)->getState(), ZpTransaction::kAborted);
  EXPECT_FALSE(lateRan.load());
  EXPECT_FALSE(manager->isWorldGateOpen());
  EXPECT_EQ(manager->getSceneRoot(), nullptr);

  EXPECT_EQ(scene->deleteView(nullptr), ZP_SUCCESS);
  EXPECT_EQ(app->getNumScenes(), 0);
  EXPECT_EQ(processThreadCount(), threadsBefore);
}

TEST_F(SceneShutdown, SynchronousWorkQueuedAfterTheHaltIsReportedAborted) {
  ZpScene* scene = app->newScene(&container, 0);
  ZpTransactionManager* transactions = scene->getSceneManager()->getTransactionManager();
  std::atomic<uint32_t> lateStatus{0};
  std::thread client;
  auto* last = work([transactions, &lateStatus, &client] {
    for (int i = 0; i < 500000 && transactions->getQueueSize(255) == 0; ++i) std::this_thread::yield();
    // A client on another thread submits and waits after the halt was queued.
    client = std::thread([transactions, &lateStatus] {
      HeldTransaction late(work([] { return ZP_SUCCESS; }));
      lateStatus = transactions->submitTransaction(late.get(), 1, 255);
    });
    for (int i = 0; i < 500000 && transactions->getQueueSize(255) < 2; ++i) std::this_thread::yield();
    return ZP_SUCCESS;
  });
  HeldTransaction lastHeld(last);
  scene->attachView(new HookView([transactions, last] { transactions->submitTransaction(last, 0, 255); }));
  scene->shutdown();
  ASSERT_TRUE(client.joinable());
  client.join();
  EXPECT_EQ(lateStatus.load(), ZP_TM_WAS_ABORTED);
  scene->deleteView(nullptr);
}

TEST_F(SceneShutdown, ASceneWithoutItsThreadShutsDownAndGoes) {
  int const threadsBefore = processThreadCount();
  container.refuseThreads = true;
  ZpScene* scene = app->newScene(&container, 0);
  ASSERT_NE(scene, nullptr);
  ZpSceneManager* manager = scene->getSceneManager();
  EXPECT_FALSE(manager->getTransactionManager()->isRunning());
  manager->replaceWorld(nullptr, 0);  // nothing can run it
  scene->shutdown();
  scene->shutdown();
  scene->deleteView(nullptr);
  EXPECT_EQ(app->getNumScenes(), 0);
  EXPECT_EQ(processThreadCount(), threadsBefore);
}

TEST_F(SceneShutdown, DeletingAnUnstoppedSceneShutsItDown) {
  int const threadsBefore = processThreadCount();
  ZpScene* scene = app->newScene(&container, 0);
  scene->getSceneManager()->replaceWorld(nullptr, 0);
  EXPECT_EQ(app->deleteScene(scene), ZP_SUCCESS);
  EXPECT_EQ(processThreadCount(), threadsBefore);
}

TEST_F(SceneShutdown, ShutdownFromTheTransactionThreadIsRefused) {
  ZpScene* scene = app->newScene(&container, 0);
  ZpSceneManager* manager = scene->getSceneManager();
  HeldTransaction inside(work([manager] {
    manager->shutdown();
    return ZP_SUCCESS;
  }));
  EXPECT_EQ(manager->getTransactionManager()->submitTransaction(inside.get(), 1, 14), ZP_TM_RAN);
  EXPECT_TRUE(manager->getTransactionManager()->isRunning());
  scene->shutdown();
  EXPECT_FALSE(manager->getTransactionManager()->isRunning());
  scene->deleteView(nullptr);
}

TEST_F(SceneShutdown, SceneAPIExistsOnlyOnceTheViewIsMade) {
  ZpScene stranger;
  EXPECT_EQ(stranger.getSceneAPI(), nullptr);
  EXPECT_EQ(stranger.getChunkSize(), 256000);
}

}  // namespace
