/*
 * Runs a started ZpHeadApp and checks its list of scenes: order, the current scene, refused
 * deletions, the unloading of the image library and the delivery of log lines. SetUp starts the
 * application, the tests make scenes on one shared container, and TearDown empties the list before
 * it ends the application. Log lines are observed through RecordingPanel objects, which the tests
 * share with the views they attach.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "support/AppTestSupport.h"
#include "ZpApp.h"
#include "ZpHeadApp.h"
#include "ZpLog.h"
#include "ZpScene.h"
#include "pxlDatabase.h"
#include "ZpStatus.h"
#include "support/ThreadOnlyContainer.h"

namespace {

class AppScenes : public AppFixture {
protected:
  void SetUp() override
  {
    app = ZpHeadApp::startApplication(nullptr);
    ASSERT_NE(app, nullptr);
  }
  // The loop takes index 0 each time and ends because a successful deleteScene shortens the list.
  void TearDown() override
  {
    // Scenes are the host's to delete before termination.
    while (app && app->getNumScenes() > 0) app->deleteScene(app->getScene(0));
    // GoogleTest runs TearDown even after a failed assertion in SetUp, so app can be null here.
    if (app) app->terminateApplication();
    app = nullptr;
    AppFixture::TearDown();
  }

  // The caller keeps a share of the panel, so its recorded lines can still be read after the scene
  // and its view are gone.
  std::shared_ptr<RecordingPanel> giveView(ZpScene* scene)
  {
    auto panel = std::make_shared<RecordingPanel>();
    scene->attachView(new PanelView(panel));
    return panel;
  }

  ZpHeadApp* app = nullptr;
  ThreadOnlyContainer container;
};

TEST_F(AppScenes, TwoScenesForOneContainerAndTheSecondIsCurrent)
{
  EXPECT_EQ(app->getCurrentScene(), nullptr);
  ZpScene* first = app->newScene(&container, 0);
  ZpScene* second = app->newScene(&container, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->getContainer(), &container);
  EXPECT_EQ(app->getCurrentScene(), second);
  EXPECT_EQ(app->getNumScenes(), 2);
  EXPECT_EQ(app->getScene(0), first);
  EXPECT_EQ(app->getScene(1), second);
  // With two scenes the valid indexes are 0 and 1, so 2 is the first one past the end.
  for (int32_t i : {2, -1, 1000}) EXPECT_EQ(app->getScene(i), nullptr) << i;
}

TEST_F(AppScenes, CurrentSceneNeverPointsAtADeletedScene)
{
  ZpScene* first = app->newScene(&container, 0);
  ZpScene* second = app->newScene(&container, 0);
  // The current scene is deleted while another is listed, so the role falls back to the one that
  // remains.
  EXPECT_EQ(app->deleteScene(second), ZP_SUCCESS);
  EXPECT_EQ(app->getCurrentScene(), first);
  EXPECT_EQ(app->getNumScenes(), 1);
  ZpScene* third = app->newScene(&container, 0);
  EXPECT_EQ(app->deleteScene(first), ZP_SUCCESS);  // not current: current stays
  EXPECT_EQ(app->getCurrentScene(), third);
  EXPECT_EQ(app->deleteScene(third), ZP_SUCCESS);
  EXPECT_EQ(app->getCurrentScene(), nullptr);
}

TEST_F(AppScenes, DeletingWhatIsNotListedIsRefused)
{
  ZpScene* scene = app->newScene(&container, 0);
  // This scene lives on the stack and was never listed, so deleteScene has to refuse it without
  // freeing it.
  ZpScene stranger;
  EXPECT_EQ(app->deleteScene(nullptr), ZP_FAILURE);
  EXPECT_EQ(app->deleteScene(&stranger), ZP_FAILURE);
  EXPECT_EQ(app->getNumScenes(), 1);
  EXPECT_EQ(app->deleteScene(scene), ZP_SUCCESS);
  // The pointer dangles by now, so the refusal must rest on comparing addresses, not on reading
  // the scene.
  EXPECT_EQ(app->deleteScene(scene), ZP_FAILURE);  // already gone
}

TEST_F(AppScenes, DeletingTheLastSceneShutsTheImageLibraryDown)
{
  ZpScene* first = app->newScene(&container, 0);
  ZpScene* second = app->newScene(&container, 0);
  ASSERT_NE(pxlDatabase::findByFormatName("gzip"), nullptr);  // loads the format database
  ASSERT_TRUE(pxlDatabaseIsLoaded());

  app->deleteScene(first);
  EXPECT_TRUE(pxlDatabaseIsLoaded());
  app->deleteScene(second);
  EXPECT_FALSE(pxlDatabaseIsLoaded());

  // Each time the last scene goes, not only the first time.
  ZpScene* third = app->newScene(&container, 0);
  // Loads the database again; otherwise the last check would pass merely on the state left by the
  // previous deletion.
  ASSERT_NE(pxlDatabase::findByFormatName("gzip"), nullptr);
  app->deleteScene(third);
  EXPECT_FALSE(pxlDatabaseIsLoaded());
}

TEST_F(AppScenes, LogLinesReachEveryDashboardInListOrder)
{
  ZpScene* first = app->newScene(&container, 0);
  ZpScene* noView = app->newScene(&container, 0);
  ZpScene* third = app->newScene(&container, 0);
  // The middle scene stays without a view, so delivery has to step over it and still reach the
  // third.
  ASSERT_NE(noView, nullptr);
  auto firstPanel = giveView(first);
  auto thirdPanel = giveView(third);

  ZpLog::postWarn(0x80000001u, "wobble %d", 7);
  ZpLog::postError(0xc0000001u, "broken");
  const std::vector<std::pair<ZpLevel, std::string>> expected = {{ZpLevel::Warning, "wobble 7"},
                                                                  {ZpLevel::Error, "broken"}};
  // Trace lines of the scenes' own start-up may come in between, whenever their threads run.
  auto posted = [](std::vector<std::pair<ZpLevel, std::string>> lines) {
    // The lines were passed by value, so this filters a copy and leaves the panel's own record
    // alone.
    std::erase_if(lines, [](auto const& line) { return line.first == ZpLevel::Trace; });
    return lines;
  };
  EXPECT_EQ(posted(firstPanel->lines()), expected);
  EXPECT_EQ(posted(thirdPanel->lines()), expected);

  // A deleted scene's dashboard hears nothing more.
  app->deleteScene(first);
  ZpLog::postLog(0x40000001u, "after");
  EXPECT_FALSE(firstPanel->saw("after"));
  EXPECT_TRUE(thirdPanel->saw("after"));
}

TEST_F(AppScenes, LogLineWithoutScenesGoesNowhereElse)
{
  // No panel exists to record the line; the test passes when the call returns and the list is
  // still empty.
  ZpLog::postError(0xc0000001u, "nobody listens");
  EXPECT_EQ(app->getNumScenes(), 0);
}

// The log callback runs on logging threads while scenes come and go on this one; the
// sanitizers see any scene or view used after it was deleted.
TEST_F(AppScenes, LoggingFromOtherThreadsWhileScenesComeAndGo)
{
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 3; ++t)
    loggers.emplace_back([&] {
      while (!stop.load()) ZpLog::postWarn(0x80000001u, "busy");
    });
  for (int i = 0; i < 200; ++i) {
    ZpScene* scene = app->newScene(&container, 0);
    ASSERT_NE(scene, nullptr);
    giveView(scene);
    // True for i = 0, 3, ... 198, so 67 of the 200 rounds attach a second view to the same scene.
    if (i % 3 == 0) giveView(scene);  // the view is replaced while lines arrive
    EXPECT_EQ(app->deleteScene(scene), ZP_SUCCESS);
  }
  // Must come before the joins, since the loggers loop until they see it. They end before stop
  // leaves scope and before TearDown ends the application.
  stop = true;
  for (auto& t : loggers) t.join();
}

}  // namespace
