#pragma once

#include "ZpGroup.h"
#include "ZptMatrix.h"

// A group that places its children with a matrix of its own (Transform, Transform2D,
// and the identity of OrderedGroup and the layers). The matrix is rebuilt lazily after a
// change of the fields it comes from and applied in every traversal; an all-zero scale
// hides the subtree from drawing, picking and collision. Its boxes are in its parent's
// coordinates; a given box is kept in its own and carried along at every rebuild.
class ZpMatrixGroup : public ZpNodeClass<ZpMatrixGroup, ZpGroup> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x04};

  using ZpNodeClass::ZpNodeClass;

  void renderTraverse(ZpRenderer* renderer) override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override;
  void postRenderTraverse() override;
  void pick(ZpPickManager* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  void collide(ZpCollisionManager* manager) override;
  uint32_t modifyMatrix(ZptMatrix& matrix) override;
  uint32_t eventInChanged(short index) override;

  // The drawn matrix and the one picks, pointer events and collision go through.
  ZptMatrix const& getMatrix();
  ZptMatrix const& getPickMatrix();
  bool isDegenerate();

protected:
  // Whether index is a field the matrix (or the transform-changed pass) depends on.
  virtual bool isMatrixField(short index) = 0;
  // Fills the matrices from the fields; the base keeps the identity.
  virtual void buildMatrix() {}
  void updateMatrix();
  void updateBox(bool collision) override;

  ZptMatrix matrix_;
  ZptMatrix pickMatrix_;
  bool matrixValid_ = false;
  bool degenerate_ = false;
  bool transformChanged_ = true;
};
