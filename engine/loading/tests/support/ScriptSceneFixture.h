#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UrnTestSupport.h"
#include "ZmManualTimeSource.h"
#include "ZpHeadContainer.h"
#include "scriptlang/ScriptRecorder.h"

class VbTime;
class ZpFetchVrml;
class ZpNode;
class ZpScene;
class ZpSceneManager;
class ZpScript;

namespace scripttest {

// A host with real threads that records what the engine asks of it: downloads are
// kept for the test to serve, and Java languages are never available.
class ScriptContainer : public ZpHeadContainer {
public:
  struct Fetch {
    std::string url;
    ZpFetchRequest* request;
  };

  ZptThread* createThread(ZptThreadProc procedure, void* argument, int priority, int flags, int stack) override;
  uint32_t getParameter(int32_t kind, void* out) override;
  uint32_t setStatusText(VbString const& text) override;
  uint32_t fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) override;
  ZpLanguage* createJavaLanguage(VbString const* url, ZpSceneManager* manager, ZpScript* scriptNode) override;
  void fireObserver(uintptr_t tag, void* eventOut, void* observer, uintptr_t userData, uint32_t isJava) override;
  void notifyObserver(uintptr_t tag, void* observer, uintptr_t userData) override;

  std::vector<Fetch> fetches() const;
  // The request of the newest download of url, forgotten here (the caller plays the host
  // for it); null when there is none.
  ZpFetchRequest* take(std::string const& url);
  // Blocks until the engine has asked for url; false when it did not within a generous
  // bound (a broken load must fail the test, not hang it).
  bool waitForFetch(std::string const& url);
  std::vector<std::string> javaRequests() const;

private:
  mutable std::mutex mutex_;
  std::condition_variable fetched_;
  std::vector<Fetch> fetches_;
  std::vector<std::string> java_;
};

// A running application with one scene on a manual clock, and the test JavaScript module
// on the library path (moduleDir; an empty folder runs without module). Nodes made here
// are released on the transaction thread before the scene goes.
class ScriptSceneFixture : public urntest::AppFixture {
protected:
  explicit ScriptSceneFixture(std::string moduleDir);
  void SetUp() override;
  void TearDown() override;

  // Runs work on the scene's transaction thread and waits for it. Work queued before at
  // a more urgent priority (loads, post-cascade runs) has run by the time it returns.
  void onWorker(std::function<void()> const& work);
  // Lets the worker finish everything queued now, and what that queues in turn.
  void settle();
  // Queues work for the transaction thread and returns at once.
  void onWorkerLater(std::function<void()> work);

  // The nodes of a VRML text (after the header), built for the scene on the transaction
  // thread as a world load would; held by the fixture. With a load, that load waits for them.
  std::vector<ZpNode*> build(std::string const& vrml, ZpFetchVrml* load = nullptr);
  // Lets go of a node made here, on the transaction thread (it dies unless held elsewhere).
  void drop(ZpNode* node);
  // The first node of build(vrml), which must be a Script.
  ZpScript* script(std::string const& vrml);
  // initialize on the transaction thread, as the world's initialisation does. This and the
  // events below settle the worker before they return.
  void initialize(ZpNode* node);
  // Delivers an event to field of node on the transaction thread at the scene time t:
  // MFString fields take text as their one value; other fields keep their value.
  void sendEvent(ZpNode* node, char const* field, double t, char const* text = nullptr);
  // Pushes the eventOut field of node along its routes at time t, one cascade.
  void pushEvent(ZpNode* node, char const* field, double t);

  // Plays the host for a download the engine asked for (the newest of url): opens the
  // stream with mimeType, writes content in one chunk and ends it with status (0 all
  // arrived, 2 failed); then lets the worker settle. False when no request took it.
  bool serve(std::string const& url, char const* mimeType, std::string const& content, int32_t status = 0);
  // Downloads the engine asked for and not yet served, by URL.
  std::vector<std::string> fetchedURLs() const;

  ScriptRecorder* recorder() const;
  std::vector<std::string> calls(int instance) const;

  std::string moduleDir;
  urntest::EnvSetting libraryPath;
  ZmManualTimeSource clock{1000.0};
  ScriptContainer container;
  ZpScene* scene = nullptr;
  ZpSceneManager* manager = nullptr;

private:
  std::vector<ZpNode*> held_;
};

}  // namespace scripttest
