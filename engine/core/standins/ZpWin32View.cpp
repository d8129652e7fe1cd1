/*
 * Counts invalidations and forwards them to the host container as repaint requests, and keeps one
 * process-wide flag for window class registration.
 */
#include "ZpWin32View.h"

#include <atomic>

#include "ZpHeadContainer.h"
#include "ZpLog.h"
#include "ZpStatus.h"

namespace {

std::atomic<bool> gRegistered{false};
std::atomic<bool> gFailRegistration{false};

}  // namespace

ZpView* ZpWin32View::create(ZpScene* scene, ZpHeadContainer* container) { return new ZpWin32View(scene, container); }

void ZpWin32View::invalidate() {
  invalidates_.fetch_add(1);
  if (container_ != nullptr) container_->requestRepaint();
}

uint32_t ZpWin32View::registerWindowClasses()
{
  if (gFailRegistration.load()) {
    ZpLog::postTrace("RegisterClass: %s\n", "registration refused");
    return kRegisterFailed;
  }
  gRegistered.store(true);
  return kRegistered;
}

uint32_t ZpWin32View::unregisterWindowClasses()
{
  // Reads and clears the flag in one step, so after a registration only the first of several calls
  // gets ZP_SUCCESS.
  return gRegistered.exchange(false) ? ZP_SUCCESS : ZP_FAILURE;
}

bool ZpWin32View::windowClassesRegistered() { return gRegistered.load(); }

void ZpWin32View::setRegisterFailureForTesting(bool fail) { gFailRegistration.store(fail); }
