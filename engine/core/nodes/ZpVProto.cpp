/*
 * Holds the interface of a node type and makes nodes from it. Fields are added first, each taking
 * the next offset in the node's block and, for events, two route slots. A node class then binds
 * its own layout, which must agree with the interface in field names, types and classes. Blocks
 * filled in declaration order are later completed with defaults and, where the offsets or route
 * slots differ, moved to the class's places. Making a node goes through the body for a PROTO and
 * through the native procedure, under the mutex, for an extern type.
 */
#include "ZpVProto.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "MFNode.h"
#include "MFString.h"
#include "SFNode.h"
#include "VbDict.h"
#include "VbString.h"
#include "ZpLog.h"
#include "ZpLoopFinder.h"
#include "ZpNativeProc.h"
#include "ZpExternProtoStream.h"
#include "ZpNode.h"
#include "ZpNodeChildren.h"
#include "ZpNodeData.h"
#include "ZpNodeLayout.h"
#include "ZpProtoBody.h"
#include "ZpProtoNode.h"
#include "ZpRouteList.h"
#include "ZpValueText.h"

namespace {

constexpr uint32_t duplicateFieldWarning = 0x80000567u;
constexpr uint32_t fieldRefusedError = 0xc0000720u;
constexpr uint32_t layoutRefusedError = 0xc0000721u;

// Field offsets are signed 16-bit: the block may not grow past this.
constexpr size_t maxDataSize = ZpVProto::maxFieldBytes;
// Slot numbers are stored as signed 16-bit values too. With two slots per event, 16383 event
// fields take 32766 slots, and one more would need 32768 and is refused.
constexpr size_t maxRouteSlots = 0x7fff;
constexpr size_t stackBlockSize = 256;

char const* className(ZpField::Class cls) {
  switch (cls) {
    case ZpField::Field: return "field";
    case ZpField::EventIn: return "eventIn";
    case ZpField::EventOut: return "eventOut";
    case ZpField::ExposedField: return "exposedField";
  }
  return "unknown";
}

// A range test, which relies on Field being the lowest and ExposedField the highest of the class
// values.
bool validClass(ZpField::Class cls) { return cls >= ZpField::Field && cls <= ZpField::ExposedField; }

// The view does not own the characters, so the name must outlive it.
std::string_view viewOf(VbName const& name) {
  return std::string_view(name.getString(), static_cast<size_t>(name.getLength()));
}

}  // namespace

// The data size starts at the header size, so the first field lands right behind the header. Only
// an extern type gets a URL list.
ZpVProto::ZpVProto(VbName const& name, uint32_t isExternProto)
    : name_(name), dataSize_(ZpNodeData::headerSize()) {
  if (isExternProto != 0) {
    flags_ |= ExternProto;
    urls_ = std::make_unique<MFString>();
  }
}

// Copies the interface and the state of its layout and shares the body by reference. The IS
// mappings, the native procedure and the pending stream are not taken over, and of the flags only
// the three named here are.
ZpVProto::ZpVProto(ZpVProto const& other)
    : ZpRefCount(),
      ZpNodeAuditor(),
      ZpExternProtoClient(),
      name_(other.name_),
      fields_(other.fields_),
      dataSize_(other.dataSize_),
      routeSlots_(other.routeSlots_),
      flags_(other.flags_ & (ExternProto | SkipClassDeclarations | NeedsReorder)),
      layout_(other.layout_),
      boundLayout_(other.boundLayout_),
      classFieldIndex_(other.classFieldIndex_),
      boundFields_(other.boundFields_),
      baseURLIndex_(other.isExternProto() ? -1 : other.baseURLIndex_) {
  // The descriptors were copied along with the other prototype's default pointers. Both
  // destructors would delete the same objects if they were kept.
  for (ZpFieldDescriptor& d : fields_) d.defaultValue = nullptr;
  if (other.urls_) {
    urls_ = std::make_unique<MFString>();
    urls_->copyValue(other.urls_.get(), nullptr);
  }
  body_ = other.body_;
  if (body_ != nullptr) body_->ref();
}

