#include "ZpSceneManager.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "AuditedSFNode.h"
#include "SField.h"
#include "VbNameEntry.h"
#include "VbRefList.h"
#include "VbTime.h"
#include "ZmManager.h"
#include "ZmMixer.h"
#include "ZpAppGlobals.h"
#include "ZpApp.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpBox3f.h"
#include "ZpCollisionManager.h"
#include "ZpCreateVrmlCompletion.h"
#include "ZpFetchVrml.h"
#include "ZpHeadApp.h"
#include "ZpHeadContainer.h"
#include "ZpInputManager.h"
#include "ZpLoadStream.h"
#include "ZpFetchList.h"
#include "ZpLog.h"
#include "ZpLoopTimer.h"
#include "ZpNavController.h"
#include "ZpNode.h"
#include "ZpNodeCensus.h"
#include "ZpNodeData.h"
#include "ZpRenderTransaction.h"
#include "ZpRenderer.h"
#include "ZpScene.h"
#include "ZpSearchSteps.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZpVProto.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"
#include "ZpView.h"
#include "ZpVisibilityTarget.h"

namespace {

// Scene-manager work run on the transaction thread.
class WorkTransaction : public ZpTransaction {
public:
  explicit WorkTransaction(std::function<void()> work) : work_(std::move(work)) {}
  uint32_t execute() override {
    work_();
    return ZP_SUCCESS;
  }

private:
  std::function<void()> work_;
};

ZpSceneEvents* eventsOf(ZpSceneManager* sceneManager) { return sceneManager; }
ZpFetchContext* fetchContextOf(ZpSceneManager* sceneManager) { return sceneManager; }

}  // namespace

ZpSceneManager::ZpSceneManager() {
  // Routing and fetches reach the scene through these resolvers; installing them again is
  // harmless and keeps them in place should a test have installed its own in between.
  ZpSceneEvents::setResolver(&eventsOf);
  ZpFetchContext::setResolver(&fetchContextOf);
}

ZpSceneManager::~ZpSceneManager() {
  shutdown();
  // The bases would abort through the transaction manager, which goes first.
  abortRouteChanges();
  abortScheduled();
  // Completions abort through the transaction manager too.
  std::vector<ZpCreateVrmlCompletion*> waiting;
  {
    std::lock_guard<std::mutex> guard(completionsMutex_);
    waiting.swap(completions_);
  }
  for (ZpCreateVrmlCompletion* completion : waiting) delete completion;
  // A world still loading leaves its download before the services it reaches go.
  delete worldLoad_.exchange(nullptr);
  delete navController_;
  navController_ = nullptr;
  delete bindingStacks_;
  delete collisionManager_;
  delete inputManager_;
  delete loopTimer_;
  delete timeManager_.exchange(nullptr);
  delete transactionManager_;
  transactionManager_ = nullptr;
  // A world installed without a transaction thread (none could be started) is let go here.
  if (root_ != nullptr) {
    root_->activateTraverse(0);
    root_->unref();
    root_ = nullptr;
  }
  deleteDictEntries(&defNames_);
  delete visibilitySensors_;
  ZpNodeCensus::release(this);
  if (ZpFetchList* const list = getFetchList()) list->forgetWorld(container_);
}

void ZpSceneManager::initialize(ZpHeadContainer* container, ZpScene* scene, ZmTimeSource* timeSource) {
  container_ = container;
  scene_ = scene;
  baseURLs_.add(VbString());
  worldGate_.close();
  worldGate_.setExpected(false);

  transactionManager_ = new ZpTransactionManager(this, this);
  transactionManager_->start(container);

  bindingStacks_ = new ZpBindingStackMgr(this);
  navController_ = ZpNavController::create(this);
  inputManager_ = ZpInputManager::create(this);
  auto* time = new ZpTimeManager(this, timeSource);
  timeManager_.store(time);
  time->start();
  loopTimer_ = new ZpLoopTimer(this);
  collisionManager_ = ZpCollisionManager::create(this);

  runOnWorker([this] {
    if (inputManager_ != nullptr) inputManager_->createInputNodes();
    bindingStacks_->registerAllKinds();
  });
}

