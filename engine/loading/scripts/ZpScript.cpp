#include "ZpScript.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "MFString.h"
#include "VbArray.h"
#include "ZpLanguage.h"
#include "ZpLanguageManager.h"
#include "ZpLog.h"
#include "ZpLogWithoutContext.h"
#include "ZpNodeOrigin.h"
#include "ZpNodeData.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneManager.h"
#include "ZpScriptFetchStream.h"
#include "ZpStatus.h"
#include "ZpTypeManager.h"
#include "ZpVProto.h"

namespace {

constexpr uint32_t outOfMemoryError = 0xc00005bdu;
constexpr uint32_t noUrlWarning = 0x800005bfu;
constexpr uint32_t scheduleFetchError = 0xc00005c0u;
constexpr uint32_t layoutRefusedError = 0xc0000721u;

ZpNodeFactoryRegistration const registerScript{"createZpScript", &createZpScript};

bool failed(uint32_t status) { return (status & 0x80000000u) != 0; }

// Keeps a node alive while a script runs inside one of its operations.
class NodeHold {
public:
  explicit NodeHold(ZpNode* node) : node_(node) { node_->ref(); }
  ~NodeHold() { node_->unref(); }
  NodeHold(NodeHold const&) = delete;
  NodeHold& operator=(NodeHold const&) = delete;

private:
  ZpNode* node_;
};

}  // namespace

ZpNode* createZpScript(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpScript::create(data, proto, sceneManager);
}

ZpNode* ZpScript::create(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  if (data == nullptr || proto == nullptr) return nullptr;
  if (ZpTypeManager* manager = ZpTypeManager::theTypeManager.load(std::memory_order_acquire))
    proto->setType(initNodeType(manager));
  if ((proto->getFlags() & ZpVProto::SkipClassDeclarations) == 0) {
    for (ZpClassField const& f : classFields()) {
      if (proto->setReorderInfo(f.name, f.type, f.cls, f.offset, static_cast<unsigned short>(f.routeIn),
                                static_cast<unsigned short>(f.routeOut)) == nullptr)
        return nullptr;
    }
    // The node's own declarations follow and stay where they were declared.
    int const count = proto->getNumFields();
    for (int i = 0; i < count; ++i) {
      ZpFieldDescriptor const* d = proto->getFieldDescriptor(i);
      if (d->classOffset != ZpFieldDescriptor::unbound) continue;
      if (proto->setReorderInfo(d->name.getString(), d->getType(), d->getClass(),
                                static_cast<unsigned short>(d->declaredOffset),
                                static_cast<unsigned short>(d->declaredRouteIn),
                                static_cast<unsigned short>(d->declaredRouteOut)) == nullptr)
        return nullptr;
    }
    // Moving the three would overwrite the declarations that follow them.
    if ((proto->getFlags() & ZpVProto::NeedsReorder) != 0) {
      ZpLog::postError(layoutRefusedError,
                       "%s: a Script interface must begin with url, directOutput and mustEvaluate; the node is not built",
                       proto->getName().getString());
      return nullptr;
    }
  }
  return new ZpScript(data, proto, sceneManager, 1);
}

ZpScript::ZpScript(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  if (sceneManager != nullptr) baseURLIndex_ = sceneManager->getBaseURLIndex();
  if (proto != nullptr) urlIndex_ = proto->getFieldIndex(VbString("url"), 1, 0, 0);
}

ZpScript::~ZpScript() {
  // Gone before its other entries were tried: the world goes on without this node.
  postHeldErrors(true);
  detachFetchStream();
  dropLanguage();
  freeSource();
  releaseLoad();
}

ZpTransactionManager* ZpScript::transactionManager() const {
  ZpSceneManager* const manager = getSceneMgr();
  return manager != nullptr ? manager->getTransactionManager() : nullptr;
}

namespace {

// The parser names a Script's interface "<url line - 1><DEF name>": the line, and the rest.
int32_t splitInterfaceName(char const* text, VbString& name) {
  char* rest = nullptr;
  errno = 0;
  long const line = std::strtol(text, &rest, 10);
  if (rest == text) {
    name = VbString(text);
    return 0;
  }
  name = VbString(rest);
  return errno == 0 && line >= INT32_MIN && line <= INT32_MAX ? static_cast<int32_t>(line) : 0;
}

// Whether name is one the parser gave a Script's own interface ("<url line><DEF name>",
// the DEF name, "*** unnamed ***"), not the name of a type the world declared: a type's
// name is an identifier, which starts with no digit and holds no blank.
bool isOwnInterfaceName(char const* name, VbString const& defName) {
  if (name == nullptr || *name == '\0') return false;
  return std::isdigit(static_cast<unsigned char>(*name)) || std::strchr(name, ' ') != nullptr ||
         (!defName.isEmpty() && defName == name);
}

}  // namespace

VbString ZpScript::getScriptName() const {
  if (language_ != nullptr) return language_->getName();
  if (nameParsed_) return scriptName_;
  if (!defName_.isEmpty()) return defName_;
  ZpVProto const* const proto = getProto();
  if (proto == nullptr) return VbString("Script");
  VbString name;
  splitInterfaceName(proto->getName().getString(), name);
  return name;
}

