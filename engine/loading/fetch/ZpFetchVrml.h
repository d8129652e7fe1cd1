#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VbString.h"
#include "ZpDeferredCall.h"
#include "ZpFetchStream.h"

class ZpFetchMultiStream;
class ZpFetchRequest;
class ZpLoadWait;
class ZpNode;
class ZpParserScope;
class ZpSceneManager;
class ZpVrmlParser;

// Loads one VRML file, or one string of VRML text, into built nodes. A download is parsed
// chunk by chunk as it arrives (on the thread that delivers it), so the text is parsed
// when the last byte is in; the build then runs on the scene's transaction thread, and
// once every node exists (nodes of EXTERNPROTO types may wait for their definitions) the
// owner is scheduled with this load as its data. The owner takes the top-level nodes, the
// DEF names and the URL, then deletes the load.
//
// The owner is the scene manager for the world, or whoever loads other files (Inline,
// createVrmlFromURL). A load is deleted on the transaction thread (or by an owner that
// knows no download is delivering to it); deletion waits for a fetch callback that
// another thread is making into it.
class ZpFetchVrml : public ZpFetchStream, public ZpDeferredCall {
public:
  ZpFetchVrml(ZpSceneManager* sceneManager, ZpDeferredCall* owner);
  ~ZpFetchVrml() override;

  // Starts the world's load: a request for url that the host's first stream will feed.
  // 1 when the request began.
  uint32_t loadInitialWorld(VbString const& url);
  // Starts a load of the first reachable URL of a list (relative ones against base URL
  // baseURLIndex).
  uint32_t fetchURLs(VbString const* urls, unsigned long count, long baseURLIndex);
  // Whose URLs fetchURLs fetches, as their warnings end (ZpFetchMultiStream::setOwner).
  void setOwner(std::string owner) { urlOwner_ = std::move(owner); }
  // The Script whose call builds this text (createVrmlFromString, createVrmlFromURL), as
  // ZpNodeOrigin describes it: a refusal for the world's bounds names it; else the owner.
  void setRequester(std::string who) { requester_ = std::move(who); }
  std::string const& getRequester() const { return requester_.empty() ? urlOwner_ : requester_; }
  // Transaction thread: parses and builds text at once; when nodes wait for EXTERNPROTO
  // definitions, runs the transaction queue here until they are built. 1 on success.
  uint32_t createVrmlFromString(VbString const& text);

  // The top-level nodes in file order (null and 0 without parser or nodes).
  ZpNode* const* getRootNodes(unsigned long& count) const;
  // The file scope, marked handed over: its DEF holders now belong to the caller (the
  // scene manager moves them into its dictionary). Null without parser.
  ZpParserScope* detachScope();
  // The multi-stream's current request, else the world's request.
  ZpFetchRequest* getRequest() const;
  // The URL of the completed file (empty for strings and failed downloads).
  VbString const& getURL() const { return url_; }
  bool hasParser() const { return parser_ != nullptr; }
  ZpVrmlParser* getParser() const { return parser_.get(); }
  ZpSceneManager* getSceneManager() const { return sceneManager_; }

  // A node of this load waits for something (an EXTERNPROTO definition, a script) before
  // it can be built; the owner is told only when every such node was built.
  void addPendingNode();
  // One waiting node has been built.
  void pendingLoadDone();
  int32_t getPendingCount() const { return pending_.load(std::memory_order_acquire); }

  // ZpFetchStream: the data of the file.
  uint32_t fetchBegin(ZpFetchRequest* request) override;
  uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request) override;
  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
  uint32_t fetchMultiFailed() override;
  void fetchHold() override;
  void fetchRelease() override;

protected:
  // The build step, on the transaction thread.
  uint32_t run(void* data) override;

private:
  class Relay;
  friend class ZpLoadWait;

  // The download's parser, made with its first data; false (reported) when it cannot be.
  bool makeParser();
  // Shared by the fetch callbacks: deletes the parser after a refused chunk.
  uint32_t parseChunk(char const* data, long length);
  // Deletes the parser. Nodes it read that were never built are nobody's: their
  // reference loops are cut so that they go with it. Once built, the nodes are the
  // world's, whose loop timer knows their loops.
  // finish: the parser reports how its text ends (an internal error); else it says nothing.
  void dropParser(bool finish = false);
  void scheduleBuild();
  void notifyOwner();
  void endFlush();
  // Leaves every download and waits for callbacks still running in another thread.
  void detachFromFetches();

  std::unique_ptr<ZpVrmlParser> parser_;
  // The build walk has run over the parser's nodes.
  bool built_ = false;
  // The current download's data was refused (a parse error): nothing more is read.
  bool refused_ = false;
  long byteTotal_ = 0;
  std::atomic<int32_t> pending_{0};
  ZpFetchMultiStream* multiStream_ = nullptr;
  Relay* relay_ = nullptr;
  ZpFetchRequest* initialRequest_ = nullptr;
  int32_t baseURLIndex_ = -1;
  // The base URL of the content that asked for this load (fetchURLs); -1 for the world.
  int32_t askedBy_ = -1;
  VbString url_;
  VbString sourceName_;
  ZpSceneManager* sceneManager_;
  ZpDeferredCall* owner_;
  std::string urlOwner_;
  std::string requester_;
  std::atomic<bool> flushing_{false};
  // Set while the load is being deleted: nodes it releases then may still report to it.
  std::atomic<bool> dying_{false};
  // Nodes linked to this load by a ZpLoadWait; kept by ZpLoadWait under its lock.
  std::vector<ZpLoadWait*> waits_;

  // Callbacks the fetch list is making into this load (fetchHold .. fetchRelease).
  std::mutex holdMutex_;
  std::condition_variable holdReleased_;
  int32_t holds_ = 0;
};