ZpVProto::~ZpVProto() {
  // The stream goes first: it leaves its download, whose callbacks reach this prototype.
  pendingStream_.reset();
  // Defaults are only ever copied, never built: a loop among their nodes is cut here,
  // as no loop timer learns of it.
  std::vector<ZpNode*> roots;
  // The roots must be gathered while the default fields still exist, since the nodes are reached
  // through them.
  forEachChildNode(this, [&roots](ZpNode* node) { roots.push_back(node); });
  ZpLoopFinder::cut(roots);
  for (ZpFieldDescriptor& d : fields_) {
    if (d.defaultValue == nullptr) continue;
    d.defaultValue->destroy(this);
    delete d.defaultValue;
    d.defaultValue = nullptr;
  }
  // Each mapping took a reference of its own in addIS, so a node named by three mappings is
  // released three times.
  for (ZpISMapping const& m : isMappings_)
    if (m.bodyNode != nullptr) m.bodyNode->unref();
  if (body_ != nullptr) body_->unref();
}

// Releasing one prototype can release others from within its destructor. The outermost call on a
// thread sets up a list; nested calls only add to it, and the loop works it off. A chain of
// prototypes holding each other is thus freed one after another instead of by ever deeper
// recursion. A listed prototype is still alive, because its reference is dropped only when its
// turn comes.
void ZpVProto::unref() {
  thread_local std::vector<ZpVProto*>* t_released = nullptr;
  if (t_released != nullptr) {
    t_released->push_back(this);
    return;
  }
  std::vector<ZpVProto*> released;
  t_released = &released;
  // This object may be gone after this call, so the rest of the method uses only locals and the
  // thread's pointer.
  ZpRefCount::unref();
  while (!released.empty()) {
    ZpVProto* const next = released.back();
    released.pop_back();
    next->ZpRefCount::unref();
  }
  // The list is a local of this call; a pointer left set would make the next release write to a
  // dead vector.
  t_released = nullptr;
}

bool ZpVProto::hasRoomFor(ZpField::Type type, ZpField::Class cls) const {
  bool const event = cls != ZpField::Field;
  return dataSize_ + ZpFieldSlot::sizeOf(type) <= maxDataSize && (!event || routeSlots_ + 2u <= maxRouteSlots);
}

ZpVProto* ZpVProto::copy() const { return new ZpVProto(*this); }

void ZpVProto::setSkipClassDeclarations(bool on) {
  if (on) flags_ |= SkipClassDeclarations;
  else flags_ &= ~SkipClassDeclarations;
}

// Answers the index of the new field, or -1 when it is refused. The checks come before any change
// to the members, so a refused field leaves the interface as it was.
short ZpVProto::addField(VbString const& name, ZpField::Type type, ZpField::Class cls) {
  if (layout_ == LayoutState::Bound) {
    // Nodes laid out by the bound class would not have the new field in their blocks.
    ZpLog::postError(fieldRefusedError, "%s: field '%s' refused: the type already has nodes", name_.getString(),
                     name.getString());
    return -1;
  }
  if (getFieldIndex(name, 1, 0, 0) != notFound) {
    ZpLog::postWarn(duplicateFieldWarning,
                    "duplicate field '%s' ignored. Duplicate fields are not allowed and may cause unpredictable results",
                    name.getString());
    return -1;
  }
  if (!validClass(cls)) {
    ZpLog::postError(fieldRefusedError, "%s: field '%s' refused: bad field class %d", name_.getString(),
                     name.getString(), static_cast<int>(cls));
    return -1;
  }
  // The default is made before the room check because its size gives the slot size. Until the
  // descriptor is stored nothing else owns it, so a refusal below has to delete it.
  ZpField* defaultValue = ZpField::create(type);
  if (defaultValue == nullptr) {
    ZpLog::postError(fieldRefusedError, "%s: field '%s' refused: no field class for type %d", name_.getString(),
                     name.getString(), static_cast<int>(type));
    return -1;
  }
  size_t const slot = ZpFieldSlot::roundUp(defaultValue->size());
  bool const event = cls != ZpField::Field;
  if (!hasRoomFor(type, cls)) {
    ZpLog::postError(fieldRefusedError,
                     "%s: field '%s' refused: too many fields; the values of one node's fields may take at most %zu "
                     "bytes",
                     name_.getString(), name.getString(), maxDataSize);
    delete defaultValue;
    return -1;
  }

  ZpFieldDescriptor d;
  d.name = VbName(name.getString(), name.getLength());
  d.typeAndClass = ZpField::makeDescriptor(type, cls);
  // The field starts where the block ends so far. With a data size of 64 and a slot of 32 bytes it
  // gets offset 64, and the next field gets 96.
  d.declaredOffset = static_cast<int16_t>(dataSize_);
  if (event) {
    d.declaredRouteIn = static_cast<int16_t>(routeSlots_);
    d.declaredRouteOut = static_cast<int16_t>(routeSlots_ + 1);
    routeSlots_ = static_cast<uint16_t>(routeSlots_ + 2);
  }
  d.defaultValue = defaultValue;
  fields_.push_back(d);
  dataSize_ = static_cast<uint16_t>(dataSize_ + slot);
  // A refused layout is checked again against the grown interface.
  layout_ = LayoutState::None;
  boundFields_ = 0;
  boundLayout_ = nullptr;
  return static_cast<short>(fields_.size() - 1);
}

