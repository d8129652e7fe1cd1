#pragma once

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

private:
  AuditedMFNode nodes_;
};
