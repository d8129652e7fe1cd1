#pragma once

#include "KelCoordinates.h"
#include "ZpNodeClass.h"
#include "ZpPropertyArray.h"

// The VRML Coordinate node: the points of an indexed geometry, handed to the back-end as
// one coordinate array on request. A change tells the holders with the coordinates bit.
class ZpCoordinate : public ZpNodeClass<ZpCoordinate, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6107, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x43, 0x6f, 0x6f, 0x33};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"point", ZpField::MFVec3f, ZpField::ExposedField},
  };
  static constexpr uint32_t kChangeBit = 0x010;

  using ZpNodeClass::ZpNodeClass;

  // The array of the current points, owned by the node; null when the back-end gives none.
  KelCoordinates* getKelCoordinates();
  // How many points the field holds, whether or not an array was made of them.
  int32_t getPointCount() const { return get<"point">().getNum(); }

  uint32_t eventInChanged(short index) override;
  void destroyKelCaches() override;

private:
  ZpPropertyArray array_{KelObjectType::Coordinates};
};
