/*
 * Keeps a viewer's placement and lens and derives the matrices from them on demand. Setters only
 * clear validity flags; updateViewMatrix rebuilds the projection and view matrix, and that in turn
 * makes their product stale. A frame therefore calls setUpView before anything reads the product,
 * screenToWorld included. A separate changed flag records movement for the renderer.
 */
#include "ZpCamera.h"

#include <cmath>

#include "KelView.h"
#include "ZpRenderer.h"

namespace {
constexpr float kQuarterPi = 0.785398163f;
}

ZpCamera::ZpCamera() : mHalfAngleH(kQuarterPi), mHalfAngleV(kQuarterPi)
{
  mLeft = -mNear * mTanH;
  mRight = mNear * mTanH;
  mTop = mNear * mTanV;
  mBottom = -mNear * mTanV;
}

void ZpCamera::setNearDistance(float distance)
{
  // The negated comparison also turns away NaN, which "distance <= 0" would let through.
  if (distance == mNear || !(distance > 0.0f)) return;
  mNear = distance;
  // The view matrix does not depend on this distance, but updateViewMatrix returns early while
  // mViewValid is set, so the projection would never be rebuilt without clearing it too.
  mViewValid = false;
  mProjectionValid = false;
}

void ZpCamera::setFarDistance(float distance)
{
  if (distance == mFar || !(distance > 0.0f)) return;
  mFar = distance;
  mViewValid = false;
  mProjectionValid = false;
}

void ZpCamera::setPosition(const ZptVec3f& position)
{
  if (position == mPosition) return;
  mPosition = position;
  mViewValid = false;
  mChanged = true;
}

void ZpCamera::setOrientation(const ZptRotation& orientation)
{
  if (orientation == mOrientation) return;
  mOrientation = orientation;
  float x, y, z, w;
  mOrientation.getValue(x, y, z, w);
  // The orientation applied to (0, 0, -1).
  mViewDirection.setValue(-2.0f * (x * z + w * y), -2.0f * (y * z - w * x), 2.0f * (x * x + y * y) - 1.0f);
  mViewValid = false;
  mChanged = true;
}

void ZpCamera::setFieldOfView(float angle, float aspect)
{
  if (!(aspect > 0.0f)) aspect = 1.0f;
  mAspect = aspect;
  if (!(angle > 0.0f)) angle = kDefaultFieldOfView;
  if (angle > kMaxFieldOfView) angle = kMaxFieldOfView;
  float half = angle / 2.0f;
  // The angle goes to the smaller dimension and the other follows through the tangent, since width
  // and height scale with tangents, not angles. With angle 0.785398 and aspect 2, tanV is about
  // 0.414 and tanH about 0.828; aspect 0.5 swaps the two.
  if (aspect >= 1.0f) {
    mHalfAngleV = half;
    mHalfAngleH = std::atan(std::tan(half) * aspect);
  } else {
    mHalfAngleH = half;
    mHalfAngleV = std::atan(std::tan(half) / aspect);
  }
  mTanH = std::tan(mHalfAngleH);
  mTanV = std::tan(mHalfAngleV);
  mViewValid = false;
  mProjectionValid = false;
}

void ZpCamera::updateProjection()
{
  mLeft = -mNear * mTanH;
  mRight = mNear * mTanH;
  mTop = mNear * mTanV;
  mBottom = -mNear * mTanV;
  float depth = mNear - mFar;
  // Laid out for row vectors: w becomes -z, and after the divide the near plane lands at -1 and
  // the far plane at 1.
  mProjection = ZptMatrix(1.0f / mTanH, 0.0f, 0.0f, 0.0f,
                          0.0f, 1.0f / mTanV, 0.0f, 0.0f,
                          0.0f, 0.0f, (mNear + mFar) / depth, -1.0f,
                          0.0f, 0.0f, 2.0f * mNear * mFar / depth, 0.0f);
  mProjectionValid = true;
  mProductValid = false;
}

void ZpCamera::updateViewMatrix()
{
  if (mViewValid) return;
  if (!mProjectionValid) updateProjection();
  ZptMatrix translation;
  translation.setTranslate(-mPosition);
  mViewMatrix.setRotate(mOrientation.inverse());
  // The translation has to act first, moving the eye to the origin before the inverse rotation
  // turns the world around it.
  mViewMatrix.multLeft(translation);
  mViewValid = true;
  mProductValid = false;
}

const ZptMatrix& ZpCamera::getViewProjectionMatrix()
{
  if (!mProductValid) {
    mViewProjection = mViewMatrix;
    mViewProjection.multRight(mProjection);
    mProductValid = true;
  }
  return mViewProjection;
}

void ZpCamera::setUpView(KelView* view)
{
  // Runs even without a view, so the matrices are current for later picking.
  updateViewMatrix();
  if (!view) return;
  view->setNearDistance(mNear);
  view->setFarDistance(mFar);
  view->setFieldOfView(2.0f * mTanV);
  view->setViewMatrix(mViewMatrix.getValue());
}

void ZpCamera::screenToWorld(float x, float y, ZptVec3f& nearPoint, ZptVec3f& farPoint)
{
  ZptMatrix inverse = getViewProjectionMatrix().inverse();
  // Window y grows downwards, hence the flip: (0, 0) maps to (-1, 1) and the centre (0.5, 0.5) to
  // (0, 0).
  inverse.multVecMatrix(ZptVec3f(2.0f * x - 1.0f, 1.0f - 2.0f * y, -1.0f), nearPoint);
  inverse.multVecMatrix(ZptVec3f(2.0f * x - 1.0f, 1.0f - 2.0f * y, 1.0f), farPoint);
}

bool ZpCamera::takeChanged()
{
  bool changed = mChanged;
  mChanged = false;
  return changed;
}

void ZpCamera::setUpView(ZpRenderer* renderer) { setUpView(renderer ? renderer->getView() : nullptr); }

void ZpCamera::passChangedFlag(ZpRenderer* renderer)
{
  // Without a renderer the flag is not taken, so the movement stays pending for the next call.
  if (renderer) renderer->cameraChanged = takeChanged() ? 1 : 0;
}
