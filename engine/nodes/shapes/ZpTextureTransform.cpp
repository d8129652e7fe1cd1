/*
 * Turns the four fields into one matrix on demand. getMatrix builds it in place and sets valid_; a
 * field event clears valid_ and asks for a redraw, so several events between two draws cost one
 * build.
 */
#include "ZpTextureTransform.h"

#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneRedraw.h"
#include "ZptRotation.h"
#include "ZptVec2f.h"

namespace {
ZpNodeFactoryRegistration const registerTextureTransform{"createZpTextureTransform", &createZpTextureTransform};
}  // namespace

ZpNode* createZpTextureTransform(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpTextureTransform::create(data, proto, sceneManager);
}

uint32_t ZpTextureTransform::eventInChanged(short) {
  nodeChanged(kTransformChanged, this);
  valid_ = false;
  zpRequestRedraw(this);
  return 1;
}

ZptMatrix* ZpTextureTransform::getMatrix() {
  if (valid_) return &matrix_;
  ZpNodeData* data = getNodeData();
  ZptVec2f const c = get<"center">().getValue(data, static_cast<short>(getID<"center">()));
  float const r = get<"rotation">().getValue(data, static_cast<short>(getID<"rotation">()));
  ZptVec2f const s = get<"scale">().getValue(data, static_cast<short>(getID<"scale">()));
  ZptVec2f const t = get<"translation">().getValue(data, static_cast<short>(getID<"translation">()));
  ZptMatrix& m = matrix_;
  m.makeIdentity();
  bool const centred = c[0] != 0.0f || c[1] != 0.0f;
  // Each step is left out at its neutral value, so the default node costs nothing.
  if (centred) {
    m[12] = -c[0];
    m[13] = -c[1];
  }
  // Each further factor goes on the left, so scaling multiplies the first two rows and leaves the
  // -center in the last row unscaled.
  if (s[0] != 1.0f || s[1] != 1.0f) {
    for (int i = 0; i < 4; ++i) {
      m[i] *= s[0];
      m[4 + i] *= s[1];
    }
  }
  if (r != 0.0f) {
    ZptMatrix rotation;
    ZptRotation(0.0f, 0.0f, 1.0f, r).getValue(rotation);
    m.multLeft(rotation);
  }
  if (centred || t[0] != 0.0f || t[1] != 0.0f) {
    float const dx = t[0] + c[0];
    float const dy = t[1] + c[1];
    // Adds dx times row 0 and dy times row 1 to the last row. With center 0.5 0.5 and scale 2 2,
    // m[12] is -0.5 + 0.5 * 2 = 0.5.
    for (int i = 0; i < 3; ++i) m[12 + i] += dx * m[i] + dy * m[4 + i];
  }
  valid_ = true;
  return &matrix_;
}
