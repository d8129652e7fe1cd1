/*
 * Counts the live nodes of each scene in a fixed table of slots, where slot 0 stands for "not
 * counted". A node enters through the slot found or claimed for its scene and leaves by the slot
 * number alone, so the count outlives the scene's release. Counting is atomic and takes no lock;
 * the mutex guards changes of a slot's owner.
 */
#include "ZpNodeCensus.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "ZpCountSetting.h"

namespace {

struct Slot {
  // Null while live is above 0 means the scene has gone but nodes of it remain, so claim passes
  // the slot over.
  std::atomic<ZpSceneManager const*> owner{nullptr};
  std::atomic<int64_t> live{0};
  std::atomic<bool> refused[2] = {false, false};
};

// The indices 0 to 255 just fit the uint8_t a node keeps.
constexpr int kSlots = 256;
Slot g_slots[kSlots];
std::mutex g_claim;

// The slot found last on this thread: nearly every node of a thread is of one scene.
thread_local ZpSceneManager const* t_scene = nullptr;
thread_local uint8_t t_slot = 0;

uint8_t find(ZpSceneManager const* scene) {
  if (scene == nullptr) return 0;
  // The owner is checked again because another thread may have released the slot since it was
  // remembered here.
  if (t_scene == scene && g_slots[t_slot].owner.load(std::memory_order_acquire) == scene) return t_slot;
  for (int i = 1; i < kSlots; ++i) {
    if (g_slots[i].owner.load(std::memory_order_acquire) == scene) {
      t_scene = scene;
      t_slot = static_cast<uint8_t>(i);
      return t_slot;
    }
  }
  return 0;
}

uint8_t claim(ZpSceneManager const* scene) {
  std::lock_guard<std::mutex> lock(g_claim);
  // Another thread may have claimed a slot for this scene before the lock was taken; a second one
  // would split the count.
  if (uint8_t const found = find(scene)) return found;
  // A slot is taken again once its scene and all its nodes are gone; a process that
  // leaves nodes of 255 scenes behind counts no more scenes.
  for (int i = 1; i < kSlots; ++i) {
    Slot& slot = g_slots[i];
    if (slot.owner.load(std::memory_order_acquire) != nullptr || slot.live.load(std::memory_order_acquire) != 0)
      continue;
    // Cleared before the owner is published, so that a thread finding the scene here sees fresh
    // flags.
    for (auto& told : slot.refused) told.store(false, std::memory_order_relaxed);
    slot.owner.store(scene, std::memory_order_release);
    t_scene = scene;
    t_slot = static_cast<uint8_t>(i);
    return t_slot;
  }
  return 0;
}

}  // namespace

char const* const ZpNodeCensus::kSetting = "HALVORN_NODE_LIMIT";

uint8_t ZpNodeCensus::enter(ZpSceneManager const* scene) {
  if (scene == nullptr) return 0;
  uint8_t slot = find(scene);
  if (slot == 0) slot = claim(scene);
  if (slot != 0) g_slots[slot].live.fetch_add(1, std::memory_order_relaxed);
  return slot;
}

void ZpNodeCensus::leave(uint8_t slot) {
  if (slot != 0) g_slots[slot].live.fetch_sub(1, std::memory_order_acq_rel);
}

void ZpNodeCensus::release(ZpSceneManager const* scene) {
  std::lock_guard<std::mutex> lock(g_claim);
  if (uint8_t const slot = find(scene)) g_slots[slot].owner.store(nullptr, std::memory_order_release);
  if (t_scene == scene) t_scene = nullptr;
}

int64_t ZpNodeCensus::count(ZpSceneManager const* scene) {
  uint8_t const slot = find(scene);
  return slot != 0 ? g_slots[slot].live.load(std::memory_order_acquire) : 0;
}

int64_t ZpNodeCensus::limit() { return ZpCountSetting(kSetting, kDefaultLimit).get(); }

bool ZpNodeCensus::admits(ZpSceneManager const* scene, int64_t more, int64_t bound) {
  if (scene == nullptr) return true;
  // Subtracting avoids overflow in count + more: under a bound of 100, 10 more are admitted up to
  // a count of 90.
  return more <= bound && count(scene) <= bound - more;
}

bool ZpNodeCensus::firstRefusal(ZpSceneManager const* scene, Refusal what) {
  uint8_t const slot = find(scene);
  // The exchange answers the earlier value, so of several threads refusing at once one is told it
  // is first. A scene without a slot gets true each time.
  return slot == 0 || !g_slots[slot].refused[static_cast<int>(what)].exchange(true, std::memory_order_acq_rel);
}

void ZpNodeCensus::newWorld(ZpSceneManager const* scene) {
  if (uint8_t const slot = find(scene))
    for (auto& told : g_slots[slot].refused) told.store(false, std::memory_order_release);
}

char const* ZpNodeCensus::describeLimit(char (&out)[128]) {
  std::snprintf(out, sizeof out, "more than %lld nodes (%s)", static_cast<long long>(limit()), kSetting);
  return out;
}
