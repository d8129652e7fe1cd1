/*
 * Keeps a renderer material in step with an appearance node's material, texture and texture
 * transform. Events on these fields only set bits in changeWord_; updateRenderState later turns
 * the bits into settings on material_, and apply hands the result to the view. So
 * updateRenderState has to run before apply for a change to be drawn. Apart from that, the node
 * counts its active parents and passes activation on to its texture; a texture replaced while
 * active is switched by run, after the cascade.
 */
#include "ZpAppearance.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "AuditedSFNode.h"
#include "KelFactory.h"
#include "KelMaterial.h"
#include "KelTexture.h"
#include "KelView.h"
#include "SFNode.h"
#include "ZpLog.h"
#include "ZpMaterial.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeCast.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpSceneRedraw.h"
#include "ZpStatus.h"
#include "ZpTextureNode.h"
#include "ZpTextureTransform.h"

namespace {

ZpNodeFactoryRegistration const registerAppearance{"createZpAppearance", &createZpAppearance};

constexpr uint32_t kScheduleError = 0xc00004fau;
// The phase given to schedule, and to run when it has to be called directly.
constexpr unsigned char kAfterCascade = 3;

// Into [0, 1] for drawing; NaN counts as below. Notes in clamped whether it changed.
float clampUnit(float value, bool& clamped) {
  // NaN fails both comparisons and would pass through unchanged, hence the explicit test. 1.5
  // gives 1 and -0.2 gives 0, each setting clamped. The flag is never reset here, so one flag can
  // collect several calls.
  if (std::isnan(value) || value < 0.0f) {
    clamped = true;
    return 0.0f;
  }
  if (value > 1.0f) {
    clamped = true;
    return 1.0f;
  }
  return value;
}

void clampColour(VbColor const& colour, float out[3], bool& clamped) {
  for (int i = 0; i < 3; ++i) out[i] = clampUnit(colour[i], clamped);
}

}  // namespace

ZpNode* createZpAppearance(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpAppearance::create(data, proto, sceneManager);
}

ZpAppearance::ZpAppearance(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  // Given null, the two setters reset transparency_, texture_ and components_, so the node starts
  // out opaque.
  setMaterialNode(nullptr);
  setTextureNode(nullptr);
}

ZpAppearance::~ZpAppearance() {
  // The renderer material made in updateRenderState is owned here; the scene nodes behind texture_
  // and transform_ are not released.
  if (material_ != nullptr) material_->release();
}

void ZpAppearance::nodeChanged(uint32_t bits, ZpNode* source) {
  // Bits already noted are not passed up again. With the material bit set, a second material event
  // stops here, while a first texture event still goes on. updateRenderState clears the word and
  // so opens the way again.
  if ((bits & ~changeWord_) == 0) return;
  changeWord_ |= bits;
  ZpNode::nodeChanged(bits, source);
}

uint32_t ZpAppearance::eventInChanged(short index) {
  unsigned short const field = static_cast<unsigned short>(index);
  if (field == getID<"material">()) {
    nodeChanged(kMaterialBit, this);
  } else if (field == getID<"texture">()) {
    // An inactive node has no activation to move from the old texture to the new, so only the
    // texture bit is set.
    if (activeParents_ > 0) {
      // The mask keeps the shift within 32 bits; run tests the same bit.
      pendingFields_ |= 1u << (field & 31u);
      ZpSceneManager* manager = getSceneMgr();
      // If the callback can't be scheduled, the switch is made at once, so the old texture doesn't
      // stay active.
      if (zpFailed(schedule(manager != nullptr ? manager->getTransactionManager() : nullptr, kAfterCascade))) {
        ZpLog::postError(kScheduleError, "Failed to schedule post-cascade callback!");
        run(kAfterCascade);
      }
    }
    nodeChanged(kTextureBit, this);
  } else if (field == getID<"textureTransform">()) {
    nodeChanged(kTransformBit, this);
  }
  zpRequestRedraw(this);
  return 1;
}

void ZpAppearance::eventInAboutToChange(short index) {
  // Only a replacement made while active is switched after the cascade; the node held
  // before it is the one to deactivate then.
  if (static_cast<unsigned short>(index) != getID<"texture">() || activeParents_ <= 0) return;
  if (!previousTexture_) previousTexture_ = std::make_unique<AuditedSFNode>();
  // A node already held is not overwritten. When texture A gives way to B and then C in one
  // cascade, A stays here: run deactivates A and activates C, and B is never activated.
  if (previousTexture_->getLocalValue() == nullptr) previousTexture_->setLocalValue(get<"texture">().getLocalValue());
}

