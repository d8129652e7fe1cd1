#include "ZjsWorldScripts.h"

#include <mutex>
#include <utility>
#include <vector>

#include "ZpSizeSetting.h"

namespace {

std::mutex g_worldsMutex;
std::vector<ZjsWorldScripts*> g_worlds;

}  // namespace

char const* const ZjsWorldScripts::kBytesSetting = "HALVORN_SCRIPTS_MEMORY";

ZjsWorldScripts* ZjsWorldScripts::join(ZpSceneAPI const* scene) {
  std::lock_guard<std::mutex> lock(g_worldsMutex);
  for (ZjsWorldScripts* world : g_worlds) {
    if (world->scene_ == scene) {
      ++world->languages_;
      return world;
    }
  }
  auto* world = new ZjsWorldScripts(scene, ZpSizeSetting(kBytesSetting, kDefaultBytes).get());
  world->languages_ = 1;
  g_worlds.push_back(world);
  return world;
}

void ZjsWorldScripts::leave(ZjsWorldScripts* world) {
  if (world == nullptr) return;
  std::lock_guard<std::mutex> lock(g_worldsMutex);
  if (--world->languages_ > 0) return;
  std::erase(g_worlds, world);
  delete world;
}

bool ZjsWorldScripts::firstHeapRefusal() { return !std::exchange(heapTold_, true); }
