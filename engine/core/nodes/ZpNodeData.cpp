/*
 * Builds, reads and tears down the single heap block that holds a node's fields, with a header in
 * front and the field objects behind it. Lookups go from the block to its node and on to the
 * prototype, whose descriptors give two sets of offsets and route slots: declared order, or class
 * order once the node is reordered. Where the node, prototype or index is missing, they answer
 * null, -1 or a similar "none" value. A bit per field records whether it was specified, and write
 * puts out only those.
 */
#include "ZpNodeData.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "VbDict.h"
#include "VbName.h"
#include "VbString.h"
#include "ZpCallDeadline.h"
#include "ZpFieldText.h"
#include "ZpNode.h"
#include "ZpNodeHeap.h"
#include "ZpRouteList.h"
#include "ZpSceneEvents.h"
#include "ZpUnbuiltNode.h"
#include "ZpVProto.h"

namespace {

static_assert(ZpFieldSlot::alignment <= ZpNodeHeap::alignment, "field blocks come from the node heap");

// Field i's bit: most significant first within each word.
constexpr uint32_t bitOf(int index) { return 1u << (31 - index % 32); }

}  // namespace

ZpNodeData* ZpNodeData::create(ZpVProto* proto, ZpNode* node) {
  if (proto == nullptr) return nullptr;
  size_t const size = proto->getDataSize();
  void* const block = ZpNodeHeap::allocate(size);
  std::memset(block, 0, size);
  auto* data = ::new (block) ZpNodeData;
  data->node_ = node;
  data->numFields_ = static_cast<uint16_t>(proto->getNumFields());
  // Kept in the header because destroy must hand the same size back to the heap.
  data->dataSize_ = static_cast<uint16_t>(size);
  bool const reordered = node != nullptr && node->isReordered();
  for (int i = 0; i < data->numFields_; ++i) {
    ZpFieldDescriptor const* d = proto->getFieldDescriptor(i);
    // Must be the choice getFieldOffset makes later, or lookups would land on the wrong bytes.
    // Without a node the declared offsets apply.
    int16_t const offset = reordered ? d->classOffset : d->declaredOffset;
    proto->constructDefaultAt(data->at(static_cast<size_t>(offset)), static_cast<unsigned short>(i), node);
  }
  return data;
}

// The order matters: observers are told and routes removed while the fields still exist, and the
// header goes last because getField reads node_ from it. The node and its prototype must therefore
// still be alive here, or the fields cannot be found.
void ZpNodeData::destroy(ZpNodeData* data) {
  if (data == nullptr) return;
  if (ZpRouteList* const list = data->routeList_) {
    ZpSceneEvents* const scene = data->node_ != nullptr ? ZpSceneEvents::of(data->node_->getSceneMgr()) : nullptr;
    for (int i = 0; scene != nullptr && i < list->getNumFields(); ++i) {
      if (list->isObserved(i)) scene->notifyObservers(data->getField(i));
    }
    data->removeAllRoutes();
  }
  for (int i = 0; i < data->numFields_; ++i) ZpField::destroyAt(data->getField(i), data->node_);
  delete[] data->specifiedWords_;
  // Read before the destructor ends the header's life.
  size_t const size = data->dataSize_;
  data->~ZpNodeData();
  ZpNodeHeap::release(data, size);
}

ZpVProto* ZpNodeData::proto() const { return node_ != nullptr ? node_->getProto() : nullptr; }

bool ZpNodeData::isReordered() const { return node_ != nullptr && node_->isReordered(); }

VbName const* ZpNodeData::getName() const {
  ZpVProto* const p = proto();
  return p != nullptr ? &p->getName() : nullptr;
}

ZpField* ZpNodeData::getField(int index) const {
  int16_t const offset = getFieldOffset(index);
  // No field can begin inside the header, so this turns away the -1 of an unknown index along with
  // any offset that is too small.
  if (offset < static_cast<int16_t>(headerSize())) return nullptr;
  return static_cast<ZpField*>(const_cast<ZpNodeData*>(this)->at(static_cast<size_t>(offset)));
}

ZpField* ZpNodeData::getField(VbString const& name) const {
  ZpVProto* const p = proto();
  if (p == nullptr) return nullptr;
  unsigned short const index = p->getFieldIndex(name, 0, 0, 0);
  return index == ZpVProto::notFound ? nullptr : getField(static_cast<int>(index));
}

unsigned short ZpNodeData::getFieldIndex(VbString const& name, uint32_t eventInForm, uint32_t eventOutForm) const {
  ZpVProto* const p = proto();
  if (p == nullptr) return ZpVProto::notFound;
  unsigned short const index = p->getFieldIndex(name, 0, eventInForm, eventOutForm);
  // An index beyond the fields this block was built with has no storage here and counts as not
  // found.
  return index < numFields_ ? index : ZpVProto::notFound;
}

ZpField::Type ZpNodeData::getFieldType(int index) const {
  ZpVProto* const p = proto();
  ZpFieldDescriptor const* d = p != nullptr && validIndex(index) ? p->getFieldDescriptor(index) : nullptr;
  return d != nullptr ? d->getType() : static_cast<ZpField::Type>(-1);
}

// Asks the field object itself, whereas the int overload reads the prototype's descriptor.
ZpField::Type ZpNodeData::getFieldType(unsigned short index) const {
  ZpField const* field = getField(static_cast<int>(index));
  return field != nullptr ? field->getType() : static_cast<ZpField::Type>(-1);
}

ZpField::Class ZpNodeData::getFieldClass(int index) const {
  ZpVProto* const p = proto();
  ZpFieldDescriptor const* d = p != nullptr && validIndex(index) ? p->getFieldDescriptor(index) : nullptr;
  return d != nullptr ? d->getClass() : static_cast<ZpField::Class>(-1);
}

