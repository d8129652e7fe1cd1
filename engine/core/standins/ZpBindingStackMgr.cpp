/*
 * Keeps at most one bound node per kind, holding one reference to it until another node of that
 * kind replaces it or clear runs. Binding works only between registerAllKinds and the next clear.
 */
#include "ZpBindingStackMgr.h"

#include <cstring>

#include "ZpNode.h"
#include "ZpVProto.h"

namespace {

// Indexed by Kind, so the order must match the enum.
constexpr char const* kKindNames[ZpBindingStackMgr::kNumKinds] = {
    "Background", "Fog", "Viewpoint", "CameraLocus", "AvatarLocus", "NavigationInfo", "FrontToBackGroup",
};

}  // namespace

ZpBindingStackMgr::~ZpBindingStackMgr() { clear(); }

void ZpBindingStackMgr::registerAllKinds() {
  // clear also resets registered_, so it has to come first.
  clear();
  registered_ = true;
}

void ZpBindingStackMgr::bindNode(ZpNode* node, int) {
  int const kind = kindOf(node);
  if (!registered_ || kind < 0 || node->isInActiveSceneGraph() == 0) return;
  ZpNode*& slot = bound_[static_cast<size_t>(kind)];
  if (slot == node) return;
  // Taken before the old node is released, in case that release would free the new one too.
  node->ref();
  if (slot != nullptr) slot->unref();
  slot = node;
}

ZpNode* ZpBindingStackMgr::getTop(int kind) const {
  return kind >= 0 && kind < kNumKinds ? bound_[static_cast<size_t>(kind)] : nullptr;
}

void ZpBindingStackMgr::clear() {
  for (ZpNode*& node : bound_) {
    if (node != nullptr) node->unref();
    node = nullptr;
  }
  registered_ = false;
}

int ZpBindingStackMgr::kindOf(ZpNode const* node) {
  ZpVProto const* const proto = node != nullptr ? node->getProto() : nullptr;
  if (proto == nullptr) return -1;
  for (int kind = 0; kind < kNumKinds; ++kind) {
    if (std::strcmp(proto->getName().getString(), kKindNames[kind]) == 0) return kind;
  }
  return -1;
}