void ZpSceneManager::shutdown() {
  if (transactionManager_ != nullptr && transactionManager_->isCurrentThreadActive()) {
    // The transaction thread cannot wait for its own end.
    ZpLog::postError(0xc0000000u, "ZpSceneManager::shutdown called on the transaction thread");
    return;
  }
  if (shutDown_.exchange(true)) return;
  // A flush waiting for a download that this thread delivers would never let the work
  // below run, nor the timers stop: end it first.
  if (transactionManager_ != nullptr) transactionManager_->beginShutdown();
  if (ZpTimeManager* time = getTimeManager()) time->stop();
  if (loopTimer_ != nullptr) loopTimer_->stop();
  if (navController_ != nullptr) navController_->disableInput();

  runOnWorker([this] {
    // A world still loading goes before the nodes it made that are held in reference
    // loops are cut loose, so they go here, on the transaction thread, and tell it nothing.
    delete worldLoad_.exchange(nullptr);
    // Its hand-over may be queued behind this: it must not run on the deleted load.
    abortScheduled();
    if (root_ != nullptr) {
      reset();
      ZpTimeManager* time = getTimeManager();
      ZmManager* media = time != nullptr ? time->getMediaManager() : nullptr;
      if (ZmMixer* mixer = media != nullptr ? media->getMixer() : nullptr) mixer->closeMixer();
    } else {
      loopTimer_->clear();
    }
    // With or without a world: the input nodes were made at start, and the manager goes
    // only after the scene's nodes, when none may be let go any more.
    if (inputManager_ != nullptr) inputManager_->releaseInputNodes();
  });
  // On the transaction thread too: frames may still read the binding stacks until then.
  runOnWorker([this] {
    addedNames_.clear();
    clearObservers();
    bindingStacks_->setActive(0);
    delete visibilitySensors_;
    visibilitySensors_ = nullptr;
    bindingStacks_->clear();
    withView([](ZpView* view) { view->destroyRenderer(); });
  });
  if (transactionManager_ != nullptr) transactionManager_->shutdown();
  // Their transactions were aborted with the queue; let go of the nodes they hold now.
  abortRouteChanges();
  abortScheduled();
  // Links still opening would expand their next URL against this scene after it is gone.
  std::vector<ZpLoadStream*> loads;
  {
    std::lock_guard<std::mutex> guard(completionsMutex_);
    loads.swap(loads_);
  }
  for (ZpLoadStream* load : loads) load->cancel();
}

bool ZpSceneManager::runOnWorker(std::function<void()> work) {
  if (transactionManager_ == nullptr) return false;
  auto* transaction = new WorkTransaction(std::move(work));
  transaction->ref();
  uint32_t const status = transactionManager_->submitTransaction(transaction, 1, ZpTransactionManager::kRender);
  transaction->unref();
  return status == ZP_TM_RAN;
}

void ZpSceneManager::withView(std::function<void(ZpView*)> const& use) {
  if (scene_ == nullptr) return;
  // Views change only under this lock, and are deleted after it is let go.
  std::lock_guard<std::recursive_mutex> lock(ZpHeadApp::sceneListLock());
  if (ZpView* view = scene_->getView()) use(view);
}

// Clock and events.

VbTime ZpSceneManager::readSceneClock() {
  VbTime now;
  if (ZpTimeManager* time = getTimeManager()) time->getCurrentTime(now);
  return now;
}

VbTime ZpSceneManager::readEventTime() {
  ZpTimeManager* time = getTimeManager();
  return time != nullptr ? time->readEventTime() : VbTime();
}

void ZpSceneManager::advanceEventTime(VbTime const& stamp) { setEventTime(stamp); }

VbTime const* ZpSceneManager::getUpdateTime() {
  ZpTimeManager* time = getTimeManager();
  return time != nullptr ? time->getUpdateTime() : nullptr;
}

VbTime const* ZpSceneManager::getEventTime() {
  ZpTimeManager* time = getTimeManager();
  return time != nullptr ? time->getEventTime() : nullptr;
}

