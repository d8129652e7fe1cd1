#pragma once

#include <cstdint>
#include <memory>

#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"

class AuditedSFNode;
class ZpAppearance;
class ZpGeometryNode;

// The VRML97 Shape node, the one node that draws geometry. Every draw brings the
// render objects of its appearance and geometry up to date from the change bits both
// sent, skips what lies outside the view, hands a transparent shape to the renderer to
// draw after the opaque scene (when it sorts transparency), sets the appearance up and
// lets the geometry draw.
//
// A node replaced while the shape is active is switched after the cascade, so that
// the node held before is deactivated and the last one activated, once.
class ZpShape : public ZpNodeClass<ZpShape, ZpNode>, public ZpPostCascadeCallback {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0008, 0x5348, 0x80, 0x00, 0x5a, 0x70, 0x53, 0x68, 0x61, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"appearance", ZpField::SFNode, ZpField::ExposedField},
      {"geometry", ZpField::SFNode, ZpField::ExposedField},
  };

  static constexpr uint32_t kAppearanceBits = 0x007;
  static constexpr uint32_t kGeometryBits = 0x7f8;
  static constexpr uint32_t kLeftScene = 0x800;
  static constexpr uint32_t kEverything = 0x7ff;

  ZpShape(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpShape() override;

  // Takes the two fields' nodes (a node of the wrong kind is logged and left out) and
  // asks for a full build.
  void initialize(ZpSceneManager* sceneManager) override;
  void renderTraverse(ZpRenderer* renderer) override;
  void pick(ZpPickManager* manager) override;
  void collide(ZpCollisionManager* manager) override;
  ZpBox3f const& getBBox() override;
  void extendBBox(ZpBox3f& box) override;
  void extendColBox(ZpBox3f& box) override;
  void activateTraverse(uint32_t entering) override;
  void destroyKelCaches() override;
  void eventInAboutToChange(short index) override;
  uint32_t eventInChanged(short index) override;
  // Collects the bits and tells the holders 0x040, every time.
  void nodeChanged(uint32_t bits, ZpNode* source) override;

  ZpAppearance* getAppearance() const { return appearance_; }
  ZpGeometryNode* getGeometry() const { return geometry_; }
  uint32_t getChangeWord() const { return changeWord_; }
  int32_t getActiveParentCount() const { return activeParents_; }

protected:
  uint32_t run(unsigned char priority) override;

private:
  // Brings the render objects up to date before a draw or a collision; renderer is the
  // one the objects are for (null: no view to compare with).
  void applyChanges(ZpRenderer* renderer);
  void readGeometry();
  void readAppearance();
  // The node a field stands for now: the one held before the cascade, else the field's.
  ZpNode* activeNode(std::unique_ptr<AuditedSFNode> const& previous, SFNode const& field) const;
  // Deactivates what previous holds and activates what field holds now (only while
  // active), and empties previous.
  void switchNode(std::unique_ptr<AuditedSFNode>& previous, SFNode& field, short index);

  uint32_t changeWord_ = 0;
  ZpAppearance* appearance_ = nullptr;
  ZpGeometryNode* geometry_ = nullptr;
  int32_t activeParents_ = 0;
  uint32_t pendingFields_ = 0;
  std::unique_ptr<AuditedSFNode> previousAppearance_;
  std::unique_ptr<AuditedSFNode> previousGeometry_;
};

ZpNode* createZpShape(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
