#pragma once

#include <cstdint>
#include <cstdio>

#include "ZpNodeAuditor.h"
#include "ZpNodeHeap.h"
#include "ZpRefCount.h"
#include "ZpRouteList.h"
#include "ZpType.h"
#include "ZptGUID.h"

class VbDict;
class VbString;
class ZpBindingStackMgr;
class ZpBox3f;
class ZpCollisionManager;
class ZpEventHandler;
class ZpFetchVrml;
class ZpNodeData;
class ZpPickManager;
class ZpRenderer;
class ZpSceneManager;
class ZpSearchMgr;
class ZpTypeManager;
class ZpVProto;
class ZptMatrix;

// Base of every scene-graph node: shared by reference count, and itself the holder
// list of everything that stores a reference to it. Its field values live in its node
// data, laid out by its prototype; its type lives in the prototype too.
//
// Native node classes derive through ZpNodeClass, which gives them their type, their
// field layout and their factory.
class ZpNode : public ZpRefCount, public ZpNodeAuditor {
public:
  enum Flag : uint16_t {
    Reordered = 1u << 0,     // the field block uses the class layout
    Pending = 1u << 1,       // a placeholder not yet built
    Building = 1u << 3,      // a build walk is inside this node
    Untraversed = 1u << 4,
    LoopChasing = 1u << 5,   // findRoot is inside this node
    Initializing = 1u << 6,  // the initialise walk has reached this node; stays set
    Named = 1u << 7,         // its DEF name is kept for messages (ZpNodeOrigin)
  };
  // The high byte of the flag word: where the node is counted (ZpNodeCensus).
  static constexpr int kCensusShift = 8;

  static const ZptGUID typeGUID;

  // A node without data or prototype (nodes that keep their own values).
  ZpNode() = default;
  // Links node and data both ways and references proto. doReorder is for the
  // derived constructors.
  ZpNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  // Frees the node data it owns (releasing every node its fields hold) and drops its
  // prototype.
  ~ZpNode() override;

  // Nodes of every class live in the node heap; a node is deleted through its virtual
  // destructor, which passes its class's size.
  static void* operator new(size_t size) { return ZpNodeHeap::allocate(size); }
  static void operator delete(void* block, size_t size) noexcept { ZpNodeHeap::release(block, size); }

  // Types.
  static ZpType initNodeType(ZpTypeManager* manager);
  static ZptGUID const* getNodeTypeId() { return &typeGUID; }

  ZpNodeData* getNodeData() const { return data_; }
  void setNodeData(ZpNodeData* data) { data_ = data; }
  ZpVProto* getProto() const { return proto_; }
  // References proto and drops the previous one.
  void setProto(ZpVProto* proto);
  ZpSceneManager* getSceneMgr() const { return sceneManager_; }

  void setReordered(unsigned long on) { setFlag(Reordered, on); }
  bool isReordered() const { return hasFlag(Reordered); }
  void setPending(unsigned long on) { setFlag(Pending, on); }
  void setBuilding(unsigned long on) { setFlag(Building, on); }
  bool isBuilding() const { return hasFlag(Building); }
  void setUntraversed(unsigned long on) { setFlag(Untraversed, on); }
  bool isUntraversed() const { return hasFlag(Untraversed); }
  void setLoopChasing(unsigned long on) { setFlag(LoopChasing, on); }
  bool isLoopChasing() const { return hasFlag(LoopChasing); }
  void setInitializing(unsigned long on) { setFlag(Initializing, on); }
  bool isInitializing() const { return hasFlag(Initializing); }
  uint16_t getFlags() const { return flags_; }

  // Where the node's text stood, for messages about it: the line, and the file as a
  // ZpNodeOrigin index; 0 for either when not known (a node not read from text).
  void setOrigin(uint8_t file, uint32_t line) {
    originFile_ = file;
    originLine_ = line;
  }
  uint8_t getOriginFile() const { return originFile_; }
  uint32_t getOriginLine() const { return originLine_; }

