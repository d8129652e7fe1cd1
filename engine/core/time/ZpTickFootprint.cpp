#include "ZpTickFootprint.h"

#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpRouteIn.h"
#include "ZpRouteList.h"
#include "ZpRouteOut.h"

namespace {

constexpr uintptr_t kLine = 64;
// More lines of one block rarely pay: a node's fields beyond these are seldom read by events.
constexpr uintptr_t kMaxLines = 4;

// A route list is one block: its header, a record per field, then a chain head per slot.
uint32_t listBytes(ZpRouteList const* list) {
  if (list == nullptr) return 0;
  return static_cast<uint32_t>(sizeof(ZpRouteList) + 8 * (list->getNumFields() + list->getNumSlots()));
}

}  // namespace

void ZpTickFootprint::add(void const* block, uint32_t bytes) {
  if (block == nullptr || bytes == 0 || count_ >= kBlocks) return;
  auto const at = reinterpret_cast<uintptr_t>(block);
  uintptr_t const first = at & ~uintptr_t{kLine - 1};
  // Lines the block touches from its own start, which need not be a line boundary.
  uintptr_t const lines = (at - first + bytes + kLine - 1) / kLine;
  blocks_[count_++] = first | (lines < kMaxLines ? lines : kMaxLines);
}

void ZpTickFootprint::take(ZpNode const* node) {
  count_ = 0;
  if (node == nullptr) return;
  add(node, 2 * kLine);
  ZpNodeData const* data = node->getNodeData();
  if (data == nullptr) return;
  add(data, data->getDataSize());
  ZpRouteList const* list = data->getRouteList();
  add(list, listBytes(list));
  for (int hop = 0; hop < kHops && list != nullptr; ++hop) {
    ZpRouteList const* next = nullptr;
    for (ZpRouteOut const* out = list->firstRouteOut(); out != nullptr; out = out->getNextOut()) {
      add(out, sizeof(ZpRouteOut));
      add(out->getPartner(), sizeof(ZpRouteIn));
      ZpNodeData const* const peer = out->getPeer();
      if (peer == nullptr) continue;
      add(peer, peer->getDataSize());
      ZpNode const* const peerNode = peer->getNode();
      add(peerNode, 2 * kLine);
      ZpRouteList const* const peerList = peer->getRouteList();
      add(peerList, listBytes(peerList));
      if (next == nullptr) next = peerList;
    }
    list = next;
  }
}

void ZpTickFootprint::prefetch() const {
  for (uint8_t i = 0; i < count_; ++i) {
    uintptr_t const entry = blocks_[i];
    auto const* const first = reinterpret_cast<char const*>(entry & ~uintptr_t{kLine - 1});
    // Falls through: a block of n lines fetches its lines n-1 down to 0.
    switch (entry & (kLine - 1)) {
      case 4:
        __builtin_prefetch(first + 3 * kLine);
        [[fallthrough]];
      case 3:
        __builtin_prefetch(first + 2 * kLine);
        [[fallthrough]];
      case 2:
        __builtin_prefetch(first + kLine);
        [[fallthrough]];
      default:
        __builtin_prefetch(first);
    }
  }
}
