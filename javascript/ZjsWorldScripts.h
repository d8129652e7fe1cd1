#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class ZpSceneAPI;

// What all the scripts of one scene may hold together, besides what each may hold: the
// bytes their heaps hold (HALVORN_SCRIPTS_MEMORY, default 1G): thousands of Scripts, each
// within its own limit, must not fill memory. A script whose heap would pass the bound is
// stopped, or never starts; told once per scene.
class ZjsWorldScripts {
public:
  static constexpr uint64_t kDefaultBytes = uint64_t{1} << 30;
  static char const* const kBytesSetting;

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

private:
  ZjsWorldScripts(ZpSceneAPI const* scene, uint64_t byteBound) : scene_(scene), byteBound_(byteBound) {}

  ZpSceneAPI const* scene_;
  int languages_ = 0;
  std::atomic<uint64_t> bytes_{0};
  uint64_t byteBound_;
  bool heapTold_ = false;
};
