#pragma once

#include <span>

#include "ZpGeometryNode.h"

class KelCoordinates;
class KelPointSet;

// The VRML PointSet: unlit points of a Coordinate node, coloured one colour per point
// when the Color node has enough of them. It picks by point and takes no part in
// collision. Its points count against the vertices one geometry may make: beyond the
// bound it warns once and draws nothing, and no render array is made of them.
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

  // The points handed to the point set, read where the Coordinate node's array keeps them;
  // empty with none.
  std::span<float const> points() const;

  KelPointSet* pointSet_ = nullptr;  // one reference
  // The array handed to the point set, one reference: the Coordinate node may change or go
  // before the next build.
  KelCoordinates* coordinates_ = nullptr;
};

ZpNode* createZpPointSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
