#include "ZpFetchVrml.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "AuditedMFNode.h"
#include "ZpFetchList.h"
#include "ZpFetchMultiStream.h"
#include "ZpFetchRequest.h"
#include "ZpInstancingBudget.h"
#include "ZpCallDeadline.h"
#include "ZpLoadWait.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpParserScope.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransactionManager.h"
#include "ZpUnbuiltNode.h"
#include "ZpVrmlError.h"
#include "ZpVrmlParser.h"

// The multi-stream of a URL-list load. It lives as long as any callback runs in it, so
// its client part can stay valid after the load is gone: detach() cuts the link, waiting
// for a callback that is being passed on to the load.
class ZpFetchVrml::Relay : public ZpFetchMultiStream {
public:
  Relay(ZpFetchVrml* load, VbString const* urls, unsigned long count, long baseURLIndex)
      : ZpFetchMultiStream(load->sceneManager_, &client_, urls, count, nullptr, baseURLIndex), client_(this),
        load_(load) {}

  void detach() {
    std::lock_guard<std::recursive_mutex> lock(gate_);
    load_ = nullptr;
  }

private:
  class Client : public ZpFetchStream {
  public:
    explicit Client(Relay* relay) : relay_(relay) {}
    uint32_t fetchBegin(ZpFetchRequest* request) override {
      std::lock_guard<std::recursive_mutex> lock(relay_->gate_);
      return relay_->load_ ? relay_->load_->fetchBegin(request) : 0;
    }
    uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request) override {
      std::lock_guard<std::recursive_mutex> lock(relay_->gate_);
      return relay_->load_ ? relay_->load_->fetchUpdate(data, length, request) : 0;
    }
    uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override {
      std::lock_guard<std::recursive_mutex> lock(relay_->gate_);
      return relay_->load_ ? relay_->load_->fetchComplete(failed, request) : 0;
    }
    uint32_t fetchMultiFailed() override {
      std::lock_guard<std::recursive_mutex> lock(relay_->gate_);
      return relay_->load_ ? relay_->load_->fetchMultiFailed() : 0;
    }

  private:
    Relay* relay_;
  };

  Client client_;
  std::recursive_mutex gate_;
  ZpFetchVrml* load_;
};

ZpFetchVrml::ZpFetchVrml(ZpSceneManager* sceneManager, ZpDeferredCall* owner)
    : sceneManager_(sceneManager), owner_(owner) {}

ZpFetchVrml::~ZpFetchVrml() {
  // Nodes still waiting may live on (in a reference loop): they must not call back.
  ZpLoadWait::cutAll(waits_);
  dying_.store(true, std::memory_order_release);
  detachFromFetches();
  dropParser();
  endFlush();
  if (initialRequest_ != nullptr) {
    ZpFetchRequest* const request = initialRequest_;
    initialRequest_ = nullptr;
    request->unref();
  }
  // The ZpDeferredCall base aborts a build still scheduled.
}

void ZpFetchVrml::detachFromFetches() {
  if (relay_ != nullptr) {
    Relay* const relay = relay_;
    relay_ = nullptr;
    multiStream_ = nullptr;
    relay->detach();
    relay->unref();
  }
  if (initialRequest_ != nullptr) {
    if (ZpFetchList* list = initialRequest_->getFetchList()) list->withdraw(this);
  }
  // The fetch list takes a hold under its lock before each callback: after the withdrawal
  // no new one starts, and one that started is waited for.
  std::unique_lock<std::mutex> lock(holdMutex_);
  holdReleased_.wait(lock, [this] { return holds_ == 0; });
}

void ZpFetchVrml::fetchHold() {
  std::lock_guard<std::mutex> lock(holdMutex_);
  ++holds_;
}

void ZpFetchVrml::fetchRelease() {
  std::lock_guard<std::mutex> lock(holdMutex_);
  if (--holds_ == 0) holdReleased_.notify_all();
}

uint32_t ZpFetchVrml::loadInitialWorld(VbString const& url) {
  ZpFetchList* const list = sceneManager_ != nullptr ? sceneManager_->getFetchList() : nullptr;
  auto* request = list != nullptr ? new (std::nothrow) ZpFetchRequest(url, VbString(""), this, list) : nullptr;
  if (request == nullptr) {
    ZpLog::postFatal(1221, "Unable to create initial scene.");
    return 0;
  }
  request->keepNotForWorld();
  // This reference is the host's: it came with the host's own stream, and closeStream
  // releases it.
  request->ref();
  initialRequest_ = request;
  request->ref();  // the load's, for getRequest
  list->add(request);
  request->addRequester(sceneManager_->getContainer(), this);
  // The world is VRML whatever type the host reported.
  if (request->begin(VbString("model/vrml"))) return 1;
  // The caller hands no request to the host then, so the host's reference goes here.
  request->unref();
  return 0;
}

