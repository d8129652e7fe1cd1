#pragma once

#include <cstdint>
#include <memory>

#include "ZpAppearanceSetUp.h"
#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"

class AuditedSFNode;
class KelMaterial;
class ZpMaterial;
class ZpTextureNode;
class ZpTextureTransformSource;

// The VRML97 Appearance node. It owns the render material through which a Shape's look
// reaches the back-end: its Material's values clamped to [0, 1], its texture's object and
// its TextureTransform's matrix. The material is brought up to date when the Shape asks
// before a draw, and the Shape learns from it whether to draw the shape last.
//
// A texture replaced while the node is active is switched after the cascade, so that the
// texture held before is deactivated and the last one activated, once.
class ZpAppearance : public ZpNodeClass<ZpAppearance, ZpNode>,
                     public ZpPostCascadeCallback,
                     public ZpAppearanceSetUp {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0007, 0x4150, 0x80, 0x00, 0x5a, 0x70, 0x41, 0x70, 0x70, 0x72};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"material", ZpField::SFNode, ZpField::ExposedField},
      {"texture", ZpField::SFNode, ZpField::ExposedField},
      {"textureTransform", ZpField::SFNode, ZpField::ExposedField},
  };

  static constexpr uint32_t kMaterialBit = 0x001;
  static constexpr uint32_t kTextureBit = 0x002;
  static constexpr uint32_t kTransformBit = 0x004;
  static constexpr uint32_t kAll = 0x007;
  static constexpr uint32_t kLeftScene = 0x800;

  ZpAppearance(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpAppearance() override;

  // Passes a notification up when it adds a bit to the change word.
  void nodeChanged(uint32_t bits, ZpNode* source) override;
  uint32_t eventInChanged(short index) override;
  void eventInAboutToChange(short index) override;
  void activateTraverse(uint32_t entering) override;
  // Drops the material (its holders hear 0x007) and the texture's render object.
  void destroyKelCaches() override;

  // Applies the change word to the material; a material the back-end did not make
  // leaves the word, so that the next draw tries again.
  virtual void updateRenderState();
  // Sets the material (and the texture transform, with a texture) up for one draw.
  void apply(ZpRenderer* renderer) override;
  // A texture with alpha (2 or 4 components) or a transparency above 0.
  virtual int32_t isTransparent();
  virtual float getTransparency();
  virtual void setMaterialNode(ZpMaterial* material);
  virtual void setTextureNode(ZpTextureNode* texture);

  uint32_t getChangeWord() const { return changeWord_; }
  // The number of the render view the material was made for; 0 for none.
  uint32_t getViewSerial() const { return viewSerial_; }
  ZpTextureNode* getTextureNode() const { return texture_; }
  // The Material its field holds now (a PROTO instance's first node), or null.
  ZpMaterial* getMaterialNode();
  KelMaterial* getKelMaterial() const { return material_; }
  int32_t getActiveParentCount() const { return activeParents_; }

protected:
  uint32_t run(unsigned char priority) override;

private:
  // The node texture stands for now: the one held before the cascade, else the field's.
  ZpNode* activeTextureNode();

  int32_t components_ = 0;
  bool transformChanged_ = false;
  // The material's values changed since the view last took it.
  bool materialChanged_ = false;
  uint32_t changeWord_ = kAll;
  int32_t activeParents_ = 0;
  uint32_t pendingFields_ = 0;
  float transparency_ = 0.0f;
  ZpTextureTransformSource* transform_ = nullptr;
  std::unique_ptr<AuditedSFNode> previousTexture_;
  ZpTextureNode* texture_ = nullptr;
  KelMaterial* material_ = nullptr;
  uint32_t viewSerial_ = 0;
};

ZpNode* createZpAppearance(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