  // Main operations; the base does nothing or answers the neutral value.
  virtual void renderTraverse(ZpRenderer* renderer);
  virtual void preload(ZpFetchVrml* load);
  virtual void initialize(ZpSceneManager* sceneManager);
  virtual uint32_t isPendingCheckChild() const;
  virtual ZptGUID const* getTypeId() const;
  // Whether the node's type is the type of guid or derives from it; 0 without a
  // prototype or before the type manager exists.
  virtual uint32_t maybeType(ZptGUID const* guid) const;
  virtual ZpNode* dynamicCast(ZptGUID const* guid);
  // Tells every holder nodeChanged(64, this) and accepts the event (answers 1).
  virtual uint32_t eventInChanged(short index);
  virtual void eventInAboutToChange(short index);
  virtual void evalContainer(short index);
  virtual void eventOutPulled(short index);
  virtual void extendBBox(ZpBox3f& box);
  virtual ZpBox3f const& getBBox();
  virtual void extendColBox(ZpBox3f& box);
  virtual ZpBox3f const& getColBox();
  virtual uint32_t getKidType() const;
  virtual void preRenderTraverse(ZpRenderer* renderer, uint32_t flags);
  virtual void postRenderTraverse();
  virtual void pick(ZpPickManager* manager);
  virtual uint32_t isActivePointerSensor() const;
  virtual uint32_t hasActivePointerSensorChild() const;
  virtual uint32_t isEnabledPointerSensor() const;
  virtual uint32_t hasEnabledPointerSensorChild() const;
  virtual uint32_t isGrabbingEvents() const;
  virtual void initialBindTraverse(ZpBindingStackMgr* manager);
  virtual void handleEvent(ZpEventHandler* handler);
  virtual void collide(ZpCollisionManager* manager);
  virtual void activateTraverse(uint32_t on);
  virtual uint32_t isInActiveSceneGraph() const;
  virtual uint32_t getCollisionType() const;
  virtual void destroyKelCaches();
  // Passes the search to the nodes of its node fields, depth first in field order.
  virtual void searchForDefName(ZpSearchMgr* search);
  // Keeps the name for messages about the node (ZpNodeOrigin).
  virtual void setDefName(VbString const& name);
  virtual uint32_t modifyMatrix(ZptMatrix& matrix);
  // Replaces the placeholders below this node by real nodes; answers the node.
  virtual ZpNode* buildTraverse(ZpSceneManager* sceneManager, ZpFetchVrml* load);
  // Initialises the nodes below, then this one; once per node.
  virtual void initializeTraverse(ZpSceneManager* sceneManager);
  // Writes the node's VRML text (type name, braces and specified fields) at the
  // given indentation; nothing follows the closing brace. A node met again inside
  // its own text (a reference loop) is written as NULL.
  virtual void write(FILE* file, int indent, int step) const;
  // The real node a built placeholder stands for; null for every other node.
  virtual ZpNode* getBuiltNode() const;

  // Event state of field index (kept in the route list; 3 and 0 without one).
  ZpRouteList::EvaluateFrom getValueFrom(short index) const;
  void setValueFrom(short index, ZpRouteList::EvaluateFrom from);
  uint32_t isNotifying(short index) const;
  void setNotifying(short index, unsigned long on);

  // A placeholder copy of this node and, recursively, of the nodes in its node fields,
  // entered in clones (a node reached twice gets one copy); null for a node without
  // prototype or field block.
  ZpNode* cloneNode(VbDict* clones, ZpSceneManager* sceneManager);
  // Gives the copies in clones the routes that leave this node and the nodes below it.
  void copyRoutes(VbDict* clones, VbDict* visited);

  bool isInterestedKidType(uint32_t kinds) const { return (kinds & getKidType()) != 0; }

  // As a holder.
  uint32_t isPending() const override { return hasFlag(Pending); }
  uint32_t isProtoNode() const override { return 0; }
  uint32_t isNode() const override { return 1; }
  // Passes the change on to every holder, as a change of this node.
  void nodeChanged(uint32_t change, ZpNode*) override { tellHolders(change); }
  int getNumFields() const override;
  ZpField* getField(unsigned short index) override;
  // 1 when root can be reached from this node through its holders.
  uint32_t findRoot(ZpNode* root) override;
  // Forgets one reference to node: the first SFNode field holding it is cleared, or
  // its first occurrence in the first MFNode field containing it is removed.
  void deleteAuditorRef(ZpNode* node) override;

  // Moves every holder entry of a built placeholder to the node it was built into, in
  // the entry's place.
  void convertAuditors();

  // The value every holder hears from eventInChanged.
  static constexpr uint32_t eventChange = 64;
  // Added to a change that leaves what lies below the node as it was (a Transform moved, a
  // Shape's parts changed): the grouping nodes above keep the kinds of node they found
  // under them, rather than gathering them again at the next walk.
  static constexpr uint32_t kindsKept = 1u << 30;

protected:
  static ZpType initType(ZpTypeManager* manager, ZptGUID const* guid, ZpType parent);
  void clearNodeData() { data_ = nullptr; }
  ZpRouteList* getRouteList() const;

private:
  // Walks that follow references guard themselves against reference loops with
  // these bits, kept apart from the flag word that subclasses share.
  enum Walk : uint8_t { TellingHolders = 1u << 0, Searching = 1u << 1, Writing = 1u << 2 };

  void setFlag(Flag flag, unsigned long on) {
    flags_ = (on & 1u) != 0 ? static_cast<uint16_t>(flags_ | flag) : static_cast<uint16_t>(flags_ & ~flag);
  }
  bool hasFlag(Flag flag) const { return (flags_ & flag) != 0; }
  // Every animated Transform's change comes here, and most nodes nobody else holds pass
  // it on to no one: that test is inline.
  void tellHolders(uint32_t change) {
    if (hasAuditors()) tellEachHolder(change);
  }
  void tellEachHolder(uint32_t change);
  // Builds child (when pending; position is its place in a node list, or -1), converts
  // the holders of the node built and answers the node to keep.
  ZpNode* buildChild(ZpNode* child, int32_t position, ZpSceneManager* sceneManager, ZpFetchVrml* load);

  ZpNodeData* data_ = nullptr;
  ZpVProto* proto_ = nullptr;
  ZpSceneManager* sceneManager_ = nullptr;
  uint16_t flags_ = 0;
  mutable uint8_t walks_ = 0;
  // In what would be padding: a node is no larger for knowing where it came from.
  uint8_t originFile_ = 0;
  uint32_t originLine_ = 0;
};
