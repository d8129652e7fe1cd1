#pragma once

#include <cstdint>
#include <vector>

#include "ZpRendererLight.h"

class ZpRenderer;

// The lights active while one renderer draws a frame, at most a fixed number. Light nodes
// ask the renderer to add theirs; a full manager answers null and that light does not
// shine. Snapshots keep the set a deferred transparent shape was met under.
class ZpLightManager {
public:
  using Snapshot = std::vector<ZpRendererLight*>;

  ZpLightManager(ZpRenderer* renderer, int32_t capacity);
  ~ZpLightManager();
  ZpLightManager(const ZpLightManager&) = delete;
  ZpLightManager& operator=(const ZpLightManager&) = delete;

  // Null when full (or when no light object can be made).
  ZpRendererLight* addDirectional(ZpLightValues* node, const ZptMatrix& model);
  ZpRendererLight* addPoint(ZpLightValues* node, const ZptMatrix& model);
  ZpRendererLight* addSpot(ZpLightValues* node, const ZptMatrix& model);
  // A light that is not active is ignored.
  void remove(ZpRendererLight* light);
  void removeAll();
  // Every active light with world values.
  void enableAll();
  // Copies the active set into the snapshot (each entry holding a reference, world values
  // computed); answers the count. An empty set leaves the snapshot as it is.
  int32_t snapshot(Snapshot& lights);
  // Replaces the active set by the snapshot's lights.
  void restore(const Snapshot& lights);
  // Releases every entry of a snapshot.
  static void clear(Snapshot& lights);

  // While set, lights added are enabled at once.
  void setFrameActive(bool active) { mFrameActive = active; }
  bool isFrameActive() const { return mFrameActive; }
  int32_t getCount() const { return static_cast<int32_t>(mItems.size()); }
  int32_t getCapacity() const { return mCapacity; }
  ZpRendererLight* getLight(int32_t index) const;
  // The active light of a node, or null.
  ZpRendererLight* find(ZpLightValues* node) const;

private:
  ZpRendererLight* add(ZpRendererLight::Kind kind, ZpLightValues* node, const ZptMatrix& model);
  void removeAt(size_t index);

  bool mFrameActive = false;
  std::vector<ZpRendererLight*> mItems;
  int32_t mCapacity;
  ZpRenderer* mRenderer;
};
