/*
 * Lets a test play both the world loader and its host around one scene. build() parses and builds
 * text on the transaction thread and keeps the nodes in roots_, while downloads asked for through
 * fetchUrl() wait in RecordingHost. serve() or serveFailure() then takes the oldest one and passes
 * its request back through the stream receiver. The nodes have to be released before the scene
 * closes, since that release is a transaction too.
 */
#include "ExternProtoScene.h"

#include <memory>

#include "AuditedMFNode.h"
#include "ZpApp.h"
#include "ZpHostStreamRecord.h"
#include "ZpNode.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZpVrmlParser.h"
#include "ZptThreadManager.h"

namespace urntest {

namespace {

class WorkTransaction : public ZpTransaction {
public:
  explicit WorkTransaction(std::function<void()> const& work) : work_(work) {}
  uint32_t execute() override {
    work_();
    return ZP_SUCCESS;
  }

private:
  // A reference, not a copy: the caller's function has to live until execute() is done, which
  // holds because onWorker() waits for the run.
  std::function<void()> const& work_;
};

}  // namespace

ZptThread* RecordingHost::createThread(ZptThreadProc procedure, void* argument, int priority, int flags, int stack) {
  return ZptThreadManager::getThreadManager()->createThread(procedure, argument, priority, flags, stack);
}

uint32_t RecordingHost::getParameter(int32_t, void*) { return ZP_FAILURE; }

uint32_t RecordingHost::setStatusText(VbString const&) { return ZP_SUCCESS; }

uint32_t RecordingHost::fetchUrl(VbString const& url, VbString const*, ZpFetchRequest* request) {
  std::lock_guard<std::mutex> lock(mutex_);
  fetches_.push_back({url.str(), request});
  return ZP_SUCCESS;
}

std::vector<std::string> RecordingHost::urls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> all;
  for (Fetch const& fetch : fetches_) all.push_back(fetch.url);
  return all;
}

RecordingHost::Fetch RecordingHost::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  // taken_ only moves forward and nothing is erased, so urls() still lists served downloads. With
  // two recorded and taken_ at 2, the answer is an empty url and a null request.
  if (taken_ >= fetches_.size()) return Fetch{"", nullptr};
  return fetches_[taken_++];
}

void ExternProtoScene::SetUp() {
  AppFixture::SetUp();
  scene = openScene(&host);
  ASSERT_NE(scene, nullptr);
  manager = scene->getSceneManager();
  ASSERT_NE(manager, nullptr);
}

void ExternProtoScene::TearDown() {
  if (scene != nullptr) releaseNodes();
  closeScene(scene);
  AppFixture::TearDown();
}

void ExternProtoScene::onWorker(std::function<void()> const& work) {
  auto* transaction = new WorkTransaction(work);
  // The reference held here keeps the transaction alive until submitTransaction() has returned,
  // whatever the manager releases.
  transaction->ref();
  EXPECT_EQ(manager->getTransactionManager()->submitTransaction(transaction, 1, ZpTransactionManager::kRender),
            ZP_TM_RAN);
  transaction->unref();
}

std::vector<ZpNode*> ExternProtoScene::build(std::string_view vrml) {
  std::vector<ZpNode*> nodes;
  onWorker([&] {
    std::string const text = "#VRML V2.0 utf8\n" + std::string(vrml);
    auto parser = std::make_unique<ZpVrmlParser>(manager);
    int32_t result = parser->parse(text.data(), static_cast<long>(text.size()), 0);
    // 0 and -1 both mean no error so far, so the null call ends the input; another value skips it
    // and fails the check below.
    if (result == 0 || result == -1) result = parser->parse(nullptr, -1, 0);
    EXPECT_EQ(result, 0) << text;
    if (!roots_) roots_ = std::make_unique<AuditedMFNode>();
    AuditedMFNode const& top = parser->getTopLevelNodes();
    int const first = roots_->getNum();
    // roots_ takes the nodes before the parser and its list go. Only the new ones are built below:
    // with 2 roots held and 3 added, first is 2 and the loop covers 2 to 4.
    for (int i = 0; i < top.getNum(); ++i) roots_->append(top.get1LocalValue(i));
    parser.reset();
    for (int i = first; i < roots_->getNum(); ++i) {
      roots_->get1LocalValue(i)->buildTraverse(manager, nullptr);
      nodes.push_back(roots_->get1LocalValue(i));
    }
  });
  return nodes;
}

void ExternProtoScene::releaseNodes() {
  onWorker([this] { roots_.reset(); });
}

ZpNode* ExternProtoScene::root(int i) {
  return roots_ && i >= 0 && i < roots_->getNum() ? roots_->get1LocalValue(i) : nullptr;
}

void ExternProtoScene::serve(std::string const& url, std::string_view bytes) {
  RecordingHost::Fetch const fetch = host.take();
  ASSERT_EQ(fetch.url, url);
  ZpHostStreamRecord record;
  record.url = VbString(fetch.url);
  record.request = fetch.request;
  int32_t mode = 0;
  ASSERT_EQ(streams.openStream(VbString("model/vrml"), &record, 0, &mode), ZP_SUCCESS);
  EXPECT_EQ(streams.writeStream(&record, 0, static_cast<int32_t>(bytes.size()), bytes.data()),
            static_cast<int32_t>(bytes.size()));
  streams.endStream(&record, 0);
  streams.closeStream(&record, 0, fetch.request);
}

void ExternProtoScene::serveFailure(std::string const& url) {
  RecordingHost::Fetch const fetch = host.take();
  ASSERT_EQ(fetch.url, url);
  ZpHostStreamRecord record;
  record.url = VbString(fetch.url);
  record.request = fetch.request;
  // There is no openStream before this: the download fails ahead of any data, with status 2 where
  // serve() gives 0.
  streams.endStream(&record, 2);
  streams.closeStream(&record, 2, fetch.request);
}

}  // namespace urntest
