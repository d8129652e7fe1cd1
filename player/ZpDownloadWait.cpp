#include "ZpDownloadWait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZpFetchList.h"
#include "ZpHostLoop.h"
#include "ZpEnvSetting.h"
#include "ZpLog.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"

namespace {

// Below every priority the scene uses: the transaction thread reaches it only once it has
// nothing else queued.
constexpr ZpTransactionManager::Priority kWhenIdle = ZpTransactionManager::kHalt - 1;

class Nothing : public ZpTransaction {
public:
  uint32_t execute() override { return ZP_SUCCESS; }
};

// Waits until the transaction thread has run out of work; false when it was not reached
// (a flush in progress, or a scene shutting down).
bool runOutOfWork(ZpTransactionManager& transactions) {
  auto* nothing = new Nothing();
  nothing->ref();
  uint32_t const status = transactions.submitTransaction(nothing, 1, kWhenIdle);
  nothing->unref();
  return status == ZP_TM_RAN;
}

}  // namespace

double ZpDownloadWait::limitFromEnvironment() {
  char const* const value = std::getenv("HALVORN_LOAD_WAIT");
  if (value == nullptr || *value == 0) return kDefaultSeconds;
  char* end = nullptr;
  errno = 0;
  double const seconds = std::strtod(value, &end);
  if (end == value || *end != 0 || errno != 0 || !(seconds >= 0.0) || seconds > kMostSeconds) {
    ZpEnvSetting::warnBad("HALVORN_LOAD_WAIT", value, "is not a number of seconds from 0 to 86400", "60 s");
    return kDefaultSeconds;
  }
  return seconds;
}

void ZpDownloadWait::warnLate(double seconds, std::vector<std::string> const& urls) {
  if (urls.empty()) return;
  std::string names;
  for (std::string const& url : urls) names += (names.empty() ? "'" : ", '") + url + "'";
  ZpLog::postWarn(0x800006e4u,
                  "Downloads still on their way after %g s (HALVORN_LOAD_WAIT); the world goes on without %s", seconds,
                  names.c_str());
}

std::string ZpDownloadWait::lateReason(double seconds) {
  char text[96];
  std::snprintf(text, sizeof text, "it did not arrive within %g s (HALVORN_LOAD_WAIT)", seconds);
  return text;
}

std::string ZpDownloadWait::linksLateReason(double seconds) {
  char text[128];
  std::snprintf(text, sizeof text, "the world's links had waited %g s (HALVORN_LOAD_WAIT) already", seconds);
  return text;
}

bool ZpDownloadWait::wait(ZpSceneManager& manager, ZpHostLoop& loop, double seconds,
                          std::chrono::steady_clock::time_point deadline, std::function<bool()> const& abandoned) {
  using Clock = std::chrono::steady_clock;
  ZpTransactionManager* const transactions = manager.getTransactionManager();
  ZpFetchList* const list = manager.getFetchList();
  auto const gone = [&] { return abandoned && abandoned(); };
  auto const outstanding = [&] {
    // A link the world follows is the caller's to wait for: it holds the world's time, not its load.
    return list != nullptr ? list->getPendingURLs(manager.getContainer(), ZpFetchList::Pick::Content)
                           : std::vector<std::string>{};
  };
  for (;;) {
    // A build the transaction thread runs, or a file it hands to its Inline, may start
    // further downloads; a download the loop delivers may queue such work.
    bool const idle = transactions == nullptr || runOutOfWork(*transactions);
    int32_t const delivered = loop.runUntilIdle(ZpHostLoop::Paint::Later);
    if (gone()) return true;
    std::vector<std::string> const waiting = outstanding();
    bool const queued = transactions != nullptr && transactions->getQueueSize() > 0;
    if (idle && delivered == 0 && !queued && waiting.empty()) return true;
    auto const now = Clock::now();
    if (now >= deadline) {
      if (waiting.empty()) {
        ZpLog::postTrace("Load wait: time ran out with no download outstanding");
        return false;
      }
      warnLate(seconds, waiting);
      return false;
    }
    if (!waiting.empty()) {
      auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      loop.runUntil([&] { return gone() || outstanding().empty(); },
                    static_cast<uint32_t>(std::clamp<long long>(left, 1, UINT32_MAX)), ZpHostLoop::Paint::Later);
      if (gone()) return true;
    }
  }
}
