#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "VbName.h"
#include "ZpField.h"
#include "ZpFieldDescriptor.h"
#include "ZpExternProtoClient.h"
#include "ZpISMapping.h"
#include "ZpNodeAuditor.h"
#include "ZpRefCount.h"
#include "ZpType.h"
#include "ZptMutex.h"

class MFString;
class VbString;
class ZpExternProtoStream;
class ZpFetchVrml;
class ZpNativeProc;
class ZpNode;
class ZpNodeData;
class ZpProtoBody;
class ZpSceneManager;
struct ZpClassField;

// A node type: its name, its fields in declaration order, the field block layout and
// route slots of its nodes, its type, and where its nodes come from (a PROTO body, an
// EXTERNPROTO still to resolve, or a native class). Shared by reference count: every
// node of the type holds one. It is the holder of the nodes in its default values.
//
// Native classes bind their own layout to the declarations (bindClassLayout); a
// declaration that does not match the class is refused, and then no node of the type
// is built, since native code would read its fields with the wrong layout.
class ZpVProto : public ZpRefCount, public ZpNodeAuditor, public ZpExternProtoClient {
public:
  enum Flag : uint32_t {
    ExternProto = 1u << 0,            // an EXTERNPROTO not yet turned into a PROTO
    SkipClassDeclarations = 1u << 2,  // per-node copies: layout copied, not bound again
    NeedsReorder = 1u << 3,           // some class offset differs from the declared one
  };
  static constexpr unsigned short notFound = 0xFFFF;

  ZpVProto(VbName const& name, uint32_t isExternProto);
  ~ZpVProto() override;

  // Nodes hold their prototype and a prototype holds its body's nodes, so the last
  // reference to one prototype may hold a chain of thousands. Prototypes dropped while
  // one is being freed on this thread are released after it, not inside it.
  void unref() override;

  VbName const& getName() const override { return name_; }
  // Renames the prototype: a Script's own copy of the interface takes its node's name.
  void setName(VbName const& name) { name_ = name; }
  uint32_t getFlags() const { return flags_; }
  bool isExternProto() const { return (flags_ & ExternProto) != 0; }
  // No URL of the EXTERNPROTO could be fetched (each one's failure was told): its nodes
  // are empty instances.
  bool missedDefinition() const { return missedDefinition_; }
  void setSkipClassDeclarations(bool on);
  ZpType const& getType() const { return type_; }
  void setType(ZpType const& type) { type_ = type; }
  uint16_t getDataSize() const { return dataSize_; }
  uint16_t getNumRouteSlots() const { return routeSlots_; }

