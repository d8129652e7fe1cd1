#pragma once

#include <cstdint>
#include <cstdio>

#include "ZpNodeAuditor.h"
#include "ZpRefCount.h"

// Base of every scene-graph node: shared by reference count, and itself the holder
// list of everything that stores a reference to it.
//
// This is the part the node-valued fields rely on. Node data, prototypes, flags,
// the traversal operations and the build and initialise walks join it with node
// types and prototypes; until then getNumFields, getField, isPending,
// deleteAuditorRef and write are left to the concrete node class.
class ZpNode : public ZpRefCount, public ZpNodeAuditor {
public:
  ZpNode() = default;
  ~ZpNode() override;

  uint32_t isProtoNode() const override { return 0; }
  uint32_t isNode() const override { return 1; }
  // Passes the change on to every holder, as a change of this node.
  void nodeChanged(uint32_t change, ZpNode* node) override;

  // Writes the node's VRML text (type name, braces and specified fields) at the
  // given indentation; nothing follows the closing brace.
  virtual void write(FILE* file, int indent, int step) const = 0;
};
