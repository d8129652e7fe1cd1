/*
 * Puts Script nodes into a live scene and lets a test act as both host and event source for them.
 * Work on nodes is packed into a transaction and run on the scene's transaction thread, while the
 * test thread waits and then reads the results. The container's lists are shared between the test
 * and the engine's threads, so one mutex guards them. A typical test builds nodes, initializes
 * them, sends events or serves the downloads they caused, and then reads the calls the script
 * module recorded. Built nodes stay referenced by the fixture until they are dropped or the test
 * ends.
 */
#include "ScriptSceneFixture.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "MFString.h"
#include "ScriptTestSupport.h"
#include "VbString.h"
#include "VbTime.h"
#include "ZpApp.h"
#include "ZpHostStreamRecord.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpScript.h"
#include "ZpStatus.h"
#include "ZpStreamReceiver.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZpValueText.h"
#include "ZptThreadManager.h"

namespace scripttest {

namespace {

// Owns its work, because the caller has usually returned by the time it runs; WorkTransaction can
// borrow instead.
class LaterTransaction : public ZpTransaction {
public:
  explicit LaterTransaction(std::function<void()> work) : work_(std::move(work)) {}
  uint32_t execute() override {
    work_();
    return ZP_SUCCESS;
  }

private:
  std::function<void()> work_;
};

// Keeps only a reference to the work, which is valid because onWorker blocks until the transaction
// has run.
class WorkTransaction : public ZpTransaction {
public:
  explicit WorkTransaction(std::function<void()> const& work) : work_(work) {}
  uint32_t execute() override {
    work_();
    return ZP_SUCCESS;
  }

private:
  std::function<void()> const& work_;
};

}  // namespace

ZptThread* ScriptContainer::createThread(ZptThreadProc procedure, void* argument, int priority, int flags,
                                         int stack) {
  return ZptThreadManager::getThreadManager()->createThread(procedure, argument, priority, flags, stack);
}

uint32_t ScriptContainer::getParameter(int32_t, void*) { return ZP_FAILURE; }

uint32_t ScriptContainer::setStatusText(VbString const&) { return ZP_SUCCESS; }

// Only records the request and reports success; no data flows until the test takes the request and
// feeds a stream for it.
uint32_t ScriptContainer::fetchUrl(VbString const& url, VbString const*, ZpFetchRequest* request) {
  std::lock_guard<std::mutex> lock(mutex_);
  fetches_.push_back({url.str(), request});
  fetched_.notify_all();
  return ZP_SUCCESS;
}

// A null url is recorded as an empty string, so the attempt still shows up in javaRequests.
ZpLanguage* ScriptContainer::createJavaLanguage(VbString const* url, ZpSceneManager*, ZpScript*) {
  std::lock_guard<std::mutex> lock(mutex_);
  java_.push_back(url != nullptr ? url->str() : std::string());
  return nullptr;
}

void ScriptContainer::fireObserver(uintptr_t, void*, void*, uintptr_t, uint32_t) {}

void ScriptContainer::notifyObserver(uintptr_t, void*, uintptr_t) {}

std::vector<ScriptContainer::Fetch> ScriptContainer::fetches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fetches_;
}

ZpFetchRequest* ScriptContainer::take(std::string const& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = fetches_.rbegin(); it != fetches_.rend(); ++it) {
    if (it->url != url) continue;
    ZpFetchRequest* const request = it->request;
    // A reverse iterator's base() points one past its element, so stepping on once first gives the
    // forward iterator of the match. With downloads a, b, a, taking "a" erases index 2 and leaves
    // a, b.
    fetches_.erase(std::next(it).base());
    return request;
  }
  return nullptr;
}

bool ScriptContainer::waitForFetch(std::string const& url) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested before the first wait, so a download recorded earlier answers at once.
  // The entry stays in the list for take.
  return fetched_.wait_for(lock, std::chrono::seconds(60), [&] {
    return std::any_of(fetches_.begin(), fetches_.end(), [&](Fetch const& f) { return f.url == url; });
  });
}

std::vector<std::string> ScriptContainer::javaRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return java_;
}

// libraryPath reads moduleDir, so moduleDir has to stay declared before it in the class.
ScriptSceneFixture::ScriptSceneFixture(std::string dir)
    : moduleDir(std::move(dir)), libraryPath("HALVORN_LIBRARY_PATH", moduleDir.c_str()) {}

void ScriptSceneFixture::SetUp() {
  urntest::AppFixture::SetUp();
  auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp));
  ASSERT_NE(app, nullptr);
  // The time source is a global setting, so it is put in place just for the creation of this scene
  // and cleared right after.
  ZpScene::setTimeSourceForTesting(&clock);
  scene = app->newScene(&container, 0);
  ZpScene::setTimeSourceForTesting(nullptr);
  ASSERT_NE(scene, nullptr);
  manager = scene->getSceneManager();
  ASSERT_NE(manager, nullptr);
}

void ScriptSceneFixture::TearDown() {
  // The scene is null when SetUp stopped early; then only the application is left to end.
  if (scene != nullptr) {
    // Nodes go on the transaction thread, where their pending work would run.
    onWorker([this] {
      for (ZpNode* node : held_) node->unref();
      held_.clear();
    });
    scene->shutdown();
    scene->deleteView(nullptr);
    scene = nullptr;
  }
  urntest::AppFixture::TearDown();
}

