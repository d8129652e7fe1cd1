#pragma once

#include "ZpNodeClass.h"
#include "ZpTextureTransformSource.h"
#include "ZptMatrix.h"

// The VRML97 TextureTransform node: its four fields as one texture-coordinate matrix,
// computed on demand and kept until the next field event. A coordinate is translated by
// translation and center, rotated, scaled and translated back by -center.
class ZpTextureTransform : public ZpNodeClass<ZpTextureTransform, ZpNode>, public ZpTextureTransformSource {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0006, 0x5454, 0x80, 0x00, 0x5a, 0x70, 0x54, 0x78, 0x54, 0x66};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"center", ZpField::SFVec2f, ZpField::ExposedField, "0 0"},
      {"rotation", ZpField::SFFloat, ZpField::ExposedField, "0"},
      {"scale", ZpField::SFVec2f, ZpField::ExposedField, "1 1"},
      {"translation", ZpField::SFVec2f, ZpField::ExposedField, "0 0"},
  };
  static constexpr uint32_t kTransformChanged = 0x004;

  using ZpNodeClass::ZpNodeClass;

  // Any field: the holders hear 0x004, the matrix is computed again, a redraw.
  uint32_t eventInChanged(short index) override;

  // T(translation + center) * R(rotation) * S(scale) * T(-center), for row vectors;
  // valid as long as the node lives.
  ZptMatrix* getMatrix();
  ZptMatrix const& getTextureMatrix() override { return *getMatrix(); }

private:
  ZptMatrix matrix_;
  bool valid_ = false;
};

ZpNode* createZpTextureTransform(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
