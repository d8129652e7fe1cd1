#pragma once

#include <cstdint>

#include "VbString.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpFieldWarnings.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

// A bindable place the world is seen from. It keeps its binding state, sends bindTime,
// reports its world transform to the navigation controller (through the scene manager)
// and tells it when it is bound, unbound, or enters or leaves the active scene graph.
class ZpViewpoint : public ZpNodeClass<ZpViewpoint, ZpBindableNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0701, 0x0113, 0x5650, 0x80, 0x00, 0x5a, 0x70, 0x56, 0x69, 0x65, 0x77};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"fieldOfView", ZpField::SFFloat, ZpField::ExposedField, "0.785398"},
      {"jump", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"orientation", ZpField::SFRotation, ZpField::ExposedField, "0 0 1 0"},
      {"position", ZpField::SFVec3f, ZpField::ExposedField, "0 0 10"},
      {"description", ZpField::SFString, ZpField::Field, "\"\""},
      {"bindTime", ZpField::SFTime, ZpField::EventOut, "0"},
  };
  static constexpr int kindIndex = ZpBindingStackMgr::kViewpoint;

  ZpViewpoint(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  int getKindIndex() const override { return kindIndex; }
  int bind(int reason) override;
  void unbind(int reason) override;
  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  uint32_t getKidType() const override { return kidType_; }
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) override;
  void activateTraverse(uint32_t on) override;
  void setDefName(VbString const& name) override {
    defName_ = name;
    ZpNode::setDefName(name);
  }
  void searchForDefName(ZpSearchMgr* search) override;

  // Current field values, brought up to date from their routes.
  ZptVec3f getPosition();
  ZptRotation getOrientation();
  // The default where the field's angle is not between 0 and pi, which nothing can
  // be seen through.
  float getFieldOfView();
  bool getJump();
  VbString getDescription();

  // The camera pose relative to this Viewpoint when it was last left; the navigation
  // controller's.
  ZptVec3f cameraOffsetPosition;
  ZptRotation cameraOffsetOrientation{0.0f, 0.0f, 0.1f, 0.0f};

protected:
  uint32_t run(unsigned char priority) override;

private:
  void sendBindTime();
  // The field's angle, or the default with one warning when it is not usable.
  float usableFieldOfView(float angle);

  uint32_t kidType_ = 0;
  bool transformPending_ = false;
  bool bindTimePending_ = false;
  VbString defName_;
  ZpFieldWarnings unusable_;
};
