#pragma once

#include <vector>

#include "KelCoordinates.h"
#include "ZpNodeClass.h"
#include "ZpPropertyArray.h"

// The Coordinate2D node of the 2D extension: flat points, handed to the back-end as a
// coordinate array of points in z = 0. A change tells the holders with the coordinates bit.
class ZpCoordinate2D : public ZpNodeClass<ZpCoordinate2D, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6107, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x43, 0x6f, 0x6f, 0x32};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"point", ZpField::MFVec2f, ZpField::ExposedField},
  };
  static constexpr uint32_t kChangeBit = 0x010;

  using ZpNodeClass::ZpNodeClass;

  // The array of the current points, owned by the node; null when the back-end gives none.
  KelCoordinates* getKelCoordinates();

  uint32_t eventInChanged(short index) override;
  void destroyKelCaches() override;

private:
  ZpPropertyArray array_{KelObjectType::Coordinates};
  std::vector<float> points3D_;
};
