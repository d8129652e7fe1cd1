#include "ZpInputManager.h"

#include <atomic>

namespace {

// Constant-initialised, so a registration from another file's static object finds it.
constinit std::atomic<ZpInputManager::Factory> factory_{nullptr};

}  // namespace

ZpInputManager* ZpInputManager::create(ZpSceneManager* sceneManager) {
  Factory const factory = factory_.load(std::memory_order_acquire);
  return factory != nullptr ? factory(sceneManager) : nullptr;
}

void ZpInputManager::setFactory(Factory factory) { factory_.store(factory, std::memory_order_release); }
