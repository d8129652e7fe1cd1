/*
 * Keeps one process-wide resolver and asks it for a scene manager's events side.
 */
#include "ZpSceneEvents.h"

#include <atomic>

namespace {
std::atomic<ZpSceneEvents::Resolver> g_resolver{nullptr};
}

void ZpSceneEvents::setResolver(Resolver resolver) { g_resolver.store(resolver, std::memory_order_release); }

ZpSceneEvents* ZpSceneEvents::of(ZpSceneManager* sceneManager) {
  // Loaded once, so the null test and the call see the same resolver.
  Resolver const resolver = g_resolver.load(std::memory_order_acquire);
  return resolver ? resolver(sceneManager) : nullptr;
}