// The decorated form is tried first when asked for: with eventInForm, "translation" looks for
// "set_translation" and then for the plain name. Unless exact is set, the decoration is then
// stripped from the wanted name, so "set_translation" and "translation_changed" both find
// "translation". The order matters where an interface declares both forms. Answers notFound when
// nothing matches.
unsigned short ZpVProto::getFieldIndex(VbString const& name, uint32_t exact, uint32_t eventInForm,
                                       uint32_t eventOutForm) const {
  std::string_view const want(name.getString(), static_cast<size_t>(name.getLength()));
  auto find = [this](std::string_view a, std::string_view b = {}) -> unsigned short {
    for (size_t i = 0; i < fields_.size(); ++i) {
      std::string_view const have = viewOf(fields_[i].name);
      // The name is compared in two parts, so no joined string has to be built. The size test
      // comes first and keeps substr in range, as it throws when started past the end.
      if (have.size() == a.size() + b.size() && have.substr(0, a.size()) == a && have.substr(a.size()) == b)
        return static_cast<unsigned short>(i);
    }
    return notFound;
  };
  constexpr std::string_view setPrefix = "set_";
  constexpr std::string_view changedSuffix = "_changed";

  unsigned short index = notFound;
  if (eventInForm != 0) index = find(setPrefix, want);
  else if (eventOutForm != 0) index = find(want, changedSuffix);
  if (index != notFound) return index;
  index = find(want);
  if (index != notFound || exact != 0) return index;
  if (want.starts_with(setPrefix)) {
    index = find(want.substr(setPrefix.size()));
    if (index != notFound) return index;
  }
  if (want.ends_with(changedSuffix)) index = find(want.substr(0, want.size() - changedSuffix.size()));
  return index;
}

// Null is an ordinary answer here: for an index out of range, and for a copied prototype whose
// defaults have not been made yet.
ZpField* ZpVProto::getField(unsigned short index) {
  return index < fields_.size() ? fields_[index].defaultValue : nullptr;
}

ZpField const* ZpVProto::defaultOf(size_t index) const {
  ZpField const* value = fields_[index].defaultValue;
  // A copy's descriptors carry no defaults: the type's own stands in.
  return value != nullptr ? value : getFieldPrototype(fields_[index].getType());
}

// The bound layout's address is kept, so the same class asking again gets the refusal at once,
// without a second round of checks and messages.
void ZpVProto::refuseLayout() {
  layout_ = LayoutState::Refused;
  boundFields_ = 0;
  flags_ &= ~NeedsReorder;
}

