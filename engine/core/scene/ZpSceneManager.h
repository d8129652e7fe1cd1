#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "VbDict.h"
#include "VbString.h"
#include "ZpBaseURLList.h"
#include "ZpWorldFiles.h"
#include "ZpDrawBudget.h"
#include "ZpDeferredCall.h"
#include "ZpFetchContext.h"
#include "ZpRouteChangeQueue.h"
#include "ZpSceneAPI.h"
#include "ZpSceneClock.h"
#include "ZpSceneEvents.h"
#include "ZpWorldGate.h"

class VbRefList;
class ZmTimeSource;
class ZpBindingStackMgr;
class ZpCollisionManager;
class ZpControlPanel;
class ZpCreateVrmlCompletion;
class ZpFetchVrml;
class ZpHeadContainer;
class ZpInputManager;
class ZpLoadStream;
class ZpLoopTimer;
class ZpNavController;
class ZpPickRenderer;
class ZpRenderer;
class ZpScene;
class ZpTimeManager;
class ZpTransactionManager;
class ZpView;
class ZptMatrix;

// The runtime of one world: it owns the scene's services (transaction manager, binding
// stacks, navigation, input, time, loop timer, collision), installs the world the
// loaders built, keeps the DEF names, base URLs and authoring observers, turns redraw
// requests into frames and is the scene's browser interface.
//
// Its deferred call runs worldFetched with the world's load; its route-change queue
// applies route requests at priority 9; it is also the events side that routing reads
// (event time, observers), what fetches need of their scene (URL expansion, host) and the
// clock that stamps the scene's transactions.
class ZpSceneManager : public ZpDeferredCall,
                       public ZpRouteChangeQueue,
                       public ZpSceneAPI,
                       public ZpSceneEvents,
                       public ZpFetchContext,
                       private ZpSceneClock {
public:
  // One authoring observer of a field; words that carry pointers are pointer-wide.
  struct ObserverRecord {
    uintptr_t tag;
    ZpField* key;
    ZpNode* node;
    int32_t fieldIndex;
    void* eventOut;
    void* observer;
    uintptr_t userData;
    uint32_t isJava;
  };

  static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

  ZpSceneManager();
  // Shuts down first when that has not happened, then deletes the services.
  ~ZpSceneManager() override;

  // On the host's user-interface thread, once: starts the transaction thread, makes the
  // services and lets the transaction thread set up the input nodes and binding kinds.
  // timeSource feeds the media clock (null: the system clock) and must outlive this.
  void initialize(ZpHeadContainer* container, ZpScene* scene, ZmTimeSource* timeSource = nullptr);
  // On the user-interface thread, before the host destroys the view's windows: stops time,
  // input and the world, destroys the renderer and ends the transaction thread (work still
  // queued then is aborted). Safe to call again.
  void shutdown();

  // Installs a world load once it is built (transaction thread); 1 when installed.
  virtual uint32_t worldFetched(ZpFetchVrml* fetch);
  // Replaces the world by group (transaction thread).
  virtual void installWorld(VbString const& url, ZpNode* group);
  // The node carrying name in the scene graph (no reference added), or null.
  virtual ZpNode* findNodeByDefName(VbString const& name);
  int32_t notifyObservers(ZpField* key) override;

  // The first world of the scene, built from a load (transaction thread): its top-level
  // nodes become the children of a new root Group, defs (interned name -> DEF holder) is
  // taken over, the first bindable nodes are bound and a "#name" at the end of url binds
  // that Viewpoint. 1 when installed, 0 when no root could be made.
  uint32_t installFetchedWorld(VbString const& url, ZpNode* const* nodes, int32_t count, VbDict* defs);

  // ZpSceneAPI
  VbString const& getName() override;
  VbString const& getVersion() override;
  float getCurrentSpeed() override;
  float getCurrentFrameRate() override;
  VbString const& getWorldURL() override;
  void replaceWorld(ZpNode** nodes, int32_t count) override;
  VbArray<ZpNode*>* createVrmlFromString(VbString const& text) override;
  void createVrmlFromURL(VbString const* urls, uint32_t count, ZpNode* node, VbString const& eventInName) override;
  uint32_t addRoute(ZpNode* from, VbString const& eventOut, ZpNode* to, VbString const& eventIn) override;
  uint32_t deleteRoute(ZpNode* from, VbString const& eventOut, ZpNode* to, VbString const& eventIn) override;
  void loadURL(VbString const* urls, uint32_t count, VbString const* parameters, uint32_t parameterCount,
               int32_t baseIndex) override;
  uint32_t setDescription(VbString const& text) override;
  VbTime const* getUpdateTime() override;
  VbTime const* getEventTime() override;
  void setEventTime(VbTime const& time) override;
  void stampEventTime() override;
  VbTime* getCurrentTime(VbTime& out) override;
  // The time the scene's steps run at (the time manager's step time); any thread.
  VbTime readStepTime();
  ZpNode* getNode(VbString const& name) override;
  uint32_t waitForWorld(uint32_t ms, uint32_t once) override;
  void setWorldExpected(uint32_t expected) override;
  ZpTransactionManager* getTransactionManager() override;
  uint32_t addDefName(VbNameEntry const* key, AuditedSFNode* record) override;
  void addObserver(uintptr_t tag, ZpField* key, ZpNode* node, int32_t fieldIndex, void* eventOut, void* observer,
                   uintptr_t userData, uint32_t isJava) override;
  void removeObserver(ZpNode* node) override;
  int32_t fireObservers(ZpField* key) override;
  void requestRedraw(uintptr_t force) override;
  void* getHost() override { return host_.load(); }
  void setHost(void* host) override { host_.store(host); }
  void incrementBusy() override { busy_.fetch_add(1); }
  void decrementBusy() override { busy_.fetch_sub(1); }
  int32_t getBusy() override { return busy_.load(); }
  float* getCollisionParamsA() override;
  float* getCollisionParamsB() override;
  uint32_t setBaseURLIndex(int32_t index) override { return baseURLs_.setCurrent(index); }
  int32_t addBaseURL(VbString const& url) override { return baseURLs_.add(url); }
  // The same, for a file that the content read from base URL askedBy asked for: what came
  // from the network passes that on to what it asked for.
  int32_t addBaseURL(VbString const& url, int32_t askedBy) { return baseURLs_.add(url, askedBy); }
  bool mayFetch(VbString const& url, int32_t baseIndex) const override;

  // Resolves url against base URL baseIndex (the current one when negative); 1 when out
  // differs from url, 0 when not or when there is no such base (out untouched then).
  uint32_t expandURL(VbString const& url, VbString& out, int32_t baseIndex) const override {
    return baseURLs_.expand(url, out, baseIndex);
  }
  int32_t getBaseURLIndex() const { return baseURLs_.getCurrent(); }
  int32_t getBaseURLCount() const { return baseURLs_.getCount(); }
  // The whole URL of base URL index; empty when there is none.
  VbString getBaseURL(int32_t index) const { return baseURLs_.getURL(index); }
  // For ZpBaseURLList::ThreadCurrent: a script's call resolves against the script.
  ZpBaseURLList const& getBaseURLList() const { return baseURLs_; }
  // The files the world reads, against their bounds.
  ZpWorldFiles& getWorldFiles() { return worldFiles_; }
  // What the world's geometry and textures hold together, against their bounds.
  std::shared_ptr<ZpDrawBudget> const& getDrawBudget() const { return drawBudget_; }

  // Frames. requestRender on the user-interface thread (the render window's paint),
  // render and updateAudioListener on the transaction thread. render is the frame's scene
  // work at the event time: the time update, the bindables' places, navigation with its
  // collision step, the clip planes and the VisibilitySensors.
  void requestRender();
  void render(ZpView* view);
  // What a frame does but for its pixels (render, then the audio listener): runs that
  // draw no frames between time steps take the same steps as a window does.
  void stepWithoutDrawing(ZpView* view);
  // The view's renderer draws the root with the bound Background, Fog and FrontToBackGroup.
  void setRendererBindables(ZpView* view);
  // After a frame: the post-render walk (what draws over the frame), then the listener.
  void updateAudioListener();
  void destroyKelCaches();
  bool isRedrawPending() const { return redrawPending_.load(); }

  // A new node of the built-in type typeName for this scene, with no reference taken for
  // the caller; null for an unknown type or while no application runs.
  ZpNode* createNode(char const* typeName);

  // Called by the view once its windows exist: media window and audio preferences.
  void startMediaManager();
  // Drops the world (transaction thread). Nodes below keep, the world about to be
  // installed, keep their place in the loop timer and the time manager.
  void reset(ZpNode* keep = nullptr);

  // Binding notifications passed on to the navigation controller.
  void updateCurrentNavInfo(ZpNode* navigationInfo);
  void updateCurrentViewpoint(ZpNode* viewpoint, int reason);
  void viewpointUnbound(ZpNode* viewpoint, int reason);
  void updateViewpointActiveStatus(ZpNode* viewpoint);
  // A bindable node is going away (its last reference, or its destructor).
  void bindableGoing(ZpNode* node);
  void updateCurrentViewpointTransform(ZptMatrix const& parentMatrix);
  void addVisibilitySensor(ZpNode* sensor);

  ZpHeadContainer* getContainer() const override { return container_; }
  ZpScene* getScene() const { return scene_; }
  ZpControlPanel* getControlPanel();
  ZpRenderer* getRenderer();
  ZpPickRenderer* getPickRenderer();
  ZpNode* getSceneRoot() const { return root_; }
  ZpBindingStackMgr* getBindingStackMgr() const { return bindingStacks_; }
  ZpNavController* getNavController() const { return navController_; }
  ZpCollisionManager* getCollisionManager() const { return collisionManager_; }
  ZpInputManager* getInputManager() const { return inputManager_; }
  ZpTimeManager* getTimeManager() const { return timeManager_.load(); }
  ZpLoopTimer* getLoopTimer() const { return loopTimer_; }

  // Near and far clip limits from the bound NavigationInfo; 0 after a reset.
  void setClipLimits(float nearLimit, float farLimit);
  float getNearLimit() const { return nearLimit_; }
  float getFarLimit() const { return farLimit_; }
  // The level-of-detail load figure; kept at 0.
  float getLoadFigure() const { return loadFigure_; }
  // Bits the media nodes set once they have reported audio and video support.
  std::atomic<uint32_t>& mediaReportFlags() { return mediaReportFlags_; }

  bool isWorldGateOpen() const { return worldGate_.isOpen(); }
  bool isWorldExpected() const { return worldGate_.isExpected(); }
  // Told on the thread that opens the world gate or changes whether a world is expected;
  // empty: nobody (see ZpWorldGate::setListener).
  void setWorldGateListener(std::function<void()> listener) { worldGate_.setListener(std::move(listener)); }
  // Tests: the longest single wait of waitForWorld (5000 ms).
  void setWorldWaitStepForTesting(uint32_t ms) { worldWaitStep_.store(ms); }
  uint32_t getWorldWaiterCount() const { return worldGate_.getWaiterCount(); }
  int32_t getObserverCount() const;

  // createVrmlFromURL completions still waiting for their loads; the scene deletes those
  // left when it goes. A completion forgets itself when it is deleted.
  void adoptCompletion(ZpCreateVrmlCompletion* completion);
  void forgetCompletion(ZpCreateVrmlCompletion* completion);
  int32_t getCompletionCount() const;
  // loadURL fetches still running; cancelled at shutdown. forgetLoad answers false when
  // the load is no longer listed (being cancelled).
  void adoptLoad(ZpLoadStream* load);
  bool forgetLoad(ZpLoadStream* load);
  int32_t getLoadCount() const;
  // The world's load from its start until worldFetched takes it; one still running when the
  // scene goes is deleted with it.
  void adoptWorldLoad(ZpFetchVrml* load);
  // false when load is not the world's load (any more).
  bool forgetWorldLoad(ZpFetchVrml* load);
  bool hasWorldLoad() const { return worldLoad_.load() != nullptr; }
  int32_t getAddedNameCount() const { return addedNames_.getNumEntries(); }

  // Calls use(view) with the scene's view while no one can delete it; nothing without one.
  void withView(std::function<void(ZpView*)> const& use);

protected:
  // The deferred call: data is the world's load.
  uint32_t run(void* data) override;
  uint32_t applyRouteChange(int32_t add, ZpNode* fromNode, VbString const& fromName, ZpNode* toNode,
                            VbString const& toName) override;

private:
  // The listener at the bound camera's place.
  void placeAudioListener();
  class ReplaceTransaction;

  // Kid types: those a frame's pre-render pass meets, PointLight and SpotLight, Sound and
  // VisibilitySensor.
  static constexpr uint32_t kFrameKinds = 0xBF;
  static constexpr uint32_t kGlobalLightKind = 1;
  static constexpr uint32_t kSoundKind = 2;
  static constexpr uint32_t kVisibilityKind = 128;

  // ZpSceneClock
  VbTime readSceneClock() override;
  VbTime readEventTime() override;
  void advanceEventTime(VbTime const& stamp) override;

  // Runs work on the transaction thread and waits for it (at once when already there);
  // false when it did not run.
  bool runOnWorker(std::function<void()> work);
  // Offers the page that explains why this machine cannot play media.
  void openPlatformPage();
  // A "Group" whose children are nodes; null (logged) when Group is not a built-in type,
  // or when the deadline of the script call that asked for it passed.
  ZpNode* makeGroup(ZpNode* const* nodes, int32_t count);
  // The observers of key's field, copied out under the lock: calls may add or remove some.
  std::vector<ObserverRecord> observersOf(ZpField const* key, int32_t& total) const;
  void clearObservers();
  // Appends node to a root group made by makeGroup, without events.
  void appendToRoot(ZpNode* group, ZpNode* node);
  void setRoot(ZpNode* root);
  void bindInitialNodes();
  // The frame's scene work with a pre-render pass over kinds.
  void step(ZpView* view, uint32_t kinds);
  // Which VisibilitySensors the frame's camera sees, each told when that changed.
  void updateVisibilitySensors(ZpView* view);
  // Takes the timers not below keep (all without it) out of the time manager.
  void removeTimersOutside(ZpNode* keep);
  // The '#' jump of a world URL: binds the Viewpoint named after the first '#'.
  void jumpToViewpointOf(VbString const& url);
  void bindViewpointNamed(VbString const& name);
  // The load of a URL list for a target frame, through the host.
  void startTargetedLoad(VbString const* urls, uint32_t count, VbString const& target, int32_t baseIndex);
  // Starts the load of urls that ends in completion; false when it could not start.
  bool startVrmlFromURL(VbString const* urls, uint32_t count, ZpCreateVrmlCompletion* completion);

  ZpHeadContainer* container_ = nullptr;
  ZpScene* scene_ = nullptr;
  ZpNode* root_ = nullptr;  // one reference; changed on the transaction thread
  std::atomic<bool> redrawPending_{false};
  ZpBindingStackMgr* bindingStacks_ = nullptr;
  ZpNavController* navController_ = nullptr;
  ZpInputManager* inputManager_ = nullptr;
  std::atomic<ZpTimeManager*> timeManager_{nullptr};
  ZpLoopTimer* loopTimer_ = nullptr;
  ZpTransactionManager* transactionManager_ = nullptr;
  // Guards the redraw flag with the render request, and the root while it changes.
  std::recursive_mutex sceneLock_;
  ZpCollisionManager* collisionManager_ = nullptr;
  VbRefList* visibilitySensors_ = nullptr;
  ZpBaseURLList baseURLs_;
  ZpWorldFiles worldFiles_;
  std::shared_ptr<ZpDrawBudget> const drawBudget_ = std::make_shared<ZpDrawBudget>();
  VbDict defNames_{251};    // interned name -> AuditedSFNode holder, owned
  VbDict addedNames_{251};  // interned name -> AuditedSFNode holder, not owned
  mutable std::mutex observersMutex_;
  // Authoring observers by the field they watch, each field's in the order they came: an
  // event looks only at its own field's (a million on one field cost that field's events,
  // not every event of the world).
  std::unordered_map<ZpField const*, std::vector<ObserverRecord>> observers_;
  size_t observerCount_ = 0;
  std::atomic<void*> host_{nullptr};
  std::atomic<int32_t> busy_{0};
  float nearLimit_ = 0.0f;
  float farLimit_ = 0.0f;
  float loadFigure_ = 0.0f;
  std::atomic<uint32_t> mediaReportFlags_{0};
  ZpWorldGate worldGate_;
  std::atomic<uint32_t> worldWaitStep_{5000};
  std::atomic<bool> shutDown_{false};
  mutable std::mutex completionsMutex_;
  std::vector<ZpCreateVrmlCompletion*> completions_;
  std::vector<ZpLoadStream*> loads_;
  std::atomic<ZpFetchVrml*> worldLoad_{nullptr};
};
