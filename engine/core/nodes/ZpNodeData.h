#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ZpField.h"
#include "ZpFieldSlot.h"

class VbDict;
class VbName;
class VbString;
class ZpNode;
class ZpRouteList;
class ZpRouteOut;
class ZpSceneManager;
class ZpVProto;

// The field block of one node: this header followed by the field objects, one block
// of the prototype's data size. Fields sit at their class offsets once the node is
// reordered, else at their declared offsets.
class ZpNodeData {
public:
  // Where the first field may start: the header rounded up to a slot boundary.
  static constexpr uint16_t headerSize();

  // A zeroed block laid out for proto, owned by node, with every field constructed
  // from its type's shared default (node as holder). Null when proto is null.
  static ZpNodeData* create(ZpVProto* proto, ZpNode* node);
  // Tells the observers of observed fields that they go, removes every route into or
  // out of the node, ends every field (releasing what it holds, node as holder), the
  // route list, the specified-bit array and the block.
  static void destroy(ZpNodeData* data);

  ZpNode* getNode() const { return node_; }
  void setNode(ZpNode* node) { node_ = node; }
  ZpRouteList* getRouteList() const { return routeList_; }
  // Makes the route list when there is none; answers it.
  ZpRouteList* ensureRouteList();

  // Routes from field fromField of this node to field toField of to. line is the VRML
  // line (negative for run-time routes, which changes the duplicate warning); atFront
  // puts the route first in the destination's incoming chain (else second, behind the
  // route that delivered last); exempt's low bit frees the route from the
  // once-per-event-time rule. Answers 1 when added, 0 when refused (class field,
  // mismatched types, duplicate).
  uint32_t addRoute(unsigned short fromField, ZpNodeData* to, unsigned short toField, int32_t line,
                    uint32_t atFront, int32_t exempt);
  // Answers 1 when the route was found and removed. The destination keeps the value it
  // had through the route either way.
  uint32_t deleteRoute(unsigned short fromField, ZpNodeData* to, unsigned short toField);
  // Removes every route into or out of the node, then its route list.
  void removeAllRoutes();
  // Whether the route from fromField to (to, toField) exists.
  bool hasRoute(unsigned short fromField, ZpNodeData* to, unsigned short toField) const {
    return findRouteOut(fromField, to, toField) != nullptr;
  }

  int getNumFields() const { return numFields_; }
  VbName const* getName() const;

  // The field object at its current offset; null for an index out of range.
  ZpField* getField(int index) const;
  // By name, also in its "set_" and "_changed" forms; null when not found.
  ZpField* getField(VbString const& name) const;
  // 0xFFFF when not found.
  unsigned short getFieldIndex(VbString const& name, uint32_t eventInForm, uint32_t eventOutForm) const;
  // The type code of the field's declaration.
  ZpField::Type getFieldType(int index) const;
  // The type code that the field object itself reports.
  ZpField::Type getFieldType(unsigned short index) const;
  ZpField::Class getFieldClass(int index) const;
  ZpField::Class getFieldClass(unsigned short index) const { return getFieldClass(static_cast<int>(index)); }
  VbName const& getFieldName(unsigned short index) const;

  uint16_t getNumRouteSlots() const;
  // Class values once the node is reordered, declared ones before.
  int16_t getFieldOffset(int index) const;
  int16_t getRouteInSlot(int index) const;
  int16_t getRouteOutSlot(int index) const;

  // Whether field index was not given a value (in the file, or by cloning).
  uint32_t isUnspecified(int index) const;
  // Clears the bit when clear is not 0, else sets it.
  void setSpecified(unsigned short index, uint32_t clear);
  // Word w of the specified bits (field i is bit 31 - i % 32 of word i / 32); 0 for
  // a word not allocated.
  uint32_t getSpecifiedWord(int w) const;

  // Writes "Name {", the specified field and exposedField values, then "}" (or
  // "Name { }" when none was written). Nothing follows the closing brace.
  void write(FILE* file, int indent, int step) const;

  // For the layout code: the byte at offset within the block.
  void* at(size_t offset) { return reinterpret_cast<char*>(this) + offset; }
  void const* at(size_t offset) const { return reinterpret_cast<char const*>(this) + offset; }
  uint16_t getDataSize() const { return dataSize_; }

private:
  ZpNodeData() = default;
  ~ZpNodeData() = default;

  ZpVProto* proto() const;
  bool isReordered() const;
  // A route from fromField to (to, toField), looked for at both of its ends in turns.
  ZpRouteOut* findRouteOut(unsigned short fromField, ZpNodeData* to, unsigned short toField) const;
  bool validIndex(int index) const { return index >= 0 && index < numFields_; }

  ZpNode* node_ = nullptr;
  ZpRouteList* routeList_ = nullptr;
  // More than 32 fields: one bit per field in an array allocated on first use.
  uint32_t* specifiedWords_ = nullptr;
  uint32_t specifiedWord_ = 0;
  // Fixed when the block is made, so that a prototype growing later cannot make an
  // index reach past the block.
  uint16_t numFields_ = 0;
  uint16_t dataSize_ = 0;
};

constexpr uint16_t ZpNodeData::headerSize() { return static_cast<uint16_t>(ZpFieldSlot::roundUp(sizeof(ZpNodeData))); }

// Makes a placeholder node for proto with its field block and defaults (the parser
// makes one per node it reads); answers the block.
ZpNodeData* createUnbuiltNodeData(ZpVProto* proto, ZpSceneManager* sceneManager);
// The same block for an existing node, linked both ways with it.
ZpNodeData* createNodeData(ZpNode* node, ZpSceneManager* sceneManager);
// Deletes every value of dict (each a field object, such as the DEF-name holders)
// and empties it.
void deleteDictEntries(VbDict* dict);
