#include "ZpTickFootprint.h"

#include <algorithm>

#include "MField.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpRouteIn.h"
#include "ZpRouteList.h"
#include "ZpRouteOut.h"

namespace {

constexpr uintptr_t kLine = 64;
// More lines of one block rarely pay: a node's fields beyond these are seldom read by events.
constexpr uintptr_t kMaxLines = 4;
// The distances in lines an entry holds beside its two bits of length: from this one up
// to, not including, its negation.
constexpr intptr_t kFarthest = -(intptr_t{1} << 29);

// A route list is one block: its header, a record per field, then a chain head per slot.
uint32_t listBytes(ZpRouteList const* list) {
  if (list == nullptr) return 0;
  return static_cast<uint32_t>(sizeof(ZpRouteList) + 8 * (list->getNumFields() + list->getNumSlots()));
}

}  // namespace

void ZpTickFootprint::add(void const* block, uint32_t bytes) {
  if (block == nullptr || bytes == 0 || count_ >= kBlocks) return;
  auto const at = reinterpret_cast<uintptr_t>(block);
  auto const first = static_cast<intptr_t>(at / kLine) - static_cast<intptr_t>(base_ / kLine);
  auto const end = static_cast<intptr_t>((at + bytes + kLine - 1) / kLine) - static_cast<intptr_t>(base_ / kLine);
  if (first < kFarthest || end > -kFarthest) return;
  // A block that begins where the one before ends, or inside it (a route's two records,
  // made one after the other), widens that entry when the lines still fit in it.
  if (count_ > 0) {
    int32_t& last = blocks_[count_ - 1];
    intptr_t const lastFirst = last >> 2;
    intptr_t const lastEnd = lastFirst + (last & 3) + 1;
    if (first >= lastFirst && first <= lastEnd) {
      intptr_t const merged = (end > lastEnd ? end : lastEnd) - lastFirst;
      if (merged <= static_cast<intptr_t>(kMaxLines)) {
        last = static_cast<int32_t>(lastFirst * 4 + merged - 1);
        return;
      }
    }
  }
  intptr_t const lines = end - first < static_cast<intptr_t>(kMaxLines) ? end - first : static_cast<intptr_t>(kMaxLines);
  blocks_[count_++] = static_cast<int32_t>(first * 4 + lines - 1);
}

void ZpTickFootprint::addLists(ZpNodeData const* data) {
  // The elements of a node list are nodes, which an event rarely reads; value lists (an
  // interpolator's keys and values) are read by every event the node gets.
  for (int i = 0; i < data->getNumFields(); ++i) {
    ZpField const* const field = data->getField(i);
    if (field == nullptr) continue;
    ZpField::Type const type = field->getType();
    if (type < ZpField::multiOffset || type == ZpField::MFNode) continue;
    auto const* const list = static_cast<MField const*>(field);
    add(list->storage(), static_cast<uint32_t>(std::min<size_t>(list->storageBytes(), kMaxLines * kLine)));
  }
}

void ZpTickFootprint::take(ZpNode const* node) {
  count_ = 0;
  if (node == nullptr) return;
  base_ = reinterpret_cast<uintptr_t>(node) & ~uintptr_t{kLine - 1};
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
      addLists(peer);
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
    int32_t const entry = blocks_[i];
    auto const* const first = reinterpret_cast<char const*>(base_ + static_cast<uintptr_t>(entry >> 2) * kLine);
    // Falls through: a block of n lines fetches its lines n-1 down to 0.
    switch (entry & 3) {
      case 3:
        __builtin_prefetch(first + 3 * kLine);
        [[fallthrough]];
      case 2:
        __builtin_prefetch(first + 2 * kLine);
        [[fallthrough]];
      case 1:
        __builtin_prefetch(first + kLine);
        [[fallthrough]];
      default:
        __builtin_prefetch(first);
    }
  }
}
