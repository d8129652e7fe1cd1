#pragma once

#include "ZpGroup.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

class ZpPickCamera;

// The Billboard node: a group whose children are turned, in every traversal, so that their
// +Z axis faces that traversal's viewer: about `axisOfRotation`, or freely (axis 0 0 0) with
// their +Y along the viewer's up. Its bounding box is the cube that holds the children
// under any turn.
class ZpBillboard : public ZpNodeClass<ZpBillboard, ZpGroup> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x22};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"axisOfRotation", ZpField::SFVec3f, ZpField::ExposedField, "0 1 0"},
  };

  using ZpNodeClass::ZpNodeClass;

  // Turns the children for a viewer at position with the given up direction (both in world
  // coordinates), worldToLocal mapping world into this node's coordinates; the result is
  // kept as the node's rotation and returned as a matrix.
  ZptMatrix const& computeRotation(ZptVec3f const& position, ZptVec3f const& up, ZptMatrix const& worldToLocal);
  ZptRotation const& getRotation() const { return rotation_; }

  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  void renderTraverse(ZpRenderer* renderer) override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override;
  void pick(ZpPickManager* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  void collide(ZpCollisionManager* manager) override;
  uint32_t modifyMatrix(ZptMatrix& matrix) override;

protected:
  void updateBox(bool collision) override;

private:
  // The rotation for camera, whose up is stored first when it has one.
  ZptMatrix const& rotationFor(ZpPickCamera const* camera, ZptMatrix const& worldToLocal);
  void takeAxis();

  ZptRotation rotation_{0.0f, 0.0f, 1.0f, 0.0f};
  ZptMatrix matrix_;
  ZptVec3f axis_{0.0f, 1.0f, 0.0f};
  ZptVec3f viewerUp_{0.0f, 1.0f, 0.0f};
};
