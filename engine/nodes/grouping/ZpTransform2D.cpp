/*
 * Builds the two matrices of a Transform2D from its fields, lifting the plane's values into three
 * dimensions. Drawing and picking differ in their z scale alone.
 */
#include "ZpTransform2D.h"

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerTransform2D{"createZpTransform2D", &ZpTransform2D::create};
}  // namespace

bool ZpTransform2D::isMatrixField(short index) {
  return index == static_cast<short>(getID<"center">()) ||
         index == static_cast<short>(getID<"rotationAngle">()) || index == static_cast<short>(getID<"scale">()) ||
         index == static_cast<short>(getID<"scaleOrientation">()) ||
         index == static_cast<short>(getID<"translation">());
}

void ZpTransform2D::buildMatrix() {
  ZpNodeData* const data = getNodeData();
  ZptVec2f const translation = get<"translation">().getValue(data, static_cast<short>(getID<"translation">()));
  float const angle = get<"rotationAngle">().getValue(data, static_cast<short>(getID<"rotationAngle">()));
  ZptVec2f const scale = get<"scale">().getValue(data, static_cast<short>(getID<"scale">()));
  // The negated form also catches a NaN scale.
  if (!(scale[0] > 0.0f && scale[1] > 0.0f)) {
    ZpLog::postWarn(kIllegalScale, "Transform2D with illegal scale factor (%f, %f) encountered.",
                    static_cast<double>(scale[0]), static_cast<double>(scale[1]));
    // Judged on x and y alone: the zero z scale of the drawn matrix does not count as degenerate.
    degenerate_ = scale[0] == 0.0f && scale[1] == 0.0f;
  }
  float const orientation =
      get<"scaleOrientation">().getValue(data, static_cast<short>(getID<"scaleOrientation">()));
  ZptVec2f const centre = get<"center">().getValue(data, static_cast<short>(getID<"center">()));
  ZptVec3f const t(translation[0], translation[1], 0.0f);
  // A turn in the x-y plane is a rotation about the z axis, for the angle and the scale
  // orientation alike.
  ZptRotation const r(0.0f, 0.0f, 1.0f, angle);
  ZptRotation const so(0.0f, 0.0f, 1.0f, orientation);
  ZptVec3f const c(centre[0], centre[1], 0.0f);
  // With scale 2 3 and the other fields at their defaults, the point 1 2 5 is drawn at 2 6 0 but
  // picked at 2 6 5.
  matrix_.setTransform(t, r, ZptVec3f(scale[0], scale[1], 0.0f), so, c);
  pickMatrix_.setTransform(t, r, ZptVec3f(scale[0], scale[1], 1.0f), so, c);
}
