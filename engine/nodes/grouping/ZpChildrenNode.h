#pragma once

#include <cstdint>

#include "ZpNodeAtWork.h"
#include "ZpNodeClass.h"

class ZpCollisionManager;
class ZpEventHandler;
class ZpRenderer;

// Base of every node that holds an ordered list of children: passes the scene
// traversals on to the list its subclass hands out, caches the kinds of nodes below it
// that need the pre-render pass, counts its activations and remembers which child
// holds a pointer grab. Null entries are skipped everywhere.
class ZpChildrenNode : public ZpNodeClass<ZpChildrenNode, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x01};
  // Grabbing child values besides a child position.
  static constexpr int32_t kNoGrab = -1;
  static constexpr int32_t kSensorGrab = -2;
  static constexpr uint32_t kKindsUnknown = 0xffff;

  using ZpNodeClass::ZpNodeClass;

  // The current child list (entries may be null) and its length.
  virtual ZpNode* const* getChildren(int32_t& count) = 0;
  virtual void renderChildren(ZpRenderer* renderer, ZpNode* const* children, int32_t first, int32_t last);
  virtual void dispatchEventToChildren(ZpEventHandler* handler, ZpNode* const* children, int32_t first,
                                       int32_t last);
  virtual void collideChildren(ZpCollisionManager* manager, ZpNode* const* children, int32_t first, int32_t last);

  void renderTraverse(ZpRenderer* renderer) override;
  uint32_t getKidType() const override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override;
  void postRenderTraverse() override;
  void pick(ZpPickManager* manager) override;
  uint32_t hasActivePointerSensorChild() const override;
  uint32_t hasEnabledPointerSensorChild() const override;
  uint32_t isGrabbingEvents() const override { return grabbingChild_ != kNoGrab ? 1 : 0; }
  void initialBindTraverse(ZpBindingStackMgr* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  void collide(ZpCollisionManager* manager) override;
  void activateTraverse(uint32_t on) override;
  uint32_t isInActiveSceneGraph() const override { return activations_ > 0 ? 1 : 0; }
  void destroyKelCaches() override;
  // Forgets the cached kinds, then tells the holders.
  void nodeChanged(uint32_t change, ZpNode* node) override;

  int32_t getGrabbingChild() const { return grabbingChild_; }

protected:
  // The walks that pass through grouping nodes.
  enum Walk : uint32_t {
    kRenderWalk = 1u << 0,
    kPreRenderWalk = 1u << 1,
    kPostRenderWalk = 1u << 2,
    kPickWalk = 1u << 3,
    kEventWalk = 1u << 4,
    kCollideWalk = 1u << 5,
    kBindWalk = 1u << 6,
    kKindsWalk = 1u << 7,
    kBoxWalk = 1u << 8,
    kColBoxWalk = 1u << 9,
    kActivateWalk = 1u << 10,
    kDestroyWalk = 1u << 11,
  };
  // The walks that go along every path to a node (DEF and USE make many), held to a bound
  // of group instances per walk; and those that need meet a node once however many paths
  // lead to it.
  static constexpr uint32_t kPathWalks =
      kRenderWalk | kPreRenderWalk | kPostRenderWalk | kPickWalk | kEventWalk | kCollideWalk;
  static constexpr uint32_t kOnceWalks = kBindWalk | kDestroyWalk;
  // Group instances one walk along every path enters (HALVORN_INSTANCE_LIMIT): forty groups
  // that each use the one before twice make 2^40 paths in a 2 KB file.
  static constexpr int64_t kDefaultInstanceLimit = 1000000;

  // Marks the node as inside one walk while it lives. A world can hold a group inside
  // itself (through prototypes and their fields); a walk that comes back into a node it
  // is already in finds the mark and goes no deeper. A walk along every path stops entering
  // groups at its bound, with one warning a world; a walk that needs each node once enters
  // a node it met before in the same walk no more.
  class WalkGuard {
  public:
    WalkGuard(ZpChildrenNode const* node, uint32_t walk);
    ~WalkGuard();
    WalkGuard(WalkGuard const&) = delete;
    WalkGuard& operator=(WalkGuard const&) = delete;
    explicit operator bool() const { return entered_; }

  private:
    ZpChildrenNode const* node_;
    uint32_t walk_;
    bool entered_;
  };

  // Counts one activation (on) or deactivation; true when the node has just become
  // active or inactive, so that its children are to follow.
  bool countActivation(uint32_t on);
  // The pick of the children inside this node's grouping-path entry.
  void pickChildren(ZpPickManager* manager);
  // getChildren from a const query: the list is brought up to date from its route.
  ZpNode* const* currentChildren(int32_t& count) const;
  // Calls visit on every non-null entry of getChildren, in order.
  template <class Visit>
  void forEachChild(Visit&& visit) {
    int32_t count = 0;
    ZpNode* const* children = getChildren(count);
    for (int32_t i = 0; children != nullptr && i < count; ++i) {
      if (children[i] == nullptr) continue;
      ZpNodeAtWork const atWork(children[i]);
      visit(children[i]);
    }
  }

  int32_t activations_ = 0;
  mutable uint32_t kidKinds_ = kKindsUnknown;
  int32_t grabbingChild_ = kNoGrab;
  mutable uint32_t walks_ = 0;
  // The walks meeting each node once that last entered the node.
  mutable uint32_t boundIn_ = 0;
  mutable uint32_t destroyedIn_ = 0;
};
