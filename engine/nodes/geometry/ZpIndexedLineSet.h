#pragma once

#include "ZpGeometryNode.h"
#include "ZpIndexListCheck.h"

class KelLineSet;

// The VRML IndexedLineSet: unlit polylines through the points of a Coordinate node,
// coloured per vertex or per polyline. Its lists are checked as a face set's are,
// reduced to coordinates and colours; unusable coordinates draw nothing, unusable
// colours draw uncoloured lines. It picks by segment and takes no part in collision.
class ZpIndexedLineSet : public ZpNodeClass<ZpIndexedLineSet, ZpGeometryNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6111, 0x0001, 0x494c, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x4c, 0x53, 0x31};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_colorIndex", ZpField::MFInt32, ZpField::EventIn},
      {"set_coordIndex", ZpField::MFInt32, ZpField::EventIn},
      {"color", ZpField::SFNode, ZpField::ExposedField},
      {"coord", ZpField::SFNode, ZpField::ExposedField},
      {"colorIndex", ZpField::MFInt32, ZpField::Field},
      {"colorPerVertex", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"coordIndex", ZpField::MFInt32, ZpField::Field},
  };

  ZpIndexedLineSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpIndexedLineSet() override;

  uint32_t eventInChanged(short index) override;
  void nodeChanged(uint32_t bits, ZpNode* source) override;
  void extendBBox(ZpBox3f& box) override;
  // Lines stop nothing: no collision box.
  void extendColBox(ZpBox3f& box) override;
  ZpBox3f const& getColBox() override;
  void destroyKelCaches() override;

  void buildGeometry() override;
  void renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) override;
  // A hit on segment i (entries i and i + 1 of coordIndex) registers primitive i, 0.
  void pickGeometry(ZpPickManager* manager) override;
  int32_t collideGeometry(ZpCollisionManager* manager) override;

  KelLineSet* getLineSet() const { return lineSet_; }

private:
  // Checks the requested lists; false for an empty coordIndex.
  bool check();
  void releaseLineSet();

  KelLineSet* lineSet_ = nullptr;  // one reference
  uint32_t request_ = ZpIndexListCheck::kAll;
  uint32_t unusable_ = ZpIndexListCheck::kAll;
};

ZpNode* createZpIndexedLineSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