uint32_t ZpFetchVrml::fetchURLs(VbString const* urls, unsigned long count, long baseURLIndex) {
  if (relay_ != nullptr) detachFromFetches();
  askedBy_ = baseURLIndex >= 0 || sceneManager_ == nullptr ? int32_t(baseURLIndex) : sceneManager_->getBaseURLIndex();
  // One more file the world reads: past the world's bound it is not, and the owner hears
  // of a load with nothing in it.
  if (count > 0 && sceneManager_ != nullptr && !sceneManager_->getWorldFiles().admitFile(urls[0], urlOwner_)) {
    fetchComplete(1, nullptr);
    return 1;
  }
  relay_ = new Relay(this, urls, count, baseURLIndex);
  relay_->setOwner(urlOwner_);
  relay_->ref();
  multiStream_ = relay_;
  relay_->beginMultiFetch();
  return 1;
}

ZpFetchRequest* ZpFetchVrml::getRequest() const {
  ZpFetchRequest* const current = multiStream_ != nullptr ? multiStream_->getCurrentRequest() : nullptr;
  return current != nullptr ? current : initialRequest_;
}

uint32_t ZpFetchVrml::fetchBegin(ZpFetchRequest* request) {
  // The parser comes with the first data: a download that fails before any arrives has
  // nothing to report about its text.
  dropParser();
  refused_ = false;
  // Messages of the parse name the file they are about.
  sourceName_ = request != nullptr ? request->getURL() : VbString("");
  // Relative URLs inside resolve against this file once its nodes are built.
  if (request != nullptr && sceneManager_ != nullptr)
    baseURLIndex_ = sceneManager_->addBaseURL(request->getURL(), askedBy_);
  byteTotal_ = 0;
  return 1;
}

void ZpFetchVrml::dropParser(bool finish) {
  if (parser_ && !built_) parser_->cutUnbuiltLoops();
  // A text dropped before its end (its download failed, or another URL of the list
  // replaces it) is not reported as cut short: it never was the file.
  if (parser_ && !finish) parser_->abandon();
  parser_.reset();
  built_ = false;
}

bool ZpFetchVrml::makeParser() {
  if (parser_) return true;
  parser_.reset(new (std::nothrow) ZpVrmlParser(sceneManager_));
  if (parser_) {
    if (sourceName_.getLength() > 0) parser_->setSourceName(sourceName_);
    parser_->setRequester(getRequester());
    return true;
  }
  ZpLog::postError(0xc000060au, "Cannot allocate memory to parse file");
  refused_ = true;
  return false;
}

uint32_t ZpFetchVrml::parseChunk(char const* data, long length) {
  int32_t const result = parser_->parse(data, length, byteTotal_);
  if (length > 0) byteTotal_ += length;
  if (result == ZpVrmlAccepted || result == ZpVrmlNeedMore) return 1;
  // An internal error is reported by the parser's destructor as it finishes.
  if (result != ZpVrmlInternalError) parser_->reportError(result);
  dropParser(result == ZpVrmlInternalError);
  refused_ = true;
  return 0;
}

uint32_t ZpFetchVrml::fetchUpdate(void const* data, long length, ZpFetchRequest* request) {
  if (data == nullptr || length < 0) {
    ZpLog::postError(0xc00004b2u, "Error opening file %s", request != nullptr ? request->getURL().getString() : "");
    return 0;
  }
  // Nothing more is read of a download refused earlier.
  if (refused_) return 0;
  // Every file of the world counts against their total size, its own included.
  if (sceneManager_ != nullptr &&
      !sceneManager_->getWorldFiles().admitBytes(request != nullptr ? request->getURL() : sourceName_, length,
                                                 urlOwner_, relay_ == nullptr)) {
    dropParser();
    refused_ = true;
    return 0;
  }
  if (!makeParser()) return 0;
  return parseChunk(static_cast<char const*>(data), length);
}

uint32_t ZpFetchVrml::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  // A file that arrived without any data still gets its parser, which reports it empty.
  if (!failed && !refused_ && makeParser()) {
    int32_t const result = parser_->parse(nullptr, -1, byteTotal_);
    // The parser stays: the nodes completed before the error are still built. Those
    // left open never are.
    if (result != ZpVrmlAccepted) {
      parser_->reportError(result);
      parser_->cutOpenLoops();
    }
    if (request != nullptr) url_ = request->getURL();
    scheduleBuild();
    return 1;
  }
  dropParser();
  // The owner still hears of the load, with no nodes, so a world opens empty.
  scheduleBuild();
  return 0;
}

uint32_t ZpFetchVrml::fetchMultiFailed() {
  fetchComplete(1, nullptr);
  return 1;
}

void ZpFetchVrml::scheduleBuild() {
  ZpTransactionManager* const manager = sceneManager_ != nullptr ? sceneManager_->getTransactionManager() : nullptr;
  if (zpFailed(schedule(manager, nullptr)))
    ZpLog::postError(0xc0000000u, "The build of '%s' could not be scheduled", url_.getString());
}