int32_t ZpScript::getScriptURLIndex() const { return language_ != nullptr ? language_->getBaseURLIndex() : -1; }

void ZpScript::preload(ZpFetchVrml* load) {
  // A second build of the same node must not keep an earlier load waiting.
  loadWait_.attach(load);
  urlEntry_ = 0;
  scheduleFetch();
}

void ZpScript::scheduleFetch() {
  if (failed(ZpScheduledFetch::schedule(transactionManager()))) {
    ZpLog::postError(scheduleFetchError, "Failed to schedule fetch for Script node '%s'", getScriptName().getString());
    // Nothing will load this node's code: the world must not wait for it.
    releaseLoad();
  }
}

uint32_t ZpScript::run() {
  ZpLanguageManager* const languages = ZpLanguageManager::get();
  MFString const* const urls = currentURLs();
  if (languages == nullptr || urls == nullptr ||
      languages->loadScript(*urls, getSceneMgr(), this, urlEntry_, baseURLIndex_) == 0) {
    postHeldErrors(false);
    // Named as a Script: its interface still has the name the parser gave it.
    std::string const owner = ZpNodeOrigin::ownerText(this, "Script");
    std::string const where = owner.empty() ? std::string() : ", in " + owner;
    ZpLogWithoutContext const plain;
    // Each url tried said why it failed; only a Script with none to try is told here.
    if (urlEntry_ == 0)
      ZpLog::postWarn(noUrlWarning, "Could not load any url for Script node '%s'%s", getScriptName().getString(),
                      where.c_str());
    else
      ZpLog::postTrace("Could not load any url for Script node '%s'%s", getScriptName().getString(), where.c_str());
    releaseLoad();
  }
  return ZP_SUCCESS;
}

void ZpScript::loadFailed() {
  ++urlEntry_;
  scheduleFetch();
}

void ZpScript::holdLoadError(uint32_t code, VbString const& text) { heldErrors_.emplace_back(code, text.str()); }

void ZpScript::postHeldErrors(bool anotherEntryRan) {
  std::vector<std::pair<uint32_t, std::string>> held;
  held.swap(heldErrors_);
  for (auto const& [code, text] : held) {
    if (anotherEntryRan)
      ZpLog::postWarn((code & 0x3fffffffu) | 0x80000000u, "%s", text.c_str());
    else
      ZpLog::postError(code, "%s", text.c_str());
  }
}

void ZpScript::setLanguage(ZpLanguage* language, VbString const& baseURL) {
  if (language_ != nullptr && language_ != language) {
    // A replacement starts afresh.
    dropLanguage();
    flags_ |= NotStarted;
  }
  language_ = language;
  sourceSet_ = false;
  if (language_ == nullptr) return;

  int32_t index = baseURLIndex_;
  if (!baseURL.isEmpty()) {
    if (ZpSceneManager* const manager = getSceneMgr()) {
      // Adding a base URL also makes it the scene's current one; the script's URL must
      // not become the base of what the world loads next.
      int32_t const current = manager->getBaseURLIndex();
      index = manager->addBaseURL(baseURL, baseURLIndex_);
      manager->setBaseURLIndex(current);
    }
  }
  language_->setBaseURLIndex(index);

  if (!nameParsed_) {
    ZpVProto* const proto = getProto();
    char const* const interfaceName = proto != nullptr ? proto->getName().getString() : "";
    baseLineNo_ = splitInterfaceName(interfaceName, scriptName_);
    if (!defName_.isEmpty()) scriptName_ = defName_;
    nameParsed_ = true;
    // A type the world declared keeps its name for its other nodes.
    if (proto != nullptr && isOwnInterfaceName(interfaceName, defName_)) proto->setName(VbName("Script"));
  }
  // A downloaded source has lines of its own: the url field's line means nothing there.
  language_->setBaseLineNo(baseURL.isEmpty() ? baseLineNo_ : 0);
  language_->setSourceFile(baseURL.isEmpty() ? VbString(ZpNodeOrigin::fileName(getOriginFile()).c_str()) : baseURL);
  language_->setName(scriptName_);
}

