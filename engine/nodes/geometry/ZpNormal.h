#pragma once

#include "KelNormals.h"
#include "ZpNodeClass.h"
#include "ZpPropertyArray.h"

// The VRML Normal node: the normals of an indexed geometry, handed to the back-end as one normal array on request. A change tells the holders with the normals bit.
class ZpNormal : public ZpNodeClass<ZpNormal, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6107, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x50, 0x72, 0x6f, 0x01};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"vector", ZpField::MFVec3f, ZpField::ExposedField},
  };
  static constexpr uint32_t kChangeBit = 0x040;

  using ZpNodeClass::ZpNodeClass;

  // The array of the current values, owned by the node; null when the back-end gives none.
  KelNormals* getKelNormals();

  uint32_t eventInChanged(short index) override;
  void destroyKelCaches() override;

private:
  ZpPropertyArray array_{KelObjectType::Normals};
};
