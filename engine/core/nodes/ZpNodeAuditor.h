#pragma once

#include <cstdint>
#include <vector>

class ZpField;
class ZpNode;

// A holder of node references: every node, prototype or audited field that stores a
// node registers itself in that node's holder list, so that changes travel upward,
// reference loops can be found and a node that is cut out can be removed from
// everything that holds it.
//
// The list is one pointer-sized word: 0 (no holder), the single holder itself, or,
// with the low bit set, a heap list of holders in order of addition.
class ZpNodeAuditor {
public:
  ZpNodeAuditor() = default;
  ZpNodeAuditor(ZpNodeAuditor const&) = delete;
  ZpNodeAuditor& operator=(ZpNodeAuditor const&) = delete;

  virtual uint32_t isPending() const = 0;
  virtual uint32_t isProtoNode() const = 0;
  virtual uint32_t isNode() const = 0;
  virtual void nodeChanged(uint32_t change, ZpNode* node) = 0;
  virtual int getNumFields() const = 0;
  virtual ZpField* getField(unsigned short index) = 0;
  virtual uint32_t findRoot(ZpNode* root);
  // `node` is being cut out of the graph: forget one reference to it.
  virtual void deleteAuditorRef(ZpNode* node) = 0;
  virtual ~ZpNodeAuditor();

  // A holder added twice is listed twice and must be removed twice.
  void addAuditor(ZpNodeAuditor* holder);
  void removeAuditor(ZpNodeAuditor* holder);
  int getNumAuditors() const;
  ZpNodeAuditor* getAuditor(int i) const;

private:
  using List = std::vector<ZpNodeAuditor*>;

  bool isAuditorList() const { return (holders_ & 1u) != 0; }
  List* getAuditorList() const { return reinterpret_cast<List*>(holders_ & ~uintptr_t{1}); }

  uintptr_t holders_ = 0;
};