uint32_t ZpAppearance::run(unsigned char) {
  unsigned short const texture = getID<"texture">();
  if ((pendingFields_ & (1u << (texture & 31u))) != 0 && previousTexture_) {
    ZpNode* const before = previousTexture_->getLocalValue();
    // The reference keeps the old texture alive once previousTexture_ lets go of it, until it has
    // been deactivated.
    if (before != nullptr) before->ref();
    previousTexture_->setLocalValue(nullptr);
    // If the last parent left before this ran, activateTraverse has already deactivated the old
    // texture and nothing is left to switch.
    if (activeParents_ > 0) {
      if (before != nullptr) before->activateTraverse(0);
      if (ZpNode* now = get<"texture">().getValue(getNodeData(), static_cast<short>(texture))) now->activateTraverse(1);
    }
    if (before != nullptr) before->unref();
  }
  pendingFields_ = 0;
  return 0x20000000u;
}

ZpNode* ZpAppearance::activeTextureNode() {
  // Between a replacement and run, the texture that was activated is still the old one, not the
  // one in the field.
  if (previousTexture_ && previousTexture_->getLocalValue() != nullptr) return previousTexture_->getLocalValue();
  return get<"texture">().getLocalValue();
}

void ZpAppearance::activateTraverse(uint32_t entering) {
  ZpNode* const texture = activeTextureNode();
  if (entering != 0) {
    // Only the first parent to enter and the last to leave reach the texture. With two parents the
    // count goes 0, 1, 2, 1, 0, and the texture is told at the first and last step.
    if (activeParents_ == 0 && texture != nullptr) texture->activateTraverse(entering);
    ++activeParents_;
    return;
  }
  // A leave without a matching enter is ignored, so the count doesn't fall below 0.
  if (activeParents_ < 1) return;
  if (--activeParents_ == 0) {
    if (texture != nullptr) texture->activateTraverse(0);
    nodeChanged(kLeftScene, this);
  }
}

void ZpAppearance::destroyKelCaches() {
  if (material_ != nullptr) {
    material_->release();
    material_ = nullptr;
    viewSerial_ = 0;
  }
  // With all bits set, the next updateRenderState makes a new material and fills in everything
  // again.
  nodeChanged(kAll, this);
  ZpTextureNode* const texture = zpNodeCast<ZpTextureNode>(get<"texture">().getLocalValue());
  if (texture != nullptr) texture->destroyKelCaches();
  // material_ is null by now, so this only records the field's texture and its component count.
  if (texture != texture_) setTextureNode(texture);
}

void ZpAppearance::updateRenderState() {
  if (changeWord_ == 0) return;
  if (material_ == nullptr) {
    ZpSceneManager* manager = getSceneMgr();
    ZpRenderer* renderer = manager != nullptr ? manager->getRenderer() : nullptr;
    KelFactory* factory = renderer != nullptr ? renderer->getFactory() : nullptr;
    // changeWord_ is left as it is, so the changes are kept and tried again at the next call.
    if (factory == nullptr || renderer->getView() == nullptr) return;
    material_ = static_cast<KelMaterial*>(factory->create(static_cast<int>(KelObjectType::Material)));
    if (material_ == nullptr) return;
    viewSerial_ = renderer->getViewSerial();
  }
  ZpNodeData* data = getNodeData();
  if ((changeWord_ & kMaterialBit) != 0)
    setMaterialNode(zpNodeCast<ZpMaterial>(get<"material">().getValue(data, static_cast<short>(getID<"material">()))));
  if ((changeWord_ & kTextureBit) != 0) {
    ZpTextureNode* texture =
        zpNodeCast<ZpTextureNode>(get<"texture">().getValue(data, static_cast<short>(getID<"texture">())));
    // A texture node that has no texture object yet counts as no texture, which also puts
    // components_ at 0.
    if (texture != nullptr && texture->getKelTexture() != nullptr) {
      // Takes the node's change mark, since the texture is being set here anyway; otherwise apply
      // would set it a second time.
      texture->takeTextureChanged();
      setTextureNode(texture);
    } else {
      setTextureNode(nullptr);
    }
  }
  if ((changeWord_ & kTransformBit) != 0) {
    ZpNode* node = get<"textureTransform">().getValue(data, static_cast<short>(getID<"textureTransform">()));
    transform_ = zpNodeCast<ZpTextureTransform>(node);
    // Set for a null transform too, so that removing one also reaches the renderer.
    transformChanged_ = true;
  }
  // Makes apply have the view reload the material. A change of the transform alone doesn't need
  // that.
  if ((changeWord_ & (kMaterialBit | kTextureBit)) != 0) materialChanged_ = true;
  changeWord_ = 0;
}

