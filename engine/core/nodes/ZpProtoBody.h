#pragma once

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

private:
  AuditedMFNode nodes_;
  int32_t baseURLIndex_ = -1;
};
