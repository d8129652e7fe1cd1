/*
 * Records in a process-wide atomic flag whether the window classes count as registered; a second
 * flag makes registration refuse on demand.
 */
#include "ZpWin32View.h"

#include <atomic>

#include "ZpLog.h"
#include "ZpStatus.h"

namespace {

std::atomic<bool> gRegistered{false};
std::atomic<bool> gFailRegistration{false};

}  // namespace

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
  // exchange reads and clears the flag in one step. Registrations are not counted, so after two of
  // them the first unregister succeeds and the next fails.
  return gRegistered.exchange(false) ? ZP_SUCCESS : ZP_FAILURE;
}

bool ZpWin32View::windowClassesRegistered() { return gRegistered.load(); }

void ZpWin32View::setRegisterFailureForTesting(bool fail) { gFailRegistration.store(fail); }
