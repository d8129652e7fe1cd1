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

  // The nodes one instance makes (ZpInstanceSize); -1 until counted.
  int64_t getNodeCount() const { return nodeCount_.load(std::memory_order_relaxed); }
  void setNodeCount(int64_t count) { nodeCount_.store(count, std::memory_order_relaxed); }

private:
  AuditedMFNode nodes_;
  std::atomic<int64_t> nodeCount_{-1};
};
