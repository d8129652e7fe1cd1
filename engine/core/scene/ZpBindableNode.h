#pragma once

#include <cstdint>

#include "SField.h"
#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"

class ZpBindingStackMgr;

// The base of the bindable nodes (Background, Fog, Viewpoint, CameraLocus, AvatarLocus,
// NavigationInfo, FrontToBackGroup): the set_bind eventIn, the isBound eventOut and the
// binding state that isBound is brought to. A node that receives set_bind sends its own
// isBound inside the cascade; every other change of isBound is sent by its post-cascade
// callback, so the old top's FALSE follows the new top's TRUE.
class ZpBindableNode : public ZpNodeClass<ZpBindableNode, ZpNode>, public ZpPostCascadeCallback {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0701, 0x0112, 0x4249, 0x80, 0x00, 0x5a, 0x70, 0x42, 0x69, 0x6e, 0x64};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_bind", ZpField::SFBool, ZpField::EventIn, "FALSE"},
      {"isBound", ZpField::SFBool, ZpField::EventOut, "FALSE"},
  };

  // State bits.
  static constexpr uint32_t kBound = 1;
  static constexpr uint32_t kCallbackPending = 2;

  // Joins the scene's binding stack manager at once, so that the manager's clear unlinks
  // every bindable of the scene, also one still being built or never initialised.
  ZpBindableNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpBindableNode() override;

  // One of ZpBindingStackMgr's kinds.
  virtual int getKindIndex() const = 0;
  // 1 when bound: the node must be in the active scene graph.
  virtual int bind(int reason);
  virtual void unbind(int reason);

  void unref() override;
  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  void initialBindTraverse(ZpBindingStackMgr* manager) override;
  void activateTraverse(uint32_t on) override;
  uint32_t isInActiveSceneGraph() const override;

  // Schedules the post-cascade callback unless one is pending; 0 when that failed.
  int scheduleCallback();

  bool isBoundBit() const { return (state_ & kBound) != 0; }
  bool isCallbackPending() const { return (state_ & kCallbackPending) != 0; }
  int getReason() const { return reason_; }
  ZpBindingStackMgr* getManager() const { return manager_; }
  void setManager(ZpBindingStackMgr* manager) { manager_ = manager; }
  // isBound as it stands now; the bound bit for a node that keeps no fields.
  bool getIsBound();

  // The scheduling priority of a reason.
  static unsigned char priorityOf(int reason);

protected:
  uint32_t run(unsigned char priority) override;
  bool isSetBindSeen() const { return setBindSeen_ != 0; }
  // Brings isBound to the bound bit, sending it when it changes.
  void sendIsBound();
  void clearReason() { reason_ = 0; }

private:
  void setBoundBit(bool on, int reason);

  uint32_t state_ = 0;
  int reason_ = 0;
  int32_t activations_ = 0;
  uint32_t setBindSeen_ = 0;
  ZpBindingStackMgr* manager_ = nullptr;
};