// Records where the class keeps one field and answers that field's default, which bindClassLayout
// then fills. On a mismatch the whole layout is refused, not just the field.
ZpField* ZpVProto::setReorderInfo(char const* name, ZpField::Type type, ZpField::Class cls,
                                  unsigned short classOffset, unsigned short routeIn, unsigned short routeOut) {
  char const* const protoName = name_.getString();
  // Exact names: the class names its fields as the interface must.
  unsigned short const index = getFieldIndex(VbString(name), 1, 0, 0);
  if (index == notFound) {
    ZpLog::postError(layoutRefusedError, "%s: field '%s' of the node class is not in the interface; nodes of this type are not built",
                     protoName, name);
    refuseLayout();
    return nullptr;
  }
  ZpFieldDescriptor& d = fields_[index];
  if (d.getType() != type || d.getClass() != cls) {
    ZpLog::postError(layoutRefusedError,
                     "%s: field '%s' is declared %s %s but the node class has %s %s; nodes of this type are not built",
                     protoName, name, className(d.getClass()), ZpField::getTypeString(d.getType()), className(cls),
                     ZpField::getTypeString(type));
    refuseLayout();
    return nullptr;
  }
  size_t const slot = ZpFieldSlot::sizeOf(type);
  bool const event = cls != ZpField::Field;
  // The place must lie behind the header, on a slot boundary, and end within the block whose size
  // the declared fields gave.
  bool const offsetFits = classOffset >= ZpNodeData::headerSize() && classOffset % ZpFieldSlot::alignment == 0 &&
                          classOffset + slot <= dataSize_;
  // A route number of -1 in the class's table arrives as 65535, past the largest slot count, so an
  // event without slots is refused. For a plain field the numbers are ignored and stored as -1.
  bool const slotsFit = !event || (routeIn < routeSlots_ && routeOut < routeSlots_ && routeIn != routeOut);
  if (!offsetFits || !slotsFit) {
    ZpLog::postError(layoutRefusedError, "%s: field '%s' does not fit the node's field block; nodes of this type are not built",
                     protoName, name);
    refuseLayout();
    return nullptr;
  }
  d.classOffset = static_cast<int16_t>(classOffset);
  d.classRouteIn = event ? static_cast<int16_t>(routeIn) : int16_t{-1};
  d.classRouteOut = event ? static_cast<int16_t>(routeOut) : int16_t{-1};
  // One differing offset or slot is enough to set the flag. When the class keeps the declared
  // order throughout, it stays clear and reorder leaves the blocks where they are.
  if (d.classOffset != d.declaredOffset || d.classRouteIn != d.declaredRouteIn || d.classRouteOut != d.declaredRouteOut)
    flags_ |= NeedsReorder;
  if (d.defaultValue == nullptr) d.defaultValue = ZpField::create(type);
  return d.defaultValue;
}

// Checks each field of the class against the interface, then the interface against the class, and
// answers true only when both agree. The address of the layout table stands for the class: a table
// at the same address counts as already checked, so it must stay in place and unchanged.
bool ZpVProto::bindClassLayout(std::span<ZpClassField const> layout) {
  // Later constructions of the same class find the same answer.
  if (layout_ != LayoutState::None && boundLayout_ == layout.data()) return layout_ == LayoutState::Bound;
  if (layout_ == LayoutState::Bound) {
    // Nodes of the first class already use its offsets.
    ZpLog::postError(layoutRefusedError, "%s: already laid out by another node class; nodes of this type are not built",
                     name_.getString());
    return false;
  }

  // Places left from a refused attempt must go. The coverage check takes an unbound offset to mean
  // that the class lacks the field, and an old offset would hide that.
  for (ZpFieldDescriptor& d : fields_) {
    d.classOffset = ZpFieldDescriptor::unbound;
    d.classRouteIn = ZpFieldDescriptor::unbound;
    d.classRouteOut = ZpFieldDescriptor::unbound;
  }
  flags_ &= ~NeedsReorder;
  layout_ = LayoutState::None;
  boundFields_ = 0;
  boundLayout_ = layout.data();
  classFieldIndex_.assign(layout.size(), notFound);

  for (size_t k = 0; k < layout.size(); ++k) {
    ZpClassField const& f = layout[k];
    ZpField* defaultValue = setReorderInfo(f.name, f.type, f.cls, f.offset, static_cast<unsigned short>(f.routeIn),
                                           static_cast<unsigned short>(f.routeOut));
    if (defaultValue == nullptr) return false;
    // The class's default text is written into the descriptor's own default, which unspecified
    // fields of later nodes are cloned from.
    if (!ZpValueText::assign(*defaultValue, f.defaultValue)) {
      ZpLog::postError(layoutRefusedError, "%s: bad default for field '%s'; nodes of this type are not built",
                       name_.getString(), f.name);
      refuseLayout();
      return false;
    }
    // Entry k leads from the class's field k to its index in the interface, as the two may list
    // their fields in different orders.
    classFieldIndex_[k] = getFieldIndex(VbString(f.name), 1, 0, 0);
  }
  if (!checkLayoutCoverage()) {
    refuseLayout();
    return false;
  }
  layout_ = LayoutState::Bound;
  boundFields_ = classFieldIndex_.size();
  return true;
}