  // Declares the next field and answers its index; -1 (logged) for a duplicate name,
  // a type without a field class, a bad class code, or a block grown too large.
  short addField(VbString const& name, ZpField::Type type, ZpField::Class cls);
  // The bytes the values of one node's fields may take, with their headers.
  static constexpr size_t maxFieldBytes = 0x7fff;
  // Whether a field of type and class still fits this interface's field block.
  bool hasRoomFor(ZpField::Type type, ZpField::Class cls) const;
  // The field's index, or notFound. Not exact: "set_x" and "x_changed" also find x.
  unsigned short getFieldIndex(VbString const& name, uint32_t exact, uint32_t eventInForm,
                               uint32_t eventOutForm) const;
  ZpFieldDescriptor const* getFieldDescriptor(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= fields_.size()) return nullptr;
    return &fields_[static_cast<size_t>(index)];
  }

  // Binds one declared field to a native class's layout and answers its default
  // object, into which the class writes its default. Null, with a logged error and
  // the prototype's layout refused, when the field is missing, its type or class
  // differs from the class's, or the offset or slots do not fit the block.
  ZpField* setReorderInfo(char const* name, ZpField::Type type, ZpField::Class cls, unsigned short classOffset,
                          unsigned short routeIn, unsigned short routeOut);
  // Binds a native class's whole layout (every field, with its default) and checks
  // that the class and the declarations cover each other exactly. Answers whether
  // nodes of this type may be built with that class.
  bool bindClassLayout(std::span<ZpClassField const> layout);
  // Whether a class layout was bound and accepted.
  bool isLaidOut() const { return layout_ == LayoutState::Bound; }
  // The field index that the class's layout position pos is bound to; notFound
  // before a layout is bound.
  // Read on every event a node class handles: inline.
  unsigned short getClassFieldIndex(size_t pos) const {
    return pos < boundFields_ ? classFieldIndex_[pos] : notFound;
  }

  // Completes a new node's field block: defaults for unspecified fields and, when
  // doReorder is set and the class layout differs, every field moved to its class
  // offset. Moving needs an accepted class layout; without one the fields stay.
  void reorder(ZpNodeData* data, ZpSceneManager* sceneManager, uint32_t doReorder);
  // Constructs field index's type at place from the type's shared default, with node
  // as holder; null for an index out of range.
  ZpField* constructDefaultAt(void* place, unsigned short index, ZpNode* node) const;
  // The real node for a parsed placeholder's block (see the build walk); null while
  // the type cannot be made yet or at all.
  ZpNode* instantiate(ZpNodeData* data, ZpSceneManager* sceneManager, ZpFetchVrml* load);

  void addBodyNode(ZpNode* node);
  ZpProtoBody* getBody() const { return body_; }
  void addIS(ZpNode* bodyNode, unsigned short nodeField, unsigned short protoField);
  void replaceISNode(ZpNode* oldNode, ZpNode* newNode);
  std::vector<ZpISMapping> const& getISMappings() const { return isMappings_; }
  // EXTERNPROTO only: the URL list becomes a copy of urls.
  void setURL(MFString const& urls);
  MFString const* getURL() const { return urls_.get(); }
  int32_t getBaseURLIndex() const { return baseURLIndex_; }
  void setBaseURLIndex(int32_t index) { baseURLIndex_ = index; }

  // A prototype of the same name and kind sharing the body, with the same layout but
  // no default objects.
  ZpVProto* copy() const;

  // Takes ownership of proc, under the prototype's lock.
  void setNativeProc(ZpNativeProc* proc) override;
  ZpNativeProc* getNativeProc() const;
  // The stream looking for this EXTERNPROTO's implementation, while one is.
  ZpExternProtoStream* getPendingStream() const;
  // A placeholder of this type is going away: it no longer waits for the definition.
  void forgetWaitingNode(ZpNode* node);

  // Takes over the definition the pending stream fetched (transaction thread): the
  // prototype becomes a PROTO with the definition's body, its fields matched to the
  // definition's by name; with no definition it becomes a PROTO without a body. Then
  // builds the nodes that waited. Scheduled by the stream's definitionFetched.
  uint32_t run() override;

  // As holder of the nodes in its defaults.
  uint32_t isPending() const override { return 0; }
  uint32_t isProtoNode() const override { return 0; }
  uint32_t isNode() const override { return 0; }
  void nodeChanged(uint32_t, ZpNode*) override {}
  int getNumFields() const override { return static_cast<int>(fields_.size()); }
  // Field index's default value object.
  ZpField* getField(unsigned short index) override;
  uint32_t findRoot(ZpNode*) override { return 0; }
  // Clears the first SFNode default holding node, or removes node's first
  // occurrence from the first MFNode default containing it.
  void deleteAuditorRef(ZpNode* node) override;

private:
  enum class LayoutState { None, Bound, Refused };

  ZpVProto(ZpVProto const& other);

  // Starts or joins the search for an EXTERNPROTO's implementation; data's node waits
  // for it unless a native proc was found at once. Under the lock.
  void awaitImplementation(ZpNodeData* data, ZpSceneManager* sceneManager, ZpFetchVrml* load);
  // Drops the URL list and turns this into a PROTO whose nodes are PROTO instances.
  void becomeProto();
  void adoptDefinition(ZpVProto* definition);
  // A body defined in a file that came over the network builds its copies against that
  // file, so they resolve relative URLs there and never read local files.
  void noteNetworkBody(ZpSceneManager& sceneManager, VbString const& file);

  void refuseLayout();
  bool checkLayoutCoverage();
  void fillDefaults(ZpNodeData* data, ZpSceneManager* sceneManager);
  void moveToClassLayout(ZpNodeData* data, ZpSceneManager* sceneManager);
  ZpField const* defaultOf(size_t index) const;

  VbName name_;
  std::vector<ZpFieldDescriptor> fields_;
  uint16_t dataSize_;
  uint16_t routeSlots_ = 0;
  // Built-in types are shared by every scene: one scene's thread binds a class layout
  // (NeedsReorder) while another's asks isExternProto.
  std::atomic<uint32_t> flags_{0};
  ZpType type_;
  LayoutState layout_ = LayoutState::None;
  ZpClassField const* boundLayout_ = nullptr;
  std::vector<unsigned short> classFieldIndex_;
  // The positions getClassFieldIndex answers: all of classFieldIndex_ while the layout is
  // bound, none otherwise, so that the answer takes one test.
  size_t boundFields_ = 0;

  std::unique_ptr<MFString> urls_;
  int32_t baseURLIndex_ = -1;
  ZpProtoBody* body_ = nullptr;
  std::vector<ZpISMapping> isMappings_;

  std::unique_ptr<ZpExternProtoStream> pendingStream_;
  // Whether a stream is pending, read without the lock by placeholders going away.
  std::atomic<bool> hasPendingStream_{false};
  bool missedDefinition_ = false;
  std::unique_ptr<ZpNativeProc> nativeProc_;
  // Guards the native proc and the pending stream.
  mutable ZptMutex mutex_;
};