VbName const& ZpNodeData::getFieldName(unsigned short index) const {
  // The answer is a reference, so the empty name must outlive the call.
  static VbName const none;
  ZpVProto* const p = proto();
  ZpFieldDescriptor const* d = p != nullptr && validIndex(index) ? p->getFieldDescriptor(index) : nullptr;
  return d != nullptr ? d->name : none;
}

uint16_t ZpNodeData::getNumRouteSlots() const {
  ZpVProto* const p = proto();
  return p != nullptr ? p->getNumRouteSlots() : 0;
}

int16_t ZpNodeData::getFieldOffset(int index) const {
  ZpVProto* const p = proto();
  ZpFieldDescriptor const* d = p != nullptr && validIndex(index) ? p->getFieldDescriptor(index) : nullptr;
  if (d == nullptr) return -1;
  return isReordered() ? d->classOffset : d->declaredOffset;
}

int16_t ZpNodeData::getRouteInSlot(int index) const {
  ZpVProto* const p = proto();
  ZpFieldDescriptor const* d = p != nullptr && validIndex(index) ? p->getFieldDescriptor(index) : nullptr;
  if (d == nullptr) return -1;
  return isReordered() ? d->classRouteIn : d->declaredRouteIn;
}

int16_t ZpNodeData::getRouteOutSlot(int index) const {
  ZpVProto* const p = proto();
  ZpFieldDescriptor const* d = p != nullptr && validIndex(index) ? p->getFieldDescriptor(index) : nullptr;
  if (d == nullptr) return -1;
  return isReordered() ? d->classRouteOut : d->declaredRouteOut;
}

// Up to 32 fields fit the word in the header; more use an array made when a field is first
// specified, so no array means nothing specified. Of 40 fields, field 35 is in word 1 at bit 31 -
// 3 = 28. An invalid index counts as unspecified.
uint32_t ZpNodeData::isUnspecified(int index) const {
  if (!validIndex(index)) return 1;
  if (numFields_ <= 32) return (specifiedWord_ & bitOf(index)) == 0 ? 1 : 0;
  if (specifiedWords_ == nullptr) return 1;
  return (specifiedWords_[index / 32] & bitOf(index)) == 0 ? 1 : 0;
}

uint32_t ZpNodeData::getSpecifiedWord(int w) const {
  if (numFields_ <= 32) return w == 0 ? specifiedWord_ : 0;
  // The highest word allowed matches the array's size of numFields_ / 32 + 1: 64 fields have words
  // 0 to 2.
  if (specifiedWords_ == nullptr || w < 0 || w > numFields_ / 32) return 0;
  return specifiedWords_[w];
}

void ZpNodeData::setSpecified(unsigned short index, uint32_t clear) {
  if (!validIndex(index)) return;
  uint32_t* word = &specifiedWord_;
  if (numFields_ > 32) {
    if (specifiedWords_ == nullptr) {
      // Without an array every bit already reads as clear, so there is nothing to allocate.
      if (clear != 0) return;
      // The trailing parentheses zero the words, so the other fields start as unspecified.
      specifiedWords_ = new uint32_t[numFields_ / 32 + 1]();
    }
    word = &specifiedWords_[index / 32];
  }
  if (clear != 0) *word &= ~bitOf(index);
  else *word |= bitOf(index);
}

void ZpNodeData::write(FILE* file, int indent, int step) const {
  // A graph sharing nodes many times over is written once per reference: a failed
  // write, or the end of the calling script's budget, ends the text.
  if (std::ferror(file) || ZpCallDeadline::passed()) return;
  VbName const* name = getName();
  std::fprintf(file, "%s {", name != nullptr ? name->getString() : "");
  bool wrote = false;
  for (int i = 0; i < numFields_; ++i) {
    ZpField::Class const cls = getFieldClass(i);
    // Events carry no value to write, so only fields and exposed fields pass.
    if (isUnspecified(i) || (cls != ZpField::Field && cls != ZpField::ExposedField)) continue;
    ZpField const* field = getField(i);
    if (field == nullptr) continue;
    // The line break waits for the first field written, so a node with none stays on one line, as
    // in "Box { }".
    if (!wrote) std::fputc('\n', file);
    wrote = true;
    field->write(file, indent + 1, step, getFieldName(static_cast<unsigned short>(i)));
  }
  if (wrote) {
    ZpFieldText::writeBlanks(file, indent * step);
    std::fputc('}', file);
  } else {
    std::fputs(" }", file);
  }
}

// The node is made first because create asks it for the field order and hands it to each default
// value; the finished block is then attached to it.
ZpNodeData* createUnbuiltNodeData(ZpVProto* proto, ZpSceneManager* sceneManager) {
  if (proto == nullptr) return nullptr;
  ZpUnbuiltNode* node = createZpUnbuiltNode(proto, sceneManager);
  ZpNodeData* data = ZpNodeData::create(proto, node);
  node->setNodeData(data);
  return data;
}

ZpNodeData* createNodeData(ZpNode* node, ZpSceneManager*) {
  if (node == nullptr || node->getProto() == nullptr) return nullptr;
  // A node keeps the block it has: replacing it would lose its values and routes.
  if (node->getNodeData() != nullptr) return node->getNodeData();
  ZpNodeData* data = ZpNodeData::create(node->getProto(), node);
  node->setNodeData(data);
  return data;
}

void deleteDictEntries(VbDict* dict) {
  if (dict == nullptr) return;
  // The values must be fields allocated with new that nothing else deletes. Clearing afterwards
  // leaves no entry pointing at a deleted field.
  dict->applyToAll([](uintptr_t, void* value, void*) { delete static_cast<ZpField*>(value); }, nullptr);
  dict->clear();
}
