#pragma once

#include <cstdint>

#include "ZpNodeClass.h"

class KelTexture;

// Base of every node that may stand in an Appearance's texture field. It holds the
// render texture object its subclass builds (one reference, released by the subclass)
// and tells the Appearance when that object was replaced: the subclass puts the new
// object in place, calls announceTexture and its holders hear 0x002.
class ZpTextureNode : public ZpNodeClass<ZpTextureNode, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0003, 0x5458, 0x80, 0x00, 0x5a, 0x70, 0x54, 0x65, 0x78, 0x74};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"repeatS", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"repeatT", ZpField::SFBool, ZpField::Field, "TRUE"},
  };

  // The change a holder hears when the texture object was replaced or dropped.
  static constexpr uint32_t kTextureChanged = 0x002;
  // What the holders hear when the node leaves the active scene graph.
  static constexpr uint32_t kLeftScene = 0x800;

  ZpTextureNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  // Counts active parents; leaving the last one sends 0x800.
  void activateTraverse(uint32_t entering) override;
  // Tells the holders 0x002 so that they fetch the texture object again. A subclass
  // that owns an object releases it first, then calls this.
  void destroyKelCaches() override;

  virtual void setTextureChanged(int32_t flag) { textureChanged_ = flag; }
  virtual int32_t isTextureChanged() { return textureChanged_; }
  // Here the same answer as isTextureChanged, the flag kept; a subclass may clear it.
  virtual int32_t takeTextureChanged() { return textureChanged_; }
  // The texture object, no reference added; null while none is built.
  virtual KelTexture* getKelTexture() { return kelTexture_; }
  // Image property bits; non-zero when the alpha of the image is binary.
  virtual int32_t getImageFlags() { return 0; }
  virtual int32_t getComponents() { return components_; }

  // The two repeat fields as stored (no routes: they are plain fields).
  bool getRepeatS() const { return get<"repeatS">().getLocalValue(); }
  bool getRepeatT() const { return get<"repeatT">().getLocalValue(); }
  int32_t getActiveParentCount() const { return activeParents_; }

protected:
  // The object now in place (its reference passes to the node; the previous one must
  // have been released), the component count of its image (1 to 4; 0 with no object)
  // and the changed flag; then the holders hear 0x002.
  void announceTexture(KelTexture* texture, int32_t components);
  void setKelTexture(KelTexture* texture) { kelTexture_ = texture; }
  void setComponents(int32_t components) { components_ = components; }

private:
  int32_t textureChanged_ = 0;
  int32_t components_ = 0;
  KelTexture* kelTexture_ = nullptr;
  int32_t activeParents_ = 0;
};
