#pragma once

#include "ZpNodeClass.h"
#include "ZpPrimitiveGeometry.h"

// The Rectangle of the 2D extension: a `size` rectangle in z = 0, facing +z. Its size may
// change by events; each change rebuilds it and drops its box.
class ZpRectangle : public ZpNodeClass<ZpRectangle, ZpPrimitiveGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6106, 0x0002, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x52, 0x65, 0x63, 0x00};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"size", ZpField::SFVec2f, ZpField::ExposedField, "2 2"},
  };

  using ZpNodeClass::ZpNodeClass;

  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  void buildGeometry() override;
  void extendBBox(ZpBox3f& box) override;

private:
  // `size` brought up to date from its route.
  ZptVec2f const& currentSize();
};
