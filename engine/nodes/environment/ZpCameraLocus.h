#pragma once

#include <cstdint>

#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

// A place from the world's side: while bound, its position, orientation and fieldOfView
// drive the camera directly. The navigation controller writes its camera pose here and
// applies it; routed changes reach the camera at once. set_bind does nothing to an
// unbound one.
class ZpCameraLocus : public ZpNodeClass<ZpCameraLocus, ZpBindableNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0701, 0x0117, 0x434c, 0x80, 0x00, 0x5a, 0x70, 0x43, 0x61, 0x6d, 0x4c};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"position", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"orientation", ZpField::SFRotation, ZpField::ExposedField, "0 0 1 0"},
      {"fieldOfView", ZpField::SFFloat, ZpField::ExposedField, "0.785398"},
  };
  static constexpr int kindIndex = ZpBindingStackMgr::kCameraLocus;

  ZpCameraLocus(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  int getKindIndex() const override { return kindIndex; }
  uint32_t eventInChanged(short index) override;

  // Give the field's value to the camera of the scene's renderer and ask for a frame
  // (not from inside a frame, which shows the value already).
  void applyPosition(bool redraw = true);
  void applyOrientation(bool redraw = true);
  void applyFieldOfView(bool redraw = true);

  // Store a value without events (the navigation controller's pose); apply separately.
  void setPosition(ZptVec3f const& position);
  void setOrientation(ZptRotation const& orientation);
  void setFieldOfView(float fieldOfView);
  ZptVec3f getPosition();
  ZptRotation getOrientation();
  float getFieldOfView();
};
