#pragma once

#include <array>
#include <cstdint>

class ZpNode;
class ZpSceneManager;

// The binding stacks of the seven bindable kinds. Only the bound node of each kind is kept
// so far (no stack below it and no bind or unbind events): enough for the scene manager to
// bind a world's first nodes and its "#" viewpoint. The bindable nodes replace this.
class ZpBindingStackMgr {
public:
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

  explicit ZpBindingStackMgr(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  // Releases the bound nodes.
  ~ZpBindingStackMgr();
  ZpBindingStackMgr(ZpBindingStackMgr const&) = delete;
  ZpBindingStackMgr& operator=(ZpBindingStackMgr const&) = delete;

  // Transaction thread, once: makes every kind bindable.
  void registerAllKinds();
  void setInitialBinding(unsigned long on) { initialBinding_ = on != 0; }
  bool isInitialBinding() const { return initialBinding_; }
  void bindInitialNodes() { initialBinding_ = false; }
  // Binds a node of a registered kind that is in the active scene graph; otherwise nothing.
  void bindNode(ZpNode* node, int initial);
  // The bound node of a kind, or null.
  ZpNode* getTop(int kind) const;
  ZpNode* getBoundCameraLocus() const { return getTop(kCameraLocus); }
  void setActive(uint32_t active) { active_ = active; }
  uint32_t isActive() const { return active_; }
  // Unbinds and releases everything; kinds must be registered again.
  void clear();

  // The kind of a bindable node, or -1. Read from its type name until the bindable node
  // classes give each kind its own type.
  static int kindOf(ZpNode const* node);

private:
  ZpSceneManager* sceneManager_;
  std::array<ZpNode*, kNumKinds> bound_{};
  bool registered_ = false;
  bool initialBinding_ = false;
  uint32_t active_ = 1;
};