// The other half of the comparison: setReorderInfo has shown that each class field is in the
// interface, and this shows that no interface field was left out and that no two share bytes or
// route slots.
bool ZpVProto::checkLayoutCoverage() {
  struct Span {
    size_t begin;
    size_t end;
  };
  std::vector<Span> spans;
  // One mark per slot. The slots can index it directly, since setReorderInfo accepted only numbers
  // below routeSlots_.
  std::vector<bool> routeUsed(routeSlots_, false);
  for (ZpFieldDescriptor const& d : fields_) {
    if (d.classOffset == ZpFieldDescriptor::unbound) {
      ZpLog::postError(layoutRefusedError, "%s: interface field '%s' is not a field of the node class; nodes of this type are not built",
                       name_.getString(), d.name.getString());
      return false;
    }
    spans.push_back({static_cast<size_t>(d.classOffset), d.classOffset + ZpFieldSlot::sizeOf(d.getType())});
    for (int16_t slot : {d.classRouteIn, d.classRouteOut}) {
      if (slot < 0) continue;
      if (routeUsed[static_cast<size_t>(slot)]) {
        ZpLog::postError(layoutRefusedError, "%s: route slot %d of field '%s' is taken twice; nodes of this type are not built",
                         name_.getString(), slot, d.name.getString());
        return false;
      }
      routeUsed[static_cast<size_t>(slot)] = true;
    }
  }
  // Once sorted by start, any overlap shows up between two neighbours. Spans 64 to 96 and 80 to
  // 112 are caught because 80 is less than 96.
  std::sort(spans.begin(), spans.end(), [](Span const& a, Span const& b) { return a.begin < b.begin; });
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].begin < spans[i - 1].end) {
      ZpLog::postError(layoutRefusedError, "%s: fields of the node class overlap; nodes of this type are not built",
                       name_.getString());
      return false;
    }
  }
  return true;
}

// The value comes from the shared prototype of the field's type, not from this field's own
// default. The own default arrives later, when reorder finds the field still unspecified.
ZpField* ZpVProto::constructDefaultAt(void* place, unsigned short index, ZpNode* node) const {
  if (place == nullptr || index >= fields_.size()) return nullptr;
  ZpField const* shared = getFieldPrototype(fields_[index].getType());
  return shared != nullptr ? shared->copyConstructAt(place, node) : nullptr;
}

void ZpVProto::reorder(ZpNodeData* data, ZpSceneManager* sceneManager, uint32_t doReorder) {
  if (data == nullptr || data->getNode() == nullptr) return;
  if (data->getDataSize() != dataSize_ || static_cast<size_t>(data->getNumFields()) != fields_.size()) {
    // Only a block laid out for this prototype can be completed by it.
    ZpLog::postError(layoutRefusedError, "%s: node data of another layout left as it is", name_.getString());
    return;
  }
  ZpNode* const node = data->getNode();
  // The move may happen only once per node: it reads the fields at their declared offsets, and in
  // a block already moved those hold other fields.
  bool const move = doReorder != 0 && (flags_ & NeedsReorder) != 0 && !node->isReordered();
  if (move && layout_ != LayoutState::Bound) {
    ZpLog::postError(layoutRefusedError, "%s: no accepted class layout; fields left in declaration order",
                     name_.getString());
    fillDefaults(data, sceneManager);
    return;
  }
  if (!move) {
    fillDefaults(data, sceneManager);
    return;
  }
  moveToClassLayout(data, sceneManager);
  // Routes made on the placeholder follow their fields to the class's slots.
  if (ZpRouteList* const routes = data->getRouteList()) routes->remap(data);
  node->setReordered(1);
}