ZpMaterial* ZpAppearance::getMaterialNode() {
  return zpNodeCast<ZpMaterial>(get<"material">().getValue(getNodeData(), static_cast<short>(getID<"material">())));
}

void ZpAppearance::setMaterialNode(ZpMaterial* material) {
  // Reset before the early returns, so that isTransparent doesn't go on using the last material's
  // value.
  transparency_ = 0.0f;
  if (material_ == nullptr) return;
  // Without a material node the object goes back to its defaults and is drawn unlit.
  if (material == nullptr) {
    material_->resetDefaults();
    material_->setLighting(0);
    return;
  }
  // One flag for all six values, so several bad ones lead to a single warnBadValues call. Only the
  // drawn values are clamped; the node is not written to.
  bool clamped = false;
  float const ambient = clampUnit(material->getAmbientIntensity(), clamped);
  float diffuse[3], specular[3], emissive[3];
  clampColour(material->getDiffuseColor(), diffuse, clamped);
  clampColour(material->getSpecularColor(), specular, clamped);
  clampColour(material->getEmissiveColor(), emissive, clamped);
  transparency_ = clampUnit(material->getTransparency(), clamped);
  float const shininess = clampUnit(material->getShininess(), clamped);
  material_->setAmbientIntensity(ambient);
  material_->setDiffuseColor(diffuse);
  material_->setEmissiveColor(emissive);
  material_->setShininess(shininess);
  material_->setSpecularColor(specular);
  material_->setTransparency(transparency_);
  // A value an event brought after the start is told about here.
  if (clamped) material->warnBadValues();
  material_->setLighting(1);
}

void ZpAppearance::setTextureNode(ZpTextureNode* texture) {
  texture_ = texture;
  if (texture == nullptr) {
    components_ = 0;
    if (material_ != nullptr) material_->setTexture(nullptr);
    return;
  }
  if (material_ != nullptr) {
    KelTexture* object = texture->getKelTexture();
    if (object != nullptr) object->setRepeat(texture->getRepeatS() ? 1 : 0, texture->getRepeatT() ? 1 : 0);
    material_->setTexture(object);
  }
  // Recorded even without a renderer material, so isTransparent can answer before one exists.
  components_ = texture->getComponents();
}

void ZpAppearance::apply(ZpRenderer* renderer) {
  if (texture_ != nullptr && material_ != nullptr) {
    // When the texture node reports a change, it is set again in full, because its object and
    // component count may both be different.
    if (texture_->isTextureChanged() != 0 && texture_->takeTextureChanged() != 0) {
      setTextureNode(texture_);
    } else if (KelTexture* object = material_->getTexture()) {
      // The texture of an image file is shared by every node that names the file, each
      // with its own wrapping: the view reads it when this material makes it current.
      object->setRepeat(texture_->getRepeatS() ? 1 : 0, texture_->getRepeatT() ? 1 : 0);
    }
    // Reached only with a texture and a material. Until then transformChanged_ stays set, so the
    // change isn't lost.
    renderer->setTextureTransform(transformChanged_ ? 1 : 0, transform_);
    transformChanged_ = false;
  }
  if (KelView* view = renderer->getView()) {
    view->setMaterial(material_);
    // The view keeps what it loaded of its current material and reloads only when another
    // one becomes current: a material alone in the view would keep its old values.
    if (materialChanged_) view->clearMaterialFlags(~0u);
  }
  materialChanged_ = false;
}

// Two components are grey with alpha and four are colour with alpha, so either counts as
// transparent whatever the pixels hold. Three components with transparency 0.25 also give 1; with
// transparency 0 they give 0.
int32_t ZpAppearance::isTransparent() { return components_ == 2 || components_ == 4 || transparency_ > 0.0f ? 1 : 0; }

float ZpAppearance::getTransparency() { return transparency_; }
