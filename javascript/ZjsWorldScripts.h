#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "VbTime.h"

class ZpSceneAPI;

// What all the scripts of one scene may take together, besides what each may take: the
// bytes their heaps hold (HALVORN_SCRIPTS_MEMORY, default 96M), and the processor time their
// calls take in one step of world time (HALVORN_SCRIPTS_TIME, default 5 s): thousands of
// Scripts, each within its own limits, must not fill memory, nor a dozen that loop for ever
// hold a step for a minute. A script whose heap would pass the bound is stopped, or never
// starts; the calls of a step whose time is spent are skipped. Each is told once per scene.
// Time is the processor time of the thread that runs the calls, so a busy machine does not
// shorten what a step's scripts may do.
class ZjsWorldScripts {
public:
  static constexpr uint64_t kDefaultBytes = uint64_t{96} << 20;
  static constexpr double kDefaultSeconds = 5.0;
  static char const* const kBytesSetting;
  static char const* const kTimeSetting;

  // The account of scene's scripts, one more language counted in it; leave gives it back.
  static ZjsWorldScripts* join(ZpSceneAPI const* scene);
  static void leave(ZjsWorldScripts* world);

  // Heap bytes: whether `more` fit the bound beside what the scene's heaps hold; what a
  // heap took or gave back.
  bool mayHold(size_t more) const { return bytes_.load(std::memory_order_relaxed) + more <= byteBound_; }
  void held(int64_t delta) { bytes_.fetch_add(static_cast<uint64_t>(delta), std::memory_order_relaxed); }
  uint64_t getByteBound() const { return byteBound_; }
  // True the first time a script is stopped or refused for the heap bound.
  bool firstHeapRefusal();

  // The processor time this thread has used, in seconds.
  static double threadSeconds();
  // Whether a call may start at world time `step`; false (told once, naming the script)
  // when the step's time is spent. A call that ran adds what it took with spent.
  bool mayCall(VbTime const& step, char const* script);
  void spent(VbTime const& step, double seconds);
  // Whether a call at `step` that has run callSeconds so far has spent what the step had
  // left: the call ends there, as at its own bound.
  bool stepSpentBy(VbTime const& step, double callSeconds) const;
  double getSecondBound() const { return secondBound_; }

private:
  ZjsWorldScripts(ZpSceneAPI const* scene, uint64_t byteBound, double secondBound)
      : scene_(scene), byteBound_(byteBound), secondBound_(secondBound) {}
  // What the step's calls took before now; 0 for a step not seen yet.
  double spentIn(VbTime const& step) const;

  ZpSceneAPI const* scene_;
  int languages_ = 0;
  std::atomic<uint64_t> bytes_{0};
  uint64_t byteBound_;
  bool heapTold_ = false;
  double secondBound_;
  mutable std::mutex stepMutex_;
  VbTime step_;
  bool stepKnown_ = false;
  double stepSpent_ = 0.0;
  bool timeTold_ = false;
};
