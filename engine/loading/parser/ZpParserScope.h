#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "VbDict.h"
#include "ZpParserNodeEntry.h"

class VbNameEntry;
class ZpNode;
class ZpVProto;

// One open file or PROTO/EXTERNPROTO declaration of a parse: its DEF names, the
// PROTOs declared in it and the stack of nodes being read.
class ZpParserScope {
public:
  ZpParserScope();
  ~ZpParserScope();
  ZpParserScope(ZpParserScope const&) = delete;
  ZpParserScope& operator=(ZpParserScope const&) = delete;

  // Interned name -> DEF holder (an AuditedSFNode holding the node).
  VbDict& getDefDict() { return defs_; }
  // Interned name -> ZpVProto, one reference each.
  VbDict& getProtoDict() { return protos_; }

  // Binds name to node; an earlier binding is dropped with its holder. defaultField
  // is the interface field whose default value the node is in (getDefault), or -1.
  void bindDef(VbNameEntry const* name, ZpNode* node, int32_t defaultField = -1);
  // The interface field in whose default value name was bound, or -1.
  int32_t getDefaultOfDef(VbNameEntry const* name) const;
  // The node bound to name here (not in outer scopes), or null.
  ZpNode* findDef(VbNameEntry const* name) const;
  bool hasProto(VbNameEntry const* name) const;

  // Node stack. top() is null when the stack is empty.
  ZpParserNodeEntry* top() { return depth_ > 0 ? &entries_[depth_ - 1] : nullptr; }
  bool isEmpty() const { return depth_ == 0; }
  int32_t getDepth() const { return depth_; }
  // Entry i of the stack, from the bottom; i below getDepth().
  ZpParserNodeEntry const& entry(int32_t i) const { return entries_[static_cast<size_t>(i)]; }
  // A cleared entry on top.
  ZpParserNodeEntry& push();
  // Releases the top entry.
  void pop();

  // The interface field whose default value is being read, or -1 (in the body, or
  // in no declaration).
  int32_t getDefault() const;

  bool isInBody() const { return inBody_; }
  void setInBody(bool on) { inBody_ = on; }
  // The PROTO or EXTERNPROTO this scope declares; null for the file scope. Not
  // referenced here: the enclosing scope's PROTO dictionary holds it.
  ZpVProto* getProto() const { return proto_; }
  void setProto(ZpVProto* proto) { proto_ = proto; }

  // Set when the DEF dictionary was handed over (to the scene manager): the holders
  // then belong to the new owner.
  bool isHandedOver() const { return handedOver_; }
  void setHandedOver(bool on) { handedOver_ = on; }

  // Keeps node (one reference) until the scope ends: a node value that a field given
  // again replaced. A USE later in the scope may still take it.
  void keepReplaced(ZpNode* node);
  std::vector<ZpNode*> const& getReplaced() const { return replaced_; }

  // Ends the scope for reuse: forgets its proto, releases its PROTOs, its DEF
  // holders (unless handed over), its replaced values and its node entries.
  void release();

private:
  VbDict defs_;
  VbDict protos_;
  // DEF names bound in a default value of the interface -> that field.
  std::unordered_map<VbNameEntry const*, int32_t> defaultDefs_;
  std::vector<ZpParserNodeEntry> entries_;
  std::vector<ZpNode*> replaced_;
  int32_t depth_ = 0;
  bool inBody_ = false;
  ZpVProto* proto_ = nullptr;
  bool handedOver_ = false;
};