uint32_t ZpFetchVrml::run(void*) {
  if (parser_) {
    built_ = true;
    if (baseURLIndex_ >= 0 && sceneManager_ != nullptr) sceneManager_->setBaseURLIndex(baseURLIndex_);
    AuditedMFNode const& top = parser_->getTopLevelNodes();
    ZpInstancingBudget const budget;
    // Building replaces each placeholder in the list itself, so read the list afresh.
    for (int i = 0; i < top.getNum() && !budget.exceeded() && !ZpCallDeadline::passed(); ++i) {
      ZpNode* const node = top.get1LocalValue(i);
      if (node == nullptr) continue;
      ZpUnbuiltNode::hintPosition(node, i);
      node->buildTraverse(sceneManager_, this);
    }
    // Instances past the bound: the world opens empty.
    if (budget.exceeded()) dropParser();
  }
  if (pending_.load(std::memory_order_acquire) == 0) notifyOwner();
  return 1;
}

void ZpFetchVrml::notifyOwner() {
  if (owner_ == nullptr) return;
  ZpTransactionManager* const manager = sceneManager_ != nullptr ? sceneManager_->getTransactionManager() : nullptr;
  owner_->schedule(manager, this);
}

void ZpFetchVrml::addPendingNode() { pending_.fetch_add(1, std::memory_order_acq_rel); }

void ZpFetchVrml::pendingLoadDone() {
  // Nodes released with the parser (a load dropped before it finished) tell nobody.
  if (dying_.load(std::memory_order_acquire)) return;
  int32_t const left = pending_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left < 0) {
    pending_.store(0, std::memory_order_release);
    ZpLog::postError(0xc0000000u, "A load was told of more built nodes than were waiting");
    return;
  }
  if (left > 0) return;
  endFlush();
  notifyOwner();
}

void ZpFetchVrml::endFlush() {
  if (!flushing_.exchange(false)) return;
  ZpTransactionManager* const manager = sceneManager_ != nullptr ? sceneManager_->getTransactionManager() : nullptr;
  if (manager != nullptr) manager->endFlush();
}

uint32_t ZpFetchVrml::createVrmlFromString(VbString const& text) {
  dropParser();
  parser_.reset(new (std::nothrow) ZpVrmlParser(sceneManager_));
  if (!parser_) {
    ZpLog::postError(0xc000057fu, "Cannot allocate memory to parse string in CreateVrmlFromString");
    return 0;
  }
  parser_->setRequester(getRequester());
  static constexpr char header[] = "#VRML V2.0 utf8\n\n";
  int32_t result = parser_->parse(header, long(std::strlen(header)), 0);
  // Read in pieces, so that a caller's deadline stops a long text between two of them.
  constexpr long piece = 64 * 1024;
  char const* const start = text.getString();
  long const length = long(text.getLength());
  for (long at = 0; at < length && (result == ZpVrmlAccepted || result == ZpVrmlNeedMore); at += piece) {
    if (ZpCallDeadline::passed()) {
      dropParser();
      return 0;
    }
    result = parser_->parse(start + at, std::min(piece, length - at), 0);
  }
  if (result != ZpVrmlAccepted && result != ZpVrmlNeedMore) {
    if (result != ZpVrmlInternalError) parser_->reportError(result);
    dropParser(result == ZpVrmlInternalError);
    return 0;
  }
  result = parser_->parse(nullptr, -1, 0);
  if (result != ZpVrmlAccepted) {
    parser_->reportError(result);
    parser_->cutOpenLoops();
  }
  if (ZpCallDeadline::passed()) {
    dropParser();
    return 0;
  }
  uint32_t const built = run(nullptr);
  // A build cut short by the deadline is not handed out.
  if (ZpCallDeadline::passed()) {
    dropParser();
    return 0;
  }
  if (pending_.load(std::memory_order_acquire) == 0) return built;

  ZpTransactionManager* const manager = sceneManager_ != nullptr ? sceneManager_->getTransactionManager() : nullptr;
  if (manager == nullptr) return 0;
  flushing_.store(true);
  uint32_t const status = manager->flush();
  flushing_.store(false);
  return static_cast<int32_t>(status) >= 0 ? 1 : 0;
}

ZpNode* const* ZpFetchVrml::getRootNodes(unsigned long& count) const {
  count = 0;
  if (!parser_) return nullptr;
  AuditedMFNode const& top = parser_->getTopLevelNodes();
  count = static_cast<unsigned long>(top.getNum());
  return count > 0 ? top.getLocalValues() : nullptr;
}

ZpParserScope* ZpFetchVrml::detachScope() {
  if (!parser_) return nullptr;
  ZpParserScope* const scope = parser_->getFileScope();
  if (scope != nullptr) scope->setHandedOver(true);
  return scope;
}
