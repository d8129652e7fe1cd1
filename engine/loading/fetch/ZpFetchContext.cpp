/*
 * Finds the fetch context of a scene manager through one process-wide resolver, and supplies
 * defaults an implementation may override. The resolver is atomic, so one thread can look up while
 * another installs.
 */
#include "ZpFetchContext.h"

#include <atomic>

#include "ZpFetchList.h"

namespace {
std::atomic<ZpFetchContext::Resolver> g_resolver{nullptr};
}

void ZpFetchContext::setResolver(Resolver resolver) { g_resolver.store(resolver, std::memory_order_release); }

ZpFetchContext* ZpFetchContext::of(ZpSceneManager* sceneManager) {
  Resolver const resolver = g_resolver.load(std::memory_order_acquire);
  return resolver ? resolver(sceneManager) : nullptr;
}

ZpFetchList* ZpFetchContext::getFetchList() const { return ZpFetchList::fromApplication(); }

bool ZpFetchContext::mayFetch(VbString const&, int32_t) const { return true; }
