#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ZpField.h"

class ZpNode;
class ZpVProto;

// One node being read (or a PROTO declaration's collector). Entries of a scope's node
// stack are kept when popped and reused.
struct ZpParserNodeEntry {
  // The placeholder node, one reference held; null in the collector entry.
  ZpNode* node = nullptr;
  // Where values go; not owned.
  ZpField* field = nullptr;
  int32_t fieldIndex = -1;
  // Value tokens (or nodes) that went into the field so far.
  int32_t valueCount = 0;
  // Values of the list being read past what the list can hold: not stored, counted.
  int64_t valuesLeftOut = 0;
  // A Script node's own copy of the Script interface until the node is complete;
  // one reference held.
  ZpVProto* pendingInterface = nullptr;
  // Set on the entry a PROTO or EXTERNPROTO declaration pushes: nodes completed
  // under it with no field selected become body nodes of the prototype.
  bool collector = false;
  // Values for interface fields the copied interface carries no value object for.
  std::vector<std::pair<unsigned short, std::unique_ptr<ZpField>>> interfaceValues;
  // The node fields given a value so far: a field given again drops the value it had.
  std::vector<int32_t> givenNodeFields;

  // The value object held here for interface field index, or null.
  ZpField* interfaceValue(unsigned short index) const;
  // Adds the nodes held in the Script interface's values (the copy's own and those
  // kept here) to nodes.
  void collectInterfaceNodes(std::vector<ZpNode*>& nodes) const;
  // The selected field was given a value: the node's data marks it so. Values going
  // to a Script's interface or to a prototype take no mark.
  void markSpecified() const;
  // Drops the references and values; the entry is then cleared.
  void release();
};
