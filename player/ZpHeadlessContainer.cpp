#include "ZpHeadlessContainer.h"

#include "VbString.h"
#include "ZpLog.h"
#include "ZpScript.h"
#include "ZpStatus.h"
#include "ZptThreadManager.h"

namespace {

constexpr uint32_t kNoJavaError = 0xc00006d2u;
constexpr char const* kNoJavaText = "Halvorn Player Java Interface library failed to load.";

void reportNoJava() {
  // No Java interface library exists on this system.
  ZpLog::postError(kNoJavaError, "%s", kNoJavaText);
}

}  // namespace

ZptThread* ZpHeadlessContainer::createThread(ZptThreadProc procedure, void* argument, int priority, int flags,
                                             int stack) {
  if (createThreadFails_.load()) {
    ZpLog::postTrace("Halvorn Player: thread creation refused (test setting)");
    return nullptr;
  }
  return ZptThreadManager::getThreadManager()->createThread(procedure, argument, priority, flags, stack);
}

uint32_t ZpHeadlessContainer::getParameter(int32_t kind, void* out) {
  if (!out) {
    ZpLog::postError(0xc0000000u, "Halvorn Player: getParameter(%d) without a place for the answer", kind);
    return ZP_FAILURE;
  }
  switch (kind) {
    case 0:
      *static_cast<void**>(out) = nullptr;
      return ZP_SUCCESS;
    case 2:
      *static_cast<uint32_t*>(out) = visibleUI_.load();
      return ZP_SUCCESS;
    case 3:
      *static_cast<int32_t*>(out) = backgroundColor_.load();
      return ZP_SUCCESS;
    default:
      return ZP_FAILURE;
  }
}

uint32_t ZpHeadlessContainer::requestRepaint() {
  repaints_.fetch_add(1);
  return ZP_SUCCESS;
}

uint32_t ZpHeadlessContainer::setStatusText(VbString const& text) {
  // Copied now, shown on the loop's thread, as a windowed host would.
  loop_.post([this, copy = text.str()] { statusText_ = copy; });
  return ZP_SUCCESS;
}

uint32_t ZpHeadlessContainer::setCapture(uint32_t capture) {
  capture_.store(capture != 0);
  return ZP_SUCCESS;
}

uint32_t ZpHeadlessContainer::fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) {
  return downloads_.fetch(url, target, request);
}

ZpLanguage* ZpHeadlessContainer::createJavaLanguage(VbString const*, ZpSceneManager*, ZpScript* scriptNode) {
  // A Script whose next url runs does without Java: it says so only when none does.
  if (scriptNode != nullptr)
    scriptNode->holdLoadError(kNoJavaError, VbString(kNoJavaText));
  else
    reportNoJava();
  return nullptr;
}

void ZpHeadlessContainer::fireObserver(uintptr_t, void*, void*, uintptr_t, uint32_t isJava) {
  if (isJava) {
    reportNoJava();
    return;
  }
  // Authoring observers are fired through the authoring library once a host loads it; a
  // headless run has none, so there is no one to tell.
}

void ZpHeadlessContainer::notifyObserver(uintptr_t, void*, uintptr_t) {}
