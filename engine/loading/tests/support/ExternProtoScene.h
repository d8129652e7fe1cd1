#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "AuditedMFNode.h"
#include "UrnTestSupport.h"
#include "ZpHeadContainer.h"
#include "ZpStreamReceiver.h"


class ZpFetchRequest;
class ZpNode;
class ZpScene;
class ZpSceneManager;
class ZpVProto;

namespace urntest {

// A host with real threads that keeps the downloads the engine asks for until the test
// serves them, as the host's thread would.
class RecordingHost : public ZpHeadContainer {
public:
  struct Fetch {
    std::string url;
    ZpFetchRequest* request;
  };

  ZptThread* createThread(ZptThreadProc procedure, void* argument, int priority, int flags, int stack) override;
  uint32_t getParameter(int32_t kind, void* out) override;
  uint32_t setStatusText(VbString const& text) override;
  uint32_t fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) override;
  ZpLanguage* createJavaLanguage(VbString const*, ZpSceneManager*, ZpScript*) override { return nullptr; }
  void fireObserver(uintptr_t, void*, void*, uintptr_t, uint32_t) override {}
  void notifyObserver(uintptr_t, void*, uintptr_t) override {}

  std::vector<std::string> urls() const;
  // The oldest download not served yet; its url is empty when there is none.
  Fetch take();

private:
  mutable std::mutex mutex_;
  std::vector<Fetch> fetches_;
  size_t taken_ = 0;
};

// A running application with one scene. Worlds are parsed and built on the scene's
// transaction thread, as a world load does; what they make is released there too.
class ExternProtoScene : public AppFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs work on the transaction thread and waits for it; what was queued before at a
  // more urgent priority (scheduled fetches) has run by then.
  void onWorker(std::function<void()> const& work);
  void settle() { onWorker([] {}); }

  // Parses vrml (after the header) and builds its top-level nodes into the fixture's
  // root list, as a world load holds them; answers them (the placeholders of types
  // still waiting for their definition).
  std::vector<ZpNode*> build(std::string_view vrml);
  // Root i as it is now: a placeholder is replaced there once its type is built.
  ZpNode* root(int i);
  // Drops every node build made (on the transaction thread).
  void releaseNodes();

  // Plays the host: delivers bytes (or a failure) for the oldest download, which must
  // have url.
  void serve(std::string const& url, std::string_view bytes);
  void serveFailure(std::string const& url);

  RecordingHost host;
  ZpStreamReceiver streams;
  ZpScene* scene = nullptr;
  ZpSceneManager* manager = nullptr;

private:
  std::unique_ptr<AuditedMFNode> roots_;
};

}  // namespace urntest