// Fields the node was given values for are left alone. One clones dictionary serves the whole
// block and is freed after the last field; deleting it is harmless when it is still null.
void ZpVProto::fillDefaults(ZpNodeData* data, ZpSceneManager* sceneManager) {
  ZpNode* const node = data->getNode();
  VbDict* clones = nullptr;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!data->isUnspecified(static_cast<int>(i))) continue;
    if (ZpField* field = data->getField(static_cast<int>(i)))
      field->cloneValue(defaultOf(i), node, clones, sceneManager);
  }
  delete clones;
}

// Moves the fields in two passes, first into a temporary block and then back. If A is declared at
// 64 and B at 96 but the class swaps them, moving A straight to 96 would overwrite B before it was
// read.
void ZpVProto::moveToClassLayout(ZpNodeData* data, ZpSceneManager* sceneManager) {
  ZpNode* const node = data->getNode();
  size_t const size = dataSize_;
  // The block is moved through a second one, since old and new places overlap.
  alignas(std::max_align_t) unsigned char local[stackBlockSize];
  unsigned char* temp = local;
  // Blocks of up to 256 bytes use the buffer on the stack. A larger one is allocated with the slot
  // alignment, and the matching delete at the end has to name that alignment too.
  if (size > stackBlockSize) temp = static_cast<unsigned char*>(::operator new(size, std::align_val_t{ZpFieldSlot::alignment}));

  VbDict* clones = nullptr;
  for (size_t i = 0; i < fields_.size(); ++i) {
    ZpFieldDescriptor const& d = fields_[i];
    ZpField const* shared = getFieldPrototype(d.getType());
    // The temporary block is raw memory, so a field must be constructed there before a value can
    // be assigned. It uses the class offsets already, leaving its header bytes unused, so the
    // second pass finds each field at the offset it will keep.
    ZpField* moved = shared->copyConstructAt(temp + d.classOffset, node);
    auto* old = static_cast<ZpField*>(data->at(static_cast<size_t>(d.declaredOffset)));
    if (data->isUnspecified(static_cast<int>(i))) moved->cloneValue(defaultOf(i), node, clones, sceneManager);
    else moved->copyValue(old, node);
    // The old place gives up its storage and node references: each node stays held once.
    ZpField::destroyAt(old, node);
  }
  // Starts only when every old field has been destroyed: from here on the field area of the node's
  // block holds no live objects, and new ones can be constructed anywhere in it.
  for (size_t i = 0; i < fields_.size(); ++i) {
    ZpFieldDescriptor const& d = fields_[i];
    auto* moved = reinterpret_cast<ZpField*>(temp + d.classOffset);
    ZpField* placed = getFieldPrototype(d.getType())->copyConstructAt(data->at(static_cast<size_t>(d.classOffset)), node);
    placed->copyValue(moved, node);
    ZpField::destroyAt(moved, node);
  }
  delete clones;
  if (temp != local) ::operator delete(temp, std::align_val_t{ZpFieldSlot::alignment});
}

