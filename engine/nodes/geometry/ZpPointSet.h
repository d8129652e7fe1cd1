#pragma once

#include <vector>

#include "ZpGeometryNode.h"

class KelPointSet;

// The VRML PointSet: unlit points of a Coordinate node, coloured one colour per point
// when the Color node has enough of them. It picks by point and takes no part in
// collision.
class ZpPointSet : public ZpNodeClass<ZpPointSet, ZpGeometryNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6111, 0x0002, 0x5053, 0x80, 0x00, 0x5a, 0x70, 0x50, 0x6f, 0x53, 0x74};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"color", ZpField::SFNode, ZpField::ExposedField},
      {"coord", ZpField::SFNode, ZpField::ExposedField},
  };

  ZpPointSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpPointSet() override;

  uint32_t eventInChanged(short index) override;
  void extendBBox(ZpBox3f& box) override;
  // Points stop nothing: no collision box.
  void extendColBox(ZpBox3f& box) override;
  ZpBox3f const& getColBox() override;
  void destroyKelCaches() override;

  void buildGeometry() override;
  void renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) override;
  // A hit on point i registers primitive 0, i.
  void pickGeometry(ZpPickManager* manager) override;
  int32_t collideGeometry(ZpCollisionManager* manager) override;

  KelPointSet* getPointSet() const { return pointSet_; }

private:
  void releasePointSet();

  KelPointSet* pointSet_ = nullptr;  // one reference
  // The points last handed to the point set, copied: the Coordinate node may change or
  // go before the next build.
  std::vector<float> points_;
};

ZpNode* createZpPointSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