void ZpSceneManager::setEventTime(VbTime const& eventTime) {
  if (ZpTimeManager* time = getTimeManager()) time->setEventTime(eventTime);
}

void ZpSceneManager::stampEventTime() {
  VbTime now;
  setEventTime(*getCurrentTime(now));
}

VbTime ZpSceneManager::readStepTime() {
  ZpTimeManager* time = getTimeManager();
  return time != nullptr ? time->readStepTime() : VbTime();
}

VbTime* ZpSceneManager::getCurrentTime(VbTime& out) {
  out = VbTime();
  if (ZpTimeManager* time = getTimeManager()) time->getCurrentTime(out);
  return &out;
}

// Observers.

void ZpSceneManager::addObserver(uintptr_t tag, ZpField* key, ZpNode* node, int32_t fieldIndex, void* eventOut,
                                 void* observer, uintptr_t userData, uint32_t isJava) {
  std::lock_guard<std::mutex> guard(observersMutex_);
  observers_[key].push_back(ObserverRecord{tag, key, node, fieldIndex, eventOut, observer, userData, isJava});
  ++observerCount_;
}

void ZpSceneManager::removeObserver(ZpNode* node) {
  std::lock_guard<std::mutex> guard(observersMutex_);
  // The fields observed are few; each one's records are scanned only when it may hold
  // the node's.
  for (auto entry = observers_.begin(); entry != observers_.end();) {
    std::vector<ObserverRecord>& records = entry->second;
    observerCount_ -= std::erase_if(records, [node](ObserverRecord const& record) { return record.node == node; });
    entry = records.empty() ? observers_.erase(entry) : std::next(entry);
  }
}

void ZpSceneManager::clearObservers() {
  std::lock_guard<std::mutex> guard(observersMutex_);
  observers_.clear();
  observerCount_ = 0;
}

std::vector<ZpSceneManager::ObserverRecord> ZpSceneManager::observersOf(ZpField const* key, int32_t& total) const {
  std::lock_guard<std::mutex> guard(observersMutex_);
  total = static_cast<int32_t>(observerCount_);
  auto const found = observers_.find(key);
  ZpSearchSteps::count(1 + (found != observers_.end() ? found->second.size() : 0));
  return found != observers_.end() ? found->second : std::vector<ObserverRecord>();
}

int32_t ZpSceneManager::fireObservers(ZpField* key) {
  int32_t total = 0;
  std::vector<ObserverRecord> const matching = observersOf(key, total);
  // Outside the lock: an observer may add or remove observers while it is called.
  if (container_ != nullptr) {
    for (ObserverRecord const& r : matching) container_->fireObserver(r.tag, r.eventOut, r.observer, r.userData, r.isJava);
  }
  return total;
}

int32_t ZpSceneManager::notifyObservers(ZpField* key) {
  int32_t total = 0;
  std::vector<ObserverRecord> const matching = observersOf(key, total);
  if (container_ != nullptr) {
    for (ObserverRecord const& r : matching) container_->notifyObserver(r.tag, r.observer, r.userData);
  }
  return total;
}

void ZpSceneManager::adoptCompletion(ZpCreateVrmlCompletion* completion) {
  std::lock_guard<std::mutex> guard(completionsMutex_);
  completions_.push_back(completion);
}

void ZpSceneManager::forgetCompletion(ZpCreateVrmlCompletion* completion) {
  std::lock_guard<std::mutex> guard(completionsMutex_);
  std::erase(completions_, completion);
}

void ZpSceneManager::adoptLoad(ZpLoadStream* load) {
  std::lock_guard<std::mutex> guard(completionsMutex_);
  loads_.push_back(load);
}

bool ZpSceneManager::forgetLoad(ZpLoadStream* load) {
  std::lock_guard<std::mutex> guard(completionsMutex_);
  return std::erase(loads_, load) != 0;
}

