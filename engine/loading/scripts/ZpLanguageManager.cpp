/*
 * Turns one url entry of a Script node into a language instance, or into a loadFailed call that
 * moves the node on to its next entry. loadScript picks the route from the entry's text: inline
 * source goes straight to startJavascript, a Java class to the host, the rest to a download that
 * comes back through sourceFetched. Both JavaScript routes take the shared proc from
 * javascriptProc under the mutex, which guards the proc and its load count.
 */
#include "ZpLanguageManager.h"

#include <string_view>
#include <vector>

#include "MFString.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpBuiltinUrn.h"
#include "ZpHeadContainer.h"
#include "ZpLanguage.h"
#include "ZpLanguageClient.h"
#include "ZpLog.h"
#include "ZpNativeLibrary.h"
#include "ZpNativeProc.h"
#include "ZpSceneManager.h"
#include "ZpScript.h"
#include "ZpScriptFetchStream.h"

namespace {

constexpr uint32_t noInterpreterWarning = 0x800005b9u;
constexpr uint32_t unknownTypeWarning = 0x800004c4u;

constexpr std::string_view javascriptScheme = "javascript:";
constexpr std::string_view vrmlscriptScheme = "vrmlscript:";
constexpr std::string_view javaSuffix = ".class";

}  // namespace

ZpLanguageManager::ZpLanguageManager() = default;

ZpLanguageManager::~ZpLanguageManager() = default;

ZpLanguageManager* ZpLanguageManager::get() {
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  return globals != nullptr ? globals->getLanguageManager() : nullptr;
}

// The match is exact, so a type with a parameter appended, or in other letter case, counts as
// unknown.
bool ZpLanguageManager::isJavascriptType(VbString const& mimeType) {
  return mimeType.str() == kJavascriptType || mimeType.str() == kVrmlscriptType;
}

bool ZpLanguageManager::hasJavascript() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return javascript_ != nullptr;
}

int32_t ZpLanguageManager::getModuleLoadCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return moduleLoads_;
}

void ZpLanguageManager::registerLanguage(ZpNativeProc* proc, VbString const& mimeType) {
  // Owned before the type is checked, so the early return deletes it too.
  std::unique_ptr<ZpNativeProc> owned(proc);
  if (!isJavascriptType(mimeType)) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  javascript_ = std::move(owned);
}

uint32_t ZpLanguageManager::loadScript(MFString const& urls, ZpSceneManager* sceneManager, ZpScript* script,
                                       int32_t urlIndex, int32_t baseURLIndex) {
  // This 0 ends the node's walk: each loadFailed raises its entry number by one and schedules
  // another call, so a list of two stops at index 2.
  if (urlIndex < 0 || urlIndex >= urls.getNum()) return 0;
  if (script == nullptr) return 1;
  VbString const& url = urls.get1LocalValue(urlIndex);
  std::string_view const text = url.str();

  size_t const colon = text.find(':');
  // The colon stays in the scheme: "javascript:f()" has it at 10, giving the 11 characters
  // "javascript:" and the source "f()". Without a colon the scheme is empty and matches neither.
  std::string_view const scheme = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon + 1);
  if (scheme == javascriptScheme || scheme == vrmlscriptScheme) {
    std::string_view const source = text.substr(colon + 1);
    // The empty base URL makes the node use its own base and count lines from its url field. The
    // source still points into the url's text, which is enough because setSource copies it.
    if (startJavascript(sceneManager, script, VbString(), source.data(), static_cast<int32_t>(source.size())) == 0)
      script->loadFailed();
    return 1;
  }

  VbString expanded = url;
  if (sceneManager != nullptr) sceneManager->expandURL(url, expanded, baseURLIndex);
  if (sceneManager != nullptr && !sceneManager->mayFetch(expanded, baseURLIndex)) {
    // Refused, and said why: the next entry is tried.
    script->loadFailed();
    return 1;
  }

  if (text.ends_with(javaSuffix)) {
    ZpHeadContainer* const host = sceneManager != nullptr ? sceneManager->getContainer() : nullptr;
    ZpLanguage* const language = host != nullptr ? host->createJavaLanguage(&expanded, sceneManager, script) : nullptr;
    // A Java language completes its own load later with setSource.
    if (language != nullptr) script->setLanguage(language, expanded);
    else script->loadFailed();
    return 1;
  }

  startDownload(expanded, sceneManager, script);
  return 1;
}

uint32_t ZpLanguageManager::sourceFetched(uint32_t failed, VbString const& url, VbString const& mimeType,
                                          ZpScriptFetchStream* stream) {
  ZpScript* const script = stream != nullptr ? stream->getScript() : nullptr;
  if (script == nullptr) return 1;
  // Tested before the type, since a failed download may have none and would draw a misleading
  // warning.
  if (failed != 0) {
    script->loadFailed();
  } else if (isJavascriptType(mimeType)) {
    std::vector<char> const& bytes = stream->getSource();
    if (startJavascript(stream->getSceneManager(), script, url, bytes.data(), static_cast<int32_t>(bytes.size())) == 0)
      script->loadFailed();
  } else {
    ZpLog::postWarn(unknownTypeWarning, "Script Node url field specifies unknown MIME type : %s", mimeType.getString());
    script->loadFailed();
  }
  return 1;
}

ZpNativeProc* ZpLanguageManager::javascriptProc() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (javascript_ == nullptr) {
    // Resolved directly as a built-in URN: there is nothing to download for a module, so
    // a missing one simply leaves no proc.
    ZpLanguageClient client(this, VbString(kJavascriptType));
    VbString const urn(ZpBuiltinUrn::make(kModuleLibrary, kModuleName));
    // The client registers the proc through registerLanguage, which locks the mutex again on this
    // thread; hence a recursive one. After a failure the proc stays null, so the next script tries
    // again.
    ZpBuiltinUrn::resolve(urn, ZpLanguageProcKind, &client);
    if (javascript_ != nullptr) ++moduleLoads_;
  }
  return javascript_.get();
}

uint32_t ZpLanguageManager::startJavascript(ZpSceneManager* sceneManager, ZpScript* script, VbString const& baseURL,
                                            char const* source, int32_t length) {
  ZpLanguage* language = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ZpNativeProc* const proc = javascriptProc();
    if (proc == nullptr) {
      ZpLog::postWarn(noInterpreterWarning, "Script node failed to load JavaScript interpreter");
      return 0;
    }
    ZpSceneAPI* const api = sceneManager;
    language = static_cast<ZpLanguage*>(proc->createInstance(api));
  }
  if (language == nullptr) return 0;
  if (script == nullptr) {
    language->release();
    return 0;
  }
  // The language goes first: setLanguage clears the mark that setSource sets, and without that
  // mark the script never starts.
  script->setLanguage(language, baseURL);
  script->setSource(source, length);
  return 1;
}

void ZpLanguageManager::startDownload(VbString const& url, ZpSceneManager* sceneManager, ZpScript* script) {
  auto* stream = new ZpScriptFetchStream(sceneManager, script, this);
  // The node holds the stream while it wants the outcome.
  script->setFetchStream(stream);
  // The node must hold the stream by now, because a download can complete inside start. On false
  // no outcome will follow, so the failure is reported here.
  if (!stream->start(url)) {
    script->fetchStreamDone(stream);
    script->loadFailed();
  }
}
