#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "RouteTestSupport.h"
#include "ThreadOnlyContainer.h"
#include "VbDict.h"
#include "ZmManualTimeSource.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpNodeClass.h"
#include "ZptGateLock.h"

class ZpHeadApp;
class ZpScene;
class ZpSceneManager;

namespace scenetest {

// A host that records what the scene asks of it.
class RecordingContainer : public ThreadOnlyContainer {
public:
  struct Fired {
    uintptr_t tag;
    void* eventOut;
    void* observer;
    uintptr_t userData;
    uint32_t isJava;
  };
  struct Fetch {
    std::string url;
    std::string target;
    ZpFetchRequest* request;
  };

  void fireObserver(uintptr_t tag, void* eventOut, void* observer, uintptr_t userData, uint32_t isJava) override;
  void notifyObserver(uintptr_t tag, void* observer, uintptr_t userData) override;
  uint32_t setStatusText(VbString const& text) override;
  uint32_t fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) override;

  std::vector<Fired> fired() const;
  std::vector<void*> notified() const;
  std::string statusText() const;
  std::vector<Fetch> fetches() const;
  // fetchUrl refuses every download while set.
  std::atomic<bool> refuseFetches{false};

private:
  mutable std::mutex mutex_;
  std::vector<Fired> fired_;
  std::vector<void*> notified_;
  std::string status_;
  std::vector<Fetch> fetches_;
};

// A node the scene takes for a Viewpoint: a bindable of that kind, found by its DEF name
// in the scene graph.
class TestViewpoint : public ZpNodeClass<TestViewpoint, ZpBindableNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e572000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 9, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"description", ZpField::SFString, ZpField::Field, "\"\""},
  };
  using ZpNodeClass::ZpNodeClass;
  int getKindIndex() const override { return ZpBindingStackMgr::kViewpoint; }
  void setDefName(VbString const& name) override { defName_ = name; }
  void searchForDefName(ZpSearchMgr* search) override;

private:
  VbString defName_;
  nodetest::LiveCount count_;
};

// A node found by its DEF name that is not a Viewpoint.
class TestNamedNode : public ZpNodeClass<TestNamedNode, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e572000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 9, 2};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_bind", ZpField::SFBool, ZpField::EventIn},
  };
  using ZpNodeClass::ZpNodeClass;
  void setDefName(VbString const& name) override { defName_ = name; }
  void searchForDefName(ZpSearchMgr* search) override;
  void activateTraverse(uint32_t on) override { activations_ += on != 0 ? 1 : -1; }
  uint32_t isInActiveSceneGraph() const override { return activations_ > 0 ? 1 : 0; }

private:
  VbString defName_;
  int32_t activations_ = 0;
  nodetest::LiveCount count_;
};

// A running application and one scene made through it, on a manual media clock; nodes
// made here are released before the scene goes.
class SceneFixture : public AppFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs work on the scene's transaction thread and waits for it.
  void onWorker(std::function<void()> work);
  // Keeps the transaction thread inside a transaction until releaseWorker().
  void holdWorker();
  void releaseWorker();

  // Built nodes held by the fixture.
  ZpNode* make(ZpVProto* proto);
  routetest::Relay* relay() { return static_cast<routetest::Relay*>(make(relayProto_.get())); }
  // A viewpoint bearing defName (also entered in defs when given, as a parser would).
  TestViewpoint* viewpoint(char const* defName, VbDict* defs = nullptr);
  // A node found by its DEF name that is not a Viewpoint.
  TestNamedNode* namedNonViewpoint(char const* defName);
  // A built Relay with one reference that belongs to the caller, not the fixture.
  routetest::Relay* looseRelay();
  // Installs a first world of nodes as a finished load would, on the transaction thread.
  void installWorld(char const* url, std::vector<ZpNode*> const& nodes, VbDict* defs = nullptr);

  ZmManualTimeSource clock{1000.0};
  RecordingContainer container;
  ZpHeadApp* app = nullptr;
  ZpScene* scene = nullptr;
  ZpSceneManager* manager = nullptr;

private:
  routetest::ProtoPtr relayProto_;
  routetest::ProtoPtr viewpointProto_;
  routetest::ProtoPtr otherProto_;
  std::vector<ZpNode*> held_;
  std::shared_ptr<ZptGateLock> release_;
};

}  // namespace scenetest