void ZpSceneManager::adoptWorldLoad(ZpFetchVrml* load) {
  delete worldLoad_.exchange(load);
  // A new world reads its files afresh, against bounds of its own, and its first refusal
  // of a bound is told again.
  ZpNodeCensus::newWorld(this);
  worldFiles_.newWorld();
  drawBudget_->newWorld();
  if (ZpFetchList* const list = getFetchList()) list->startWorld(container_);
}

bool ZpSceneManager::forgetWorldLoad(ZpFetchVrml* load) {
  ZpFetchVrml* expected = load;
  return load != nullptr && worldLoad_.compare_exchange_strong(expected, nullptr);
}

int32_t ZpSceneManager::getLoadCount() const {
  std::lock_guard<std::mutex> guard(completionsMutex_);
  return static_cast<int32_t>(loads_.size());
}

int32_t ZpSceneManager::getCompletionCount() const {
  std::lock_guard<std::mutex> guard(completionsMutex_);
  return static_cast<int32_t>(completions_.size());
}

int32_t ZpSceneManager::getObserverCount() const {
  std::lock_guard<std::mutex> guard(observersMutex_);
  return static_cast<int32_t>(observerCount_);
}

// Frames.

void ZpSceneManager::requestRedraw(uintptr_t force) {
  if (redrawPending_.load() && force == 0) return;
  // The flag alone decides who invalidates, so no scene lock is held while the view is
  // reached under the application's lock (the log callback takes them the other way).
  if (redrawPending_.exchange(true)) return;
  withView([](ZpView* view) { view->invalidate(); });
}

void ZpSceneManager::requestRender() {
  std::lock_guard<std::recursive_mutex> lock(sceneLock_);
  redrawPending_.store(true);
  if (transactionManager_ == nullptr) return;
  auto* frame = new ZpRenderTransaction(this);
  frame->ref();
  transactionManager_->submitTransaction(frame, 0, ZpTransactionManager::kRender);
  frame->unref();
}

void ZpSceneManager::render(ZpView* view) { step(view, kFrameKinds); }

void ZpSceneManager::stepWithoutDrawing(ZpView* view) {
  // Global lights are met only to be drawn by: no frame follows that would let them go.
  step(view, kFrameKinds & ~kGlobalLightKind);
  drawBudget_->tell();
  // No frame, so no post-render walk: what it draws over a frame has none to draw on, and
  // the matrices it would rebuild at every step are rebuilt when something reads them.
  placeAudioListener();
}

void ZpSceneManager::step(ZpView* view, uint32_t kinds) {
  redrawPending_.store(false);
  // The frame's time comes first: TimeSensors tick before the sensors and the camera take
  // their step, so that every step of the frame runs at the time it carries.
  if (ZpTimeManager* time = getTimeManager()) time->update(readEventTime());
  // What the step's events left for after their cascades (bindings above all) is done before
  // the camera takes the step: a Viewpoint bound now is where this step's camera goes.
  if (transactionManager_ != nullptr) transactionManager_->runWaiting(ZpTransactionManager::kPostCascade);
  if (root_ == nullptr) return;
  // Without a back-end view nothing is drawn, so nothing is pre-rendered either; navigation
  // still runs so that viewpoint binds take effect.
  bool const draws = view != nullptr && view->canDraw();
  ZpNode* const frontToBack =
      bindingStacks_ != nullptr ? bindingStacks_->getTop(ZpBindingStackMgr::kFrontToBackGroup) : nullptr;
  // Background, Viewpoint and Fog read their place in the world (Fog its scale) here; a view
  // that only listens places the Sound nodes.
  if (draws)
    view->preRenderScene(root_, kinds);
  else if (view != nullptr && view->canPreRender())
    view->preRenderScene(root_, kinds & kSoundKind);
  if (navController_ != nullptr) navController_->navigate(collisionManager_, root_);
  // A step without a frame needs the clip planes only for the VisibilitySensors: boxing the
  // world at every step would rebuild every morphing geometry that no frame shows.
  bool const frame = (kinds & kGlobalLightKind) != 0;
  bool const watched = (root_->getKidType() & kVisibilityKind) != 0 ||
                       (visibilitySensors_ != nullptr && visibilitySensors_->getLength() > 0);
  if (draws && (frame || watched)) {
    ZpBox3f box = root_->getBBox();
    if (frontToBack != nullptr) box.extend(frontToBack->getBBox());
    view->updateClipPlanes(box, nearLimit_, farLimit_, 0.001f);
    updateVisibilitySensors(view);
  }
}