// The 1 asks submitTransaction to wait, and ZP_TM_RAN confirms that the work ran. Callers can
// therefore capture locals by reference and read them afterwards.
void ScriptSceneFixture::onWorker(std::function<void()> const& work) {
  auto* transaction = new WorkTransaction(work);
  transaction->ref();
  EXPECT_EQ(manager->getTransactionManager()->submitTransaction(transaction, 1, ZpTransactionManager::kRender),
            ZP_TM_RAN);
  transaction->unref();
}

// The 0 means no waiting, so only a failure to queue is noticed here. Anything the work captures
// by reference must outlive this call.
void ScriptSceneFixture::onWorkerLater(std::function<void()> work) {
  auto* transaction = new LaterTransaction(std::move(work));
  transaction->ref();
  EXPECT_FALSE(zpFailed(
      manager->getTransactionManager()->submitTransaction(transaction, 0, ZpTransactionManager::kRender)));
  transaction->unref();
}

void ScriptSceneFixture::settle() {
  // Submitted at the least urgent priority, it runs after the loads and post-cascade
  // runs queued before it, and after those they queue in turn.
  onWorker([] {});
}

std::vector<ZpNode*> ScriptSceneFixture::build(std::string const& vrml, ZpFetchVrml* load) {
  std::vector<ZpNode*> nodes;
  onWorker([&] {
    std::vector<ZpNode*> const parsed = parseNodes(manager, vrml);
    for (ZpNode* placeholder : parsed) {
      // buildNode uses up the placeholder's reference and hands back one on the built node, which
      // held_ then owns. Nodes that fail to build are skipped, so the result can be shorter than
      // the text's node list.
      ZpNode* const node = buildNode(placeholder, manager, load);
      if (node == nullptr) continue;
      held_.push_back(node);
      nodes.push_back(node);
    }
  });
  return nodes;
}

void ScriptSceneFixture::drop(ZpNode* node) {
  onWorker([&] {
    auto const it = std::find(held_.begin(), held_.end(), node);
    // A node the fixture does not hold is ignored, so a second drop does not release it twice.
    if (it == held_.end()) return;
    held_.erase(it);
    node->unref();
  });
}

ZpScript* ScriptSceneFixture::script(std::string const& vrml) {
  std::vector<ZpNode*> const nodes = build(vrml);
  // This looks at the first node that was built, which is a later one of the text if the first
  // failed. On a null answer the nodes still stay held until teardown.
  if (nodes.empty() || nodes.front()->getTypeId() != ZpScript::getNodeTypeId()) return nullptr;
  return static_cast<ZpScript*>(nodes.front());
}

void ScriptSceneFixture::initialize(ZpNode* node) {
  onWorker([&] { node->initialize(manager); });
  settle();
}

void ScriptSceneFixture::sendEvent(ZpNode* node, char const* field, double t, char const* text) {
  onWorker([&] {
    // The event time is set before the field is touched, so that what the event triggers sees t as
    // its time.
    manager->setEventTime(VbTime(t));
    ZpNodeData* const data = node->getNodeData();
    unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
    // 0xFFFF is the index for an unknown field name. The assertion leaves only the lambda, so the
    // worker is still settled afterwards.
    ASSERT_NE(index, 0xFFFF) << field;
    ZpField* const value = data->getField(index);
    if (text != nullptr) {
      ASSERT_TRUE(ZpValueText::assign(*value, text)) << text;
    }
    // The field already holds its new value here; this call makes the node react as if an event
    // had arrived.
    value->tellContainer(data, static_cast<short>(index));
  });
  settle();
}

void ScriptSceneFixture::pushEvent(ZpNode* node, char const* field, double t) {
  onWorker([&] {
    manager->setEventTime(VbTime(t));
    ZpNodeData* const data = node->getNodeData();
    unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
    ASSERT_NE(index, 0xFFFF) << field;
    // Unlike sendEvent, this starts from the field's present value and sends it outwards.
    data->getField(index)->setSFValue(data, static_cast<short>(index));
  });
  settle();
}

bool ScriptSceneFixture::serve(std::string const& url, char const* mimeType, std::string const& content,
                               int32_t status) {
  // Taking the request removes it from the container, so serving the same url again needs a new
  // download.
  ZpFetchRequest* const request = container.take(url);
  if (request == nullptr) return false;
  ZpHostStreamRecord record;
  record.url = VbString(url);
  record.request = request;
  ZpStreamReceiver receiver;
  bool taken = receiver.openStream(VbString(mimeType), &record, 0, nullptr) == ZP_SUCCESS;
  // Empty content skips the write, and the stream goes straight from open to end.
  if (taken && !content.empty())
    taken = receiver.writeStream(&record, 0, static_cast<int32_t>(content.size()), content.data()) >= 0;
  // The stream is ended and closed even when opening or writing failed; taken keeps that earlier
  // outcome for the caller.
  receiver.endStream(&record, status);
  receiver.closeStream(&record, status, record.request);
  settle();
  return taken;
}

std::vector<std::string> ScriptSceneFixture::fetchedURLs() const {
  std::vector<std::string> urls;
  for (ScriptContainer::Fetch const& fetch : container.fetches()) urls.push_back(fetch.url);
  return urls;
}

ScriptRecorder* ScriptSceneFixture::recorder() const { return scripttest::recorder(moduleDir); }

std::vector<std::string> ScriptSceneFixture::calls(int instance) const { return callsOf(recorder(), instance); }

}  // namespace scripttest
