/*
 * Builds a Transform's matrix from its five fields and tells the base class which events make that
 * matrix stale. Drawing and picking share the one result.
 */
#include "ZpTransform.h"

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerTransform{"createZpTransform", &ZpTransform::create};
}  // namespace

bool ZpTransform::isMatrixField(short index) {
  // Asked on every event the Transform gets: the fields animations drive most come first.
  return index == static_cast<short>(getID<"translation">()) || index == static_cast<short>(getID<"rotation">()) ||
         index == static_cast<short>(getID<"scale">()) || index == static_cast<short>(getID<"center">()) ||
         index == static_cast<short>(getID<"scaleOrientation">());
}

void ZpTransform::buildMatrix() {
  ZpNodeData* const data = getNodeData();
  ZptVec3f const translation = get<"translation">().getValue(data, static_cast<short>(getID<"translation">()));
  ZptRotation const rotation = get<"rotation">().getValue(data, static_cast<short>(getID<"rotation">()));
  ZptVec3f const scale = get<"scale">().getValue(data, static_cast<short>(getID<"scale">()));
  // Written as a negated test so that a NaN, which fails every comparison, is reported as well.
  if (!(scale[0] > 0.0f && scale[1] > 0.0f && scale[2] > 0.0f)) {
    ZpLog::postWarn(kIllegalScale, "Transform with illegal scale factor (%f, %f, %f) encountered.",
                    static_cast<double>(scale[0]), static_cast<double>(scale[1]), static_cast<double>(scale[2]));
    // Only a scale that is zero on all three axes hides the subtree: 0 0 0 sets the flag, while 0
    // 1 1 is warned about and still goes into the matrix.
    degenerate_ = scale[0] == 0.0f && scale[1] == 0.0f && scale[2] == 0.0f;
  }
  ZptRotation const orientation =
      get<"scaleOrientation">().getValue(data, static_cast<short>(getID<"scaleOrientation">()));
  ZptVec3f const centre = get<"center">().getValue(data, static_cast<short>(getID<"center">()));
  matrix_.setTransform(translation, rotation, scale, orientation, centre);
  pickMatrix_ = matrix_;
}
