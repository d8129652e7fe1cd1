/*
 * Keeps one shared record per scene, through which its scripts split a bound on processor time in
 * each step of world time. The first join makes the record and the last leave deletes it. Around a
 * call, mayCall tests what earlier calls took, stepSpentBy adds the running call's time to that,
 * and spent records it. One mutex guards the list of records, another each record's step times.
 */
#include "ZjsWorldScripts.h"

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "ZpEnvSetting.h"
#include "ZpLog.h"
#include "ZpSizeSetting.h"

namespace {

std::mutex g_worldsMutex;
std::vector<ZjsWorldScripts*> g_worlds;

constexpr uint32_t stepTimeWarning = 0x80000708u;

double secondsSetting() {
  char const* text = std::getenv(ZjsWorldScripts::kTimeSetting);
  if (text == nullptr || *text == '\0') return ZjsWorldScripts::kDefaultSeconds;
  char* end = nullptr;
  double const seconds = std::strtod(text, &end);
  // The whole text must be a number: "2x" stops at the x and falls back with a warning, as do 0,
  // "inf" and "nan".
  if (end != text && *end == '\0' && seconds > 0 && std::isfinite(seconds)) return seconds;
  ZpEnvSetting::warnBad(ZjsWorldScripts::kTimeSetting, text, "is not a number of seconds above 0", "5 s");
  return ZjsWorldScripts::kDefaultSeconds;
}

}  // namespace

char const* const ZjsWorldScripts::kBytesSetting = "HALVORN_SCRIPTS_MEMORY";
char const* const ZjsWorldScripts::kTimeSetting = "HALVORN_SCRIPTS_TIME";

ZjsWorldScripts* ZjsWorldScripts::join(ZpSceneAPI const* scene) {
  std::lock_guard<std::mutex> lock(g_worldsMutex);
  for (ZjsWorldScripts* world : g_worlds) {
    if (world->scene_ == scene) {
      ++world->languages_;
      return world;
    }
  }
  // Settings are read only here, so scripts joining later share the bounds found by the first. The
  // lock is still held, so two threads cannot make two records for one scene.
  auto* world = new ZjsWorldScripts(scene, ZpSizeSetting(kBytesSetting, kDefaultBytes).get(), secondsSetting());
  world->languages_ = 1;
  g_worlds.push_back(world);
  return world;
}

void ZjsWorldScripts::leave(ZjsWorldScripts* world) {
  if (world == nullptr) return;
  std::lock_guard<std::mutex> lock(g_worldsMutex);
  if (--world->languages_ > 0) return;
  // Off the list before it is deleted, under one lock, so join cannot return a dying record.
  std::erase(g_worlds, world);
  delete world;
}

bool ZjsWorldScripts::firstHeapRefusal() { return !std::exchange(heapTold_, true); }

// Time the thread spends waiting does not count; only the difference between two readings on the
// same thread is meaningful.
double ZjsWorldScripts::threadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Takes no lock: the caller holds stepMutex_.
double ZjsWorldScripts::spentIn(VbTime const& step) const {
  return stepKnown_ && step == step_ ? stepSpent_ : 0.0;
}

bool ZjsWorldScripts::mayCall(VbTime const& step, char const* script) {
  std::lock_guard<std::mutex> lock(stepMutex_);
  if (spentIn(step) < secondBound_) return true;
  // Told once in the record's life, not once per step.
  if (!std::exchange(timeTold_, true))
    ZpLog::postWarn(stepTimeWarning,
                    "The scripts ran for %g s of processor time together in one step of world time (%s): Script '%s' "
                    "and the script calls after it in the step are skipped (a script not started yet never starts)",
                    secondBound_, kTimeSetting, script);
  return false;
}

void ZjsWorldScripts::spent(VbTime const& step, double seconds) {
  std::lock_guard<std::mutex> lock(stepMutex_);
  // Only one step is remembered, so a different one restarts the sum at zero.
  if (!stepKnown_ || step != step_) {
    step_ = step;
    stepKnown_ = true;
    stepSpent_ = 0.0;
  }
  stepSpent_ += seconds;
}

// The seconds must not have gone to spent yet, or they count twice: with a bound of 5, 3 recorded
// and 2 running give true.
bool ZjsWorldScripts::stepSpentBy(VbTime const& step, double callSeconds) const {
  std::lock_guard<std::mutex> lock(stepMutex_);
  return spentIn(step) + callSeconds >= secondBound_;
}
