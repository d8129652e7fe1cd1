#pragma once

#include <cstdint>

#include "ZpPickCamera.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

class KelView;
class ZpRenderer;

// The viewer of one view: eye position and orientation, near and far distances and the
// field of view, with the view matrix, the perspective projection, their product and the
// ray under a window point derived from them. Setters mark what is stale; the matrices
// are rebuilt when asked for. Used on the scene's transaction thread.
class ZpCamera : public ZpPickCamera {
public:
  static constexpr float kDefaultFieldOfView = 0.785398f;
  // 0.99 pi: a wider angle makes the projection degenerate.
  static constexpr float kMaxFieldOfView = 3.1101768f;

  ZpCamera();
  ~ZpCamera() override = default;

  // Values <= 0 and the current value change nothing.
  void setNearDistance(float distance);
  void setFarDistance(float distance);
  void setPosition(const ZptVec3f& position);
  void setOrientation(const ZptRotation& orientation);
  // The angle spans the smaller window dimension; an angle <= 0 gives the default and one
  // above 0.99 pi is cut to it; an aspect (width / height) <= 0 counts as 1.
  void setFieldOfView(float angle, float aspect);

  // Brings the projection and the view matrix up to date.
  virtual void updateViewMatrix();
  // View matrix times projection, rebuilt when stale. It does not update the view matrix
  // itself: the frame's setUpView does.
  const ZptMatrix& getViewProjectionMatrix();
  // Sends near, far, the field-of-view value (2 tanV) and the view matrix to the view.
  void setUpView(KelView* view);
  // The same on the renderer's back-end view.
  void setUpView(ZpRenderer* renderer);
  // Hands the changed flag to the renderer (its camera-changed member) and clears it.
  void passChangedFlag(ZpRenderer* renderer);
  // The points on the near and far planes under a window point given as fractions of
  // the width and height (0 at the left and top).
  void screenToWorld(float x, float y, ZptVec3f& nearPoint, ZptVec3f& farPoint) override;

  // The changed flag (position or orientation moved since it was last taken), cleared.
  bool takeChanged();

  float getNearDistance() const { return mNear; }
  float getFarDistance() const { return mFar; }
  float getHorizontalHalfAngle() const override { return mHalfAngleH; }
  float getVerticalHalfAngle() const override { return mHalfAngleV; }
  float getTanH() const { return mTanH; }
  float getTanV() const { return mTanV; }
  float getAspect() const { return mAspect; }
  const ZptVec3f& getPosition() const override { return mPosition; }
  const ZptVec3f& getViewDirection() const { return mViewDirection; }
  const ZptRotation& getOrientation() const { return mOrientation; }
  const ZptMatrix& getProjectionMatrix() const { return mProjection; }
  const ZptMatrix& getViewMatrix() const { return mViewMatrix; }
  float getLeft() const { return mLeft; }
  float getRight() const { return mRight; }
  float getTop() const { return mTop; }
  float getBottom() const { return mBottom; }

private:
  void updateProjection();

  float mLeft, mRight, mTop, mBottom;
  float mNear = 0.125f;
  float mFar = 125.0f;
  bool mViewValid = false;
  bool mProductValid = false;
  bool mProjectionValid = false;
  bool mChanged = true;
  float mHalfAngleH;
  float mHalfAngleV;
  float mTanH = 1.0f;
  float mTanV = 1.0f;
  float mAspect = 1.0f;
  ZptVec3f mPosition;
  ZptVec3f mViewDirection{0.0f, 0.0f, -1.0f};
  ZptRotation mOrientation{0.0f, 0.0f, 0.1f, 0.0f};
  ZptMatrix mProjection;
  ZptMatrix mViewMatrix;
  ZptMatrix mViewProjection;
};