// Makes a node of this type around data, or, without data, a complete built-in node for an extern
// type. Null means that no node could be made; a placeholder being built then stays in the graph.
ZpNode* ZpVProto::instantiate(ZpNodeData* data, ZpSceneManager* sceneManager, ZpFetchVrml* load) {
  if (data == nullptr) {
    if (!isExternProto()) return nullptr;
    // Built-in nodes made by type name: a placeholder built and initialised at once.
    ZpNodeData* const fresh = createUnbuiltNodeData(this, sceneManager);
    if (fresh == nullptr) return nullptr;
    // Building the placeholder comes back to this method with the placeholder's own data, and so
    // takes the path below. The reference keeps the placeholder alive until the result has been
    // looked at.
    ZpNode* const placeholder = fresh->getNode();
    placeholder->ref();
    ZpNode* const built = placeholder->buildTraverse(sceneManager, load);
    // The type could not be made now, so the placeholder itself is the answer. The reference is
    // given back without deleting, because the caller receives the node.
    if (built == placeholder) {
      placeholder->unrefNoDelete();
      return placeholder;
    }
    // The built node is held before the placeholder is let go and throughout its initialisation,
    // so that references taken and dropped meanwhile cannot free it.
    built->ref();
    placeholder->unref();
    built->initializeTraverse(sceneManager);
    built->unrefNoDelete();
    return built;
  }

  // A PROTO's instances copy its body.
  if (!isExternProto()) return createZpProtoNode(data, this, sceneManager);

  ZpNode* node = nullptr;
  {
    // The lock spans the test, the wait and the creation, so setNativeProc cannot replace the
    // procedure while it is making a node. The procedure is tested twice because
    // awaitImplementation may have supplied it in between.
    std::lock_guard<ZptMutex> lock(mutex_);
    if (!nativeProc_) awaitImplementation(data, sceneManager, load);
    if (nativeProc_) node = nativeProc_->createNode(data, this, sceneManager);
  }
  if (node != nullptr) data->setNode(node);
  return node;
}

// The body is made with the first node. Copies of this prototype taken after that share it, so a
// node added later appears in their body as well.
void ZpVProto::addBodyNode(ZpNode* node) {
  if (body_ == nullptr) {
    body_ = new ZpProtoBody;
    body_->ref();
  }
  body_->getNodes().append(node);
}

// A mapping holds its node: the parser may drop a node after its IS was read (the value of
// an eventIn, a field given twice), and the mapping must not outlive it. Such a node is not
// in the body, so instances do not wire it.
void ZpVProto::addIS(ZpNode* bodyNode, unsigned short nodeField, unsigned short protoField) {
  if (bodyNode != nullptr) bodyNode->ref();
  isMappings_.push_back({bodyNode, nodeField, protoField});
}

// Moves the IS mappings of one node over to another, trading one reference per mapping. A null
// newNode leaves the mappings in place without a node.
void ZpVProto::replaceISNode(ZpNode* oldNode, ZpNode* newNode) {
  if (oldNode == newNode) return;
  for (ZpISMapping& m : isMappings_) {
    if (m.bodyNode != oldNode) continue;
    if (newNode != nullptr) newNode->ref();
    m.bodyNode = newNode;
    if (oldNode != nullptr) oldNode->unref();
  }
}

// Does nothing for a type that was not made as an extern one, as it has no list to fill.
void ZpVProto::setURL(MFString const& urls) {
  if (urls_) urls_->copyValue(&urls, nullptr);
}

// The prototype takes ownership of proc and drops the procedure it had before.
void ZpVProto::setNativeProc(ZpNativeProc* proc) {
  std::lock_guard<ZptMutex> lock(mutex_);
  nativeProc_.reset(proc);
}

// The lock covers only the reading of the pointer. The procedure still belongs to the prototype,
// and a later setNativeProc ends its life.
ZpNativeProc* ZpVProto::getNativeProc() const {
  std::lock_guard<ZptMutex> lock(mutex_);
  return nativeProc_.get();
}

ZpExternProtoStream* ZpVProto::getPendingStream() const {
  std::lock_guard<ZptMutex> lock(mutex_);
  return pendingStream_.get();
}

// Drops node from one place only, the first found in field order. A node held by two defaults
// stays in the second until another call.
void ZpVProto::deleteAuditorRef(ZpNode* node) {
  if (node == nullptr) return;
  for (ZpFieldDescriptor& d : fields_) {
    ZpField* value = d.defaultValue;
    if (value == nullptr) continue;
    if (value->getType() == ZpField::SFNode) {
      auto* single = static_cast<SFNode*>(value);
      if (single->getLocalValue() == node) {
        single->setLocalValue(nullptr, this);
        return;
      }
    } else if (value->getType() == ZpField::MFNode) {
      if (static_cast<MFNode*>(value)->removeFirst(node, this)) return;
    }
  }
}