void ZpSceneManager::updateVisibilitySensors(ZpView* view) {
  auto sensorAt = [this](int32_t i) {
    return dynamic_cast<ZpVisibilityTarget*>(static_cast<ZpNode*>((*visibilitySensors_)[i]));
  };
  if (visibilitySensors_ != nullptr) {
    for (int32_t i = 0; i < visibilitySensors_->getLength(); ++i) {
      if (ZpVisibilityTarget* sensor = sensorAt(i)) sensor->setSeen(false);
    }
  }
  // Seen or not from the camera the frame is drawn with, once navigation has placed it.
  view->preRenderScene(root_, kVisibilityKind);
  if (visibilitySensors_ == nullptr) return;
  VbTime const now = readStepTime();
  for (int32_t i = visibilitySensors_->getLength() - 1; i >= 0; --i) {
    ZpVisibilityTarget* sensor = sensorAt(i);
    if (sensor == nullptr || !sensor->isSeen()) {
      if (sensor == nullptr || sensor->leaveView(now)) visibilitySensors_->remove(i);
    } else {
      sensor->enterView(now);
    }
  }
}

void ZpSceneManager::setRendererBindables(ZpView* view) {
  if (view == nullptr) return;
  if (root_ == nullptr || bindingStacks_ == nullptr) {
    view->renderScene(nullptr, nullptr, nullptr, nullptr);
    return;
  }
  view->renderScene(root_, bindingStacks_->getTop(ZpBindingStackMgr::kBackground),
                    bindingStacks_->getTop(ZpBindingStackMgr::kFog),
                    bindingStacks_->getTop(ZpBindingStackMgr::kFrontToBackGroup));
  // What the frame could not build for the world's bounds, on one line a kind.
  drawBudget_->tell();
}

void ZpSceneManager::updateAudioListener() {
  if (root_ != nullptr) root_->postRenderTraverse();
  placeAudioListener();
}

void ZpSceneManager::placeAudioListener() {
  ZpNode* const locus = bindingStacks_ != nullptr ? bindingStacks_->getBoundCameraLocus() : nullptr;
  ZpNodeData* const data = locus != nullptr ? locus->getNodeData() : nullptr;
  ZpTimeManager* const time = getTimeManager();
  ZmManager* const media = time != nullptr ? time->getMediaManager() : nullptr;
  if (data == nullptr || media == nullptr) return;
  unsigned short const position = data->getFieldIndex(VbString("position"), 0, 0);
  unsigned short const orientation = data->getFieldIndex(VbString("orientation"), 0, 0);
  if (data->getFieldType(position) != ZpField::SFVec3f || data->getFieldType(orientation) != ZpField::SFRotation) return;
  ZptVec3f const& at = static_cast<SField<ZptVec3f>*>(data->getField(static_cast<int>(position)))
                           ->getValue(data, static_cast<short>(position));
  ZptRotation const& turn = static_cast<SField<ZptRotation>*>(data->getField(static_cast<int>(orientation)))
                                ->getValue(data, static_cast<short>(orientation));
  ZptVec3f const up = turn.multVec(ZptVec3f(0.0f, 1.0f, 0.0f));
  ZptVec3f const forward = turn.multVec(ZptVec3f(0.0f, 0.0f, -1.0f));
  media->setListenerLocation(at.getValue(), up.getValue(), forward.getValue());
}

void ZpSceneManager::destroyKelCaches() {
  if (root_ != nullptr) root_->destroyKelCaches();
  for (int kind : {ZpBindingStackMgr::kBackground, ZpBindingStackMgr::kFog}) {
    if (ZpNode* bound = bindingStacks_ != nullptr ? bindingStacks_->getTop(kind) : nullptr) bound->destroyKelCaches();
  }
}

