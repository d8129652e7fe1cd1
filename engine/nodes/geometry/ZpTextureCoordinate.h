#pragma once

#include "KelTexCoords.h"
#include "ZpNodeClass.h"
#include "ZpPropertyArray.h"

// The VRML TextureCoordinate node: the texture coordinates of an indexed geometry, handed to the back-end as one array on request. A change tells the holders with the texture-coordinates bit.
class ZpTextureCoordinate : public ZpNodeClass<ZpTextureCoordinate, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6107, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x50, 0x72, 0x6f, 0x02};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"point", ZpField::MFVec2f, ZpField::ExposedField},
  };
  static constexpr uint32_t kChangeBit = 0x020;

  using ZpNodeClass::ZpNodeClass;

  // The array of the current values, owned by the node; null when the back-end gives none.
  KelTexCoords* getKelTexCoords();

  uint32_t eventInChanged(short index) override;
  void destroyKelCaches() override;

private:
  ZpPropertyArray array_{KelObjectType::TexCoords};
};
