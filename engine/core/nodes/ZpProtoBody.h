#pragma once

#include <atomic>
#include <cstdint>

#include "AuditedMFNode.h"
#include "ZpRefCount.h"

// The body nodes of a PROTO, shared by the prototype and its copies; the list is the
// holder of every body node.
class ZpProtoBody : public ZpRefCount {
public:
  ZpProtoBody() = default;
  ~ZpProtoBody() override;

  AuditedMFNode& getNodes() { return nodes_; }
  AuditedMFNode const& getNodes() const { return nodes_; }
  // The base URL the copies of a body that came over the network resolve against: the
  // file that defined it. -1 for others: their copies take the instantiating file's.
  int32_t getBaseURLIndex() const { return baseURLIndex_; }
  void setBaseURLIndex(int32_t index) { baseURLIndex_ = index; }

  // The nodes one instance makes (ZpInstanceSize); -1 until counted.
  int64_t getNodeCount() const { return nodeCount_.load(std::memory_order_relaxed); }
  void setNodeCount(int64_t count) { nodeCount_.store(count, std::memory_order_relaxed); }

private:
  AuditedMFNode nodes_;
  std::atomic<int64_t> nodeCount_{-1};
  int32_t baseURLIndex_ = -1;
};
