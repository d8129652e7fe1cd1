/*
 * Stores the texture state first and tells the holders last, so a holder that reads back during
 * the call finds the new values.
 */
#include "ZpTextureNode.h"

ZpTextureNode::ZpTextureNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                             unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

void ZpTextureNode::activateTraverse(uint32_t entering) {
  if (entering != 0) {
    ++activeParents_;
    return;
  }
  // A leave without a matching enter is dropped, so the count never goes negative.
  if (activeParents_ <= 0) return;
  if (--activeParents_ == 0) ZpNode::nodeChanged(kLeftScene, this);
}

void ZpTextureNode::destroyKelCaches() { ZpNode::nodeChanged(kTextureChanged, this); }

void ZpTextureNode::announceTexture(KelTexture* texture, int32_t components) {
  kelTexture_ = texture;
  components_ = texture != nullptr ? components : 0;
  textureChanged_ = 1;
  ZpNode::nodeChanged(kTextureChanged, this);
}
