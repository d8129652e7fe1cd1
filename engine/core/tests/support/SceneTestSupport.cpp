/*
 * Runs a real application with one scene for a test and records what that scene asks of its host.
 * SetUp starts the application, makes the scene on the manual clock, then makes the node
 * prototypes. Tests build nodes and send work through the scene's transaction manager, either
 * waiting for it or parking its thread on a gate. The recording host guards its lists with one
 * mutex and hands out copies, so a test can read them while another thread records. TearDown
 * relies on its order: gate, scene shutdown, nodes, view, prototypes, leak check, base class.
 */
#include "SceneTestSupport.h"

#include "AuditedSFNode.h"
#include "FunctionTransaction.h"
#include "VbNameEntry.h"
#include "ZpHeadApp.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpSearchMgr.h"
#include "ZpTransactionManager.h"
#include "ZptGateLock.h"

namespace scenetest {

void RecordingContainer::fireObserver(uintptr_t tag, void* eventOut, void* observer, uintptr_t userData,
                                      uint32_t isJava) {
  std::lock_guard<std::mutex> guard(mutex_);
  fired_.push_back({tag, eventOut, observer, userData, isJava});
}

void RecordingContainer::notifyObserver(uintptr_t, void* observer, uintptr_t) {
  std::lock_guard<std::mutex> guard(mutex_);
  notified_.push_back(observer);
}

uint32_t RecordingContainer::setStatusText(VbString const& text) {
  std::lock_guard<std::mutex> guard(mutex_);
  status_ = text.str();
  return ZP_SUCCESS;
}

// The request is recorded even when it is then refused, so a test can see refused downloads too. A
// null target is stored as an empty string and can't be told from an empty one.
uint32_t RecordingContainer::fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) {
  std::lock_guard<std::mutex> guard(mutex_);
  fetches_.push_back({url.str(), target != nullptr ? target->str() : std::string(), request});
  return refuseFetches ? ZP_FAILURE : ZP_SUCCESS;
}

std::vector<RecordingContainer::Fired> RecordingContainer::fired() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return fired_;
}

std::vector<void*> RecordingContainer::notified() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return notified_;
}

std::string RecordingContainer::statusText() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return status_;
}

std::vector<RecordingContainer::Fetch> RecordingContainer::fetches() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return fetches_;
}

void TestViewpoint::searchForDefName(ZpSearchMgr* search) {
  if (search->getName() == defName_) search->setFoundNode(this);
}

void TestNamedNode::searchForDefName(ZpSearchMgr* search) {
  if (search->getName() == defName_) search->setFoundNode(this);
}

void SceneFixture::SetUp() {
  app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  // The clock is installed only while newScene runs. It is removed before the scene is checked,
  // because a failed ASSERT leaves SetUp at once and would leave a pointer to this fixture's clock
  // behind.
  ZpScene::setTimeSourceForTesting(&clock);
  scene = app->newScene(&container, 0);
  ZpScene::setTimeSourceForTesting(nullptr);
  ASSERT_NE(scene, nullptr);
  manager = scene->getSceneManager();
  ASSERT_NE(manager, nullptr);
  relayProto_.reset(nodetest::makeProtoOf("Relay", routetest::Relay::classFields(), &routetest::Relay::create));
  viewpointProto_.reset(nodetest::makeProtoOf("Viewpoint", TestViewpoint::classFields(), &TestViewpoint::create));
  otherProto_.reset(nodetest::makeProtoOf("Anchor", TestNamedNode::classFields(), &TestNamedNode::create));
}

void SceneFixture::TearDown() {
  // A thread still parked by holdWorker() could not finish its transaction, so the gate opens
  // before the scene shuts down.
  if (release_) release_->open();
  if (scene != nullptr) {
    scene->shutdown();
    for (ZpNode* node : held_) node->unref();
    held_.clear();
    scene->deleteView(nullptr);
  }
  // Reset here and not left to the member destructors, so the prototypes are gone before the base
  // class tears down.
  relayProto_.reset();
  viewpointProto_.reset();
  otherProto_.reset();
  EXPECT_EQ(nodetest::LiveCount::live, 0) << "every test node was released";
  AppFixture::TearDown();
}

// The lambda can hold work by reference because the submit returns only after it has run, which
// ZP_TM_RAN confirms. Don't call this between holdWorker() and releaseWorker(): the parked thread
// could not run it and the test would hang.
void SceneFixture::onWorker(std::function<void()> work) {
  HeldTransaction transaction(new FunctionTransaction([&work] {
    work();
    return ZP_SUCCESS;
  }));
  EXPECT_EQ(manager->getTransactionManager()->submitTransaction(transaction.get(), 1, ZpTransactionManager::kRender),
            ZP_TM_RAN);
}

// Returns only once the thread is inside the transaction, so whatever is submitted next has to
// queue. The lambda owns both gates by shared pointer, since it goes on using them after this
// function has returned. Release before holding again, or the second transaction never starts and
// entered never opens.
void SceneFixture::holdWorker() {
  release_ = std::make_shared<ZptGateLock>();
  auto entered = std::make_shared<ZptGateLock>();
  auto release = release_;
  auto* hold = new FunctionTransaction([entered, release] {
    entered->open();
    release->wait(ZPT_WAIT_FOREVER);
    return ZP_SUCCESS;
  });
  // A failed submit leaves the function here, before a wait that nothing would end.
  ASSERT_FALSE(zpFailed(manager->getTransactionManager()->submitTransaction(hold, 0, ZpTransactionManager::kRender)));
  entered->wait(ZPT_WAIT_FOREVER);
}

void SceneFixture::releaseWorker() {
  if (release_) release_->open();
}

namespace {

// The placeholder is referenced for the length of the build. The result gets its reference before
// the placeholder loses its own, which matters if both are the same node. The caller owns the
// returned reference.
ZpNode* build(ZpVProto* proto, ZpSceneManager* manager) {
  ZpNode* const parsed = nodetest::placeholder(proto);
  parsed->ref();
  ZpNode* const built = parsed->buildTraverse(manager, nullptr);
  built->ref();
  parsed->unref();
  return built;
}

}  // namespace

ZpNode* SceneFixture::make(ZpVProto* proto) {
  ZpNode* const built = build(proto, manager);
  held_.push_back(built);
  return built;
}

// Unlike make(), this doesn't add the node to held_, so the caller must unref it before TearDown
// counts the live nodes.
routetest::Relay* SceneFixture::looseRelay() {
  return static_cast<routetest::Relay*>(build(relayProto_.get(), manager));
}

TestNamedNode* SceneFixture::namedNonViewpoint(char const* defName) {
  auto* node = static_cast<TestNamedNode*>(make(otherProto_.get()));
  node->setDefName(VbString(defName));
  return node;
}

TestViewpoint* SceneFixture::viewpoint(char const* defName, VbDict* defs) {
  auto* node = static_cast<TestViewpoint*>(make(viewpointProto_.get()));
  node->setDefName(VbString(defName));
  // Without defs the node can still be found by name through searchForDefName().
  if (defs != nullptr) defs->enter(VbNameEntry::insert(defName), new AuditedSFNode(node));
  return node;
}

void SceneFixture::installWorld(char const* url, std::vector<ZpNode*> const& nodes, VbDict* defs) {
  // Capturing by reference works because onWorker() waits; nodes and defs need only outlive this
  // call.
  onWorker([&] { EXPECT_EQ(manager->installFetchedWorld(VbString(url), nodes.data(), static_cast<int32_t>(nodes.size()), defs), 1u); });
}

}  // namespace scenetest
