/*
 * Gives a transaction manager a host that can supply threads and answers the other requests with
 * fixed results. Parameters and downloads fail, status text is accepted and dropped, and observer
 * calls do nothing, so a subclass overrides just what it wants to see.
 */
#pragma once

#include <atomic>

#include "ZpHeadContainer.h"
#include "ZpStatus.h"
#include "ZptThreadManager.h"

// The least host a transaction manager can start with: threads from the toolkit, optionally
// refused, and nothing else.
class ThreadOnlyContainer : public ZpHeadContainer {
public:
  // Read on each createThread call, so a test can start refusing after some threads were made.
  std::atomic<bool> refuseThreads{false};

  ZptThread* createThread(ZptThreadProc procedure, void* argument, int priority, int flags, int stack) override {
    if (refuseThreads) return nullptr;
    return ZptThreadManager::getThreadManager()->createThread(procedure, argument, priority, flags, stack);
  }
  uint32_t getParameter(int32_t, void*) override { return ZP_FAILURE; }
  uint32_t setStatusText(VbString const&) override { return ZP_SUCCESS; }
  uint32_t fetchUrl(VbString const&, VbString const*, ZpFetchRequest*) override { return ZP_FAILURE; }
  ZpLanguage* createJavaLanguage(VbString const*, ZpSceneManager*, ZpScript*) override { return nullptr; }
  void fireObserver(uintptr_t, void*, void*, uintptr_t, uint32_t) override {}
  void notifyObserver(uintptr_t, void*, uintptr_t) override {}
};
