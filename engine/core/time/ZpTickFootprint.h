#pragma once

#include <array>
#include <cstdint>

class ZpNode;
class ZpNodeData;

// Where one timer's tick went in memory the last time it was looked at: the timer node,
// its field block and route list, and down its first routes the records, the nodes, their
// field blocks, value lists and route lists. Thousands of timers and the
// chains they drive lie scattered over the heap; a tick that follows the links one by one
// waits on each. The time manager keeps one footprint per active timer in one array and
// fetches the blocks of the timers a few places ahead, all at once, while one ticks.
//
// A footprint only guides fetching: it is never read through, so one gone stale (routes
// changed, a node freed) costs speed and nothing else. It is taken right after a tick,
// while everything it reads is live and close at hand.
class ZpTickFootprint {
public:
  // Blocks kept: the timer's own three, then five per route followed and the lists of
  // the nodes reached.
  static constexpr int kBlocks = 24;
  // Routes followed from the timer: as far as TimeSensor, interpolator, Transform.
  static constexpr int kHops = 2;

  // The blocks of node's tick as its links stand now.
  void take(ZpNode const* node);
  void clear() { count_ = 0; }
  bool isEmpty() const { return count_ == 0; }
  // Starts fetching every block; reads none of them.
  void prefetch() const;

private:
  void add(void const* block, uint32_t bytes);
  // The value lists' elements of a node the timer's events reach.
  void addLists(ZpNodeData const* data);

  // Each block as the distance in cache lines from the timer node's first line, with the
  // number of its lines less one (0 to 3) in the two low bits: half the room of whole
  // addresses, as the footprints of all timers are read on every update. A block further
  // than the distances reach is left out.
  uintptr_t base_ = 0;
  std::array<int32_t, kBlocks> blocks_{};
  uint8_t count_ = 0;
};
