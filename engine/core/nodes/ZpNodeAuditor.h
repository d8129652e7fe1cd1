#pragma once

#include <cstdint>

class ZpField;
class ZpNode;

// A holder of node references: every node, prototype or audited field that stores a
// node registers itself in that node's holder list, so that changes can travel upward,
// reference loops can be found and a node that is cut out can be removed from
// everything that holds it.
//
// The list is one pointer-sized word: 0 (no holder), the single holder itself, or,
// with the low bit set, a heap block of holders in order of addition.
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
  // Whether any holder is listed: asked on every change a node passes on, inline.
  bool hasAuditors() const { return holders_ != 0; }
  ZpNodeAuditor* getAuditor(int i) const;
  // Puts holder in place of entry i (below getNumAuditors()); the order is kept.
  void setAuditor(int i, ZpNodeAuditor* holder);
  // Puts replacement in place of one entry of holder, keeping the order; answers whether
  // holder was listed. A list remembers where the last replacement was, so that entries
  // replaced one after the other, in the order they were added or in the reverse, are
  // each found at once.
  bool replaceAuditor(ZpNodeAuditor* holder, ZpNodeAuditor* replacement);
  // Forgets every holder entry at once.
  void clearAuditors();

private:
  struct List;

  bool isAuditorList() const { return (holders_ & 1u) != 0; }
  List* getAuditorList() const { return reinterpret_cast<List*>(holders_ & ~uintptr_t{1}); }

  uintptr_t holders_ = 0;
};
