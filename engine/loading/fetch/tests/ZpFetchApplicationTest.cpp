/*
 * Starts a real application and checks that its fetch list exists from start to termination,
 * serves a download for a scene and receiver that were given no list, and has its temp folder
 * removed at the end. The order matters: the folder's name is learned during the download and can
 * be tested only after termination.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpFetchList.h"
#include "ZpFetchMultiStream.h"
#include "ZpFetchRequest.h"
#include "ZpHeadApp.h"
#include "ZpStreamReceiver.h"
#include "support/FetchTestSupport.h"

using namespace fetchtest;

namespace {

// The application owns the process's fetch list; scenes and url lists reach it without
// being given it, and terminating the application sweeps its temp folder.
TEST(FetchApplicationTest, TheApplicationsListServesScenesAndIsSweptAtExit) {
  EXPECT_EQ(ZpFetchList::fromApplication(), nullptr);
  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  ZpFetchList* list = ZpFetchList::fromApplication();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals))->getFetchList());

  FakeHost host;
  // The context gets no list and the receiver below gets none either, so both depend on the
  // application's.
  TestContext context(&host, nullptr);
  ZpStreamReceiver streams;
  RecordingStream client;
  std::string folder;
  client.onComplete = [&](uint32_t, ZpFetchRequest* request) {
    // The temp file's name is taken while the request is at hand in the callback; cutting it at
    // the last "/" leaves the folder.
    std::string path = request->getTempFileName().str();
    folder = path.substr(0, path.rfind('/'));
  };
  std::vector<VbString> urls{VbString("http://example.test/w.wrl")};
  auto* stream = new ZpFetchMultiStream(context.sceneManager(), &client, urls.data(), urls.size(), nullptr, -1);
  stream->ref();
  stream->beginMultiFetch();
  ASSERT_EQ(host.fetchCount(), 1u);
  serve(streams, host.take(), world());
  EXPECT_EQ(client.events().back(), "complete:0");
  EXPECT_EQ(client.data(), world());
  stream->unref();

  ASSERT_FALSE(folder.empty());
  // Checked before termination too, so that its absence afterwards proves a removal.
  EXPECT_TRUE(fileExists(folder));
  app->terminateApplication();
  EXPECT_FALSE(fileExists(folder));
  EXPECT_EQ(ZpFetchList::fromApplication(), nullptr);
}

}  // namespace