uint32_t ZpScript::setSource(char const* source, int32_t length) {
  freeSource();
  if (source != nullptr && length >= 1) {
    source_.reset(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
    if (source_ == nullptr) {
      ZpLog::postError(outOfMemoryError, "Out of memory setting script for Script '%s'", getScriptName().getString());
    } else {
      std::memcpy(source_.get(), source, static_cast<size_t>(length));
      source_[static_cast<size_t>(length)] = '\0';
      sourceLength_ = length;
    }
  }
  sourceSet_ = true;
  // This entry runs: what earlier ones could not do is no longer the script's failure.
  postHeldErrors(true);
  releaseLoad();
  // A script the world has already initialized (a url change) starts as soon as its code
  // is there, without waiting for an event.
  if ((flags_ & (InitializeRequested | NotStarted)) == (InitializeRequested | NotStarted) && language_ != nullptr)
    requestPostCascade(StartReason, kStartPriority);
  return 1;
}

void ZpScript::initialize(ZpSceneManager*) {
  flags_ |= InitializeRequested;
  if ((flags_ & NotStarted) != 0) requestPostCascade(StartReason, kStartPriority);
}

uint32_t ZpScript::requestPostCascade(Reason reason, unsigned char priority) {
  reasons_ |= reason;
  return ZpPostCascadeCallback::schedule(transactionManager(), priority);
}

void ZpScript::startScript() {
  if ((flags_ & NotStarted) == 0 || language_ == nullptr || !sourceSet_) return;
  flags_ &= ~NotStarted;
  NodeHold const hold(this);
  if (language_->compile(source_.get(), sourceLength_) == 0) {
    // Later eventIns reach no script.
    ZpLanguage* const language = language_;
    language_ = nullptr;
    language->release();
  } else {
    declareFields();
    if (language_ != nullptr) language_->initialize();
  }
  freeSource();
}

void ZpScript::declareFields() {
  ZpNodeData* const data = getNodeData();
  if (data == nullptr) return;
  int const count = data->getNumFields();
  for (int i = 0; i < count && language_ != nullptr; ++i) {
    auto const index = static_cast<unsigned short>(i);
    switch (data->getFieldClass(i)) {
      case ZpField::Field: language_->addField(data, index); break;
      case ZpField::EventOut: language_->addEventOut(data, index); break;
      default: break;
    }
  }
}

MFString* ZpScript::currentURLs() const {
  ZpNodeData* const data = getNodeData();
  ZpField* const field = data != nullptr ? data->getField(static_cast<int>(urlIndex_)) : nullptr;
  if (field == nullptr || field->getType() != ZpField::MFString) return nullptr;
  // The value may still sit at the source of the route that delivered it.
  field->pullValues(data, static_cast<short>(urlIndex_));
  return static_cast<MFString*>(field);
}

uint32_t ZpScript::eventInChanged(short index) {
  if (index >= 0 && static_cast<unsigned short>(index) == urlIndex_) {
    currentURLs();
    if (failed(requestPostCascade(UrlChangedReason, kUrlChangedPriority))) return 0;
    flags_ |= UrlChanged;
    return 1;
  }
  if (language_ == nullptr) return 1;
  NodeHold const hold(this);
  startScript();
  // An event before the script could start (its code is still on the way) reaches nothing.
  if (language_ == nullptr || !isStarted()) return 1;

  ZpSceneManager* const manager = getSceneMgr();
  VbTime const* const stamp = manager != nullptr ? manager->getEventTime() : nullptr;
  // The stamp in seconds and back again: equal within 640 ns means the same cascade.
  VbTime const eventTime(stamp != nullptr ? stamp->getTens() * 10.0 + stamp->getUnits() * 1e-8 : 0.0);
  if (eventTime > lastEventTime_) flags_ &= ~EventsProcessedScheduled;
  lastEventTime_ = eventTime;

  VbArray<uint16_t> indexes;
  indexes.append(static_cast<uint16_t>(index));
  language_->processEvents(getNodeData(), &indexes);
  if ((flags_ & EventsProcessedScheduled) == 0) {
    flags_ |= EventsProcessedScheduled;
    if (failed(requestPostCascade(EventsProcessedReason, kEventsProcessedPriority))) return 0;
  }
  return 1;
}

uint32_t ZpScript::run(unsigned char) {
  uint32_t const reasons = reasons_;
  reasons_ = 0;
  NodeHold const hold(this);
  // The script that received the events hears the end of their cascade before a url
  // change replaces it.
  if ((reasons & EventsProcessedReason) != 0 && language_ != nullptr && isStarted()) language_->eventsProcessed();
  if ((reasons & UrlChangedReason) != 0) {
    detachFetchStream();
    dropLanguage();
    freeSource();
    flags_ |= NotStarted;
    if ((flags_ & UrlChanged) != 0) {
      flags_ &= ~UrlChanged;
      urlEntry_ = 0;
      scheduleFetch();
    }
  }
  if ((reasons & StartReason) != 0) startScript();
  return ZP_SUCCESS;
}

void ZpScript::dropLanguage() {
  ZpLanguage* const language = language_;
  if (language == nullptr) return;
  language_ = nullptr;
  sourceSet_ = false;
  language->shutdown();
  language->release();
}

void ZpScript::freeSource() {
  source_.reset();
  sourceLength_ = 0;
}

void ZpScript::setFetchStream(ZpScriptFetchStream* stream) {
  detachFetchStream();
  fetch_ = stream;
  if (fetch_ != nullptr) fetch_->ref();
}

void ZpScript::fetchStreamDone(ZpScriptFetchStream* stream) {
  if (fetch_ == nullptr || fetch_ != stream) return;
  fetch_ = nullptr;
  stream->unref();
}

void ZpScript::detachFetchStream() {
  ZpScriptFetchStream* const stream = fetch_;
  if (stream == nullptr) return;
  fetch_ = nullptr;
  stream->detach();
  stream->unref();
}

void ZpScript::releaseLoad() { loadWait_.release(); }
