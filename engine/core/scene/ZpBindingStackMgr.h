#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class ZpBindableNode;
class ZpNode;
class ZpSceneManager;

// The binding stacks of one scene: per bindable kind a stack whose bottom is the kind's
// default node (made here, never in the scene graph) and whose top is the bound node.
// Transaction thread only.
class ZpBindingStackMgr {
public:
  // Kind indices, the same in every scene: constants, so that scenes starting at once
  // never write a shared count.
  enum Kind : int {
    kBackground,
    kFog,
    kViewpoint,
    kCameraLocus,
    kAvatarLocus,
    kNavigationInfo,
    kFrontToBackGroup,
    kNumKinds,
  };

  // The reasons given to bind and unbind.
  enum Reason : int {
    kRequested = 1,   // set_bind TRUE, a navigation request, a "#" viewpoint
    kSetBindFalse = 2,
    kRemoved = 3,     // the node above was released
    kInitial = 4,     // initial binding or a default node
  };

  explicit ZpBindingStackMgr(ZpSceneManager* owner);
  // Lets go of the default nodes and unlinks the registered nodes.
  ~ZpBindingStackMgr();
  ZpBindingStackMgr(ZpBindingStackMgr const&) = delete;
  ZpBindingStackMgr& operator=(ZpBindingStackMgr const&) = delete;

  // Gives the kind a stack holding its default node, made by type name through the
  // owner, unless it has one; a kind whose default node cannot be made keeps an empty
  // stack. Unknown kinds are ignored.
  void registerKind(int kindIndex, char const* typeName);
  // Registers the seven kinds in kind order.
  void registerAllKinds();

  // Every bindable node made for this scene joins at construction; 1 when it was added.
  int addNode(ZpBindableNode* node);
  // 1 when the node (in the active scene graph, of a kind with a stack) was bound.
  int bindNode(ZpBindableNode* node, int initial);
  void unbindNode(ZpBindableNode* node);
  // The node's last reference is going: it leaves the node list and its stack, and the
  // node below is bound when it was on top.
  void removeNode(ZpBindableNode* node);

  // The bound node of a kind, or null.
  ZpBindableNode* getTop(int kindIndex) const;
  ZpBindableNode* getBoundCameraLocus() const { return getTop(kCameraLocus); }
  // The stack of a kind, bottom first (tests and diagnostics).
  std::vector<ZpBindableNode*> getStack(int kindIndex) const;

  void setInitialBinding(unsigned long on) { initialBinding_ = on != 0; }
  bool isInitialBinding() const { return initialBinding_; }
  // During the initial bind traversal: the first node of its kind goes on the stack.
  void addFirstBindable(ZpBindableNode* node);
  // Binds the top of every stack with the initial reason, unbinding a default that a
  // world node covers.
  void bindInitialNodes();

  // Binding requests are honoured only while active (cleared at shutdown, before clear).
  void setActive(uint32_t active) { active_ = active; }
  uint32_t isActive() const { return active_; }
  // Unlinks every registered node, releases the default nodes and drops the stacks.
  void clear();

  // The node as a bindable of kind, or null.
  static ZpBindableNode* asKind(ZpNode* node, int kindIndex);

private:
  using Stack = std::vector<ZpBindableNode*>;
  Stack* stackOf(ZpBindableNode* node) const;

  ZpSceneManager* owner_;
  std::array<std::unique_ptr<Stack>, kNumKinds> stacks_;
  std::array<ZpBindableNode*, kNumKinds> defaults_{};  // one reference each
  // Every bindable node told of this manager; a world may hold tens of thousands.
  std::unordered_set<ZpBindableNode*> nodes_;
  bool initialBinding_ = false;
  uint32_t active_ = 1;
};