float ZpSceneManager::getCurrentFrameRate() {
  float rate = 0.0f;
  withView([&rate](ZpView* view) { rate = view->getFrameRate(); });
  return rate;
}

ZpControlPanel* ZpSceneManager::getControlPanel() {
  ZpControlPanel* panel = nullptr;
  withView([&panel](ZpView* view) { panel = view->getControlPanel(); });
  return panel;
}

ZpRenderer* ZpSceneManager::getRenderer() {
  ZpRenderer* renderer = nullptr;
  withView([this, &renderer](ZpView* view) {
    renderer = view->getRenderer();
    // Under the views' lock: the textures a renderer makes count for the world of its scene.
    if (renderer != nullptr && renderer->getDrawBudget() != drawBudget_.get()) renderer->setDrawBudget(drawBudget_);
  });
  return renderer;
}

ZpPickRenderer* ZpSceneManager::getPickRenderer() {
  ZpPickRenderer* renderer = nullptr;
  withView([&renderer](ZpView* view) { renderer = view->getPickRenderer(); });
  return renderer;
}

// Small accessors and forwarders.

VbString const& ZpSceneManager::getName() {
  static VbString const name(kBrowserName);
  return name;
}

VbString const& ZpSceneManager::getVersion() {
  static VbString const version(kBrowserVersion);
  return version;
}

float ZpSceneManager::getCurrentSpeed() { return navController_ != nullptr ? navController_->getCurrentSpeed() : 0.0f; }

VbString const& ZpSceneManager::getWorldURL() { return baseURLs_.getWorldURL(); }

ZpTransactionManager* ZpSceneManager::getTransactionManager() { return transactionManager_; }

float* ZpSceneManager::getCollisionParamsA() {
  return collisionManager_ != nullptr ? collisionManager_->getParamsA() : nullptr;
}

float* ZpSceneManager::getCollisionParamsB() {
  return collisionManager_ != nullptr ? collisionManager_->getParamsB() : nullptr;
}

ZpNode* ZpSceneManager::createNode(char const* typeName) {
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  if (globals == nullptr || typeName == nullptr) return nullptr;
  void* found = nullptr;
  if (!globals->getProtoDict()->find(VbNameEntry::insert(typeName), found)) return nullptr;
  return static_cast<ZpVProto*>(found)->instantiate(nullptr, this, nullptr);
}

void ZpSceneManager::setClipLimits(float nearLimit, float farLimit) {
  nearLimit_ = nearLimit;
  farLimit_ = farLimit;
}

void ZpSceneManager::updateCurrentNavInfo(ZpNode* navigationInfo) {
  if (navController_ != nullptr) navController_->updateCurrentNavInfo(navigationInfo);
}

void ZpSceneManager::updateCurrentViewpoint(ZpNode* viewpoint, int reason) {
  if (navController_ != nullptr) navController_->updateCurrentViewpoint(viewpoint, reason);
}

void ZpSceneManager::viewpointUnbound(ZpNode* viewpoint, int reason) {
  if (navController_ != nullptr) navController_->viewpointUnbound(viewpoint, reason);
}

void ZpSceneManager::bindableGoing(ZpNode* node) {
  if (navController_ != nullptr) navController_->forgetViewpoint(node);
}

void ZpSceneManager::updateViewpointActiveStatus(ZpNode* viewpoint) {
  if (navController_ != nullptr) navController_->updateViewpointActiveStatus(viewpoint);
}

void ZpSceneManager::updateCurrentViewpointTransform(ZptMatrix const& parentMatrix) {
  if (navController_ != nullptr) navController_->updateCurrentViewpointTransform(parentMatrix);
}

void ZpSceneManager::addVisibilitySensor(ZpNode* sensor) {
  if (sensor == nullptr) return;
  if (visibilitySensors_ == nullptr) visibilitySensors_ = new VbRefList;
  if (visibilitySensors_->find(sensor) < 0) visibilitySensors_->add(sensor);
}
