/*
 * Keeps the state a geometry shares with its holders: the word of pending changes, the cached box
 * and the count of active parents. Changes gather in the word through nodeChanged and stay there
 * until a build clears it; asking for the box may run that build, by way of extendBBox. A build
 * that finds no renderer calls deferBuild, which keeps both the request and the box open.
 */
#include "ZpGeometryNode.h"

#include <string>
#include <utility>

#include "ZpCountSetting.h"
#include "ZpLog.h"
#include "ZpRenderer.h"
#include "ZpSceneRedraw.h"
#include "ZpSceneManager.h"

ZpGeometryNode::ZpGeometryNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                               unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

void ZpGeometryNode::nodeChanged(uint32_t bits, ZpNode* source) {
  if ((bits & kBoxBits) != 0) invalidateBBox();
  // With 0x040 pending, another 0x040 stops here, but 0x050 adds 0x010 and climbs.
  if ((bits & ~changeWord_) == 0) return;
  changeWord_ |= bits;
  ZpNode::nodeChanged(bits, source);
}

uint32_t ZpGeometryNode::eventInChanged(short) {
  nodeChanged(eventChange, this);
  zpRequestRedraw(this);
  return 1;
}

ZpBox3f const& ZpGeometryNode::getBBox() {
  if (boxValid_) return box_;
  ZpBox3f local;
  // Reset before extendBBox, as a build inside it may set the flag again through deferBuild; the
  // box then stays invalid and is worked out anew on the next request.
  buildDeferred_ = false;
  extendBBox(local);
  // Valid only after extendBBox, whose build must not see a valid box.
  boxValid_ = !buildDeferred_;
  box_ = local;
  return box_;
}

void ZpGeometryNode::invalidateBBox() { boxValid_ = false; }

void ZpGeometryNode::activateTraverse(uint32_t entering) {
  if (entering != 0) {
    ++activeParents_;
    return;
  }
  // A leave without a matching enter is ignored, so the count never goes negative.
  if (activeParents_ <= 0) return;
  if (--activeParents_ == 0) nodeChanged(kLeftScene, this);
}

uint32_t ZpGeometryNode::isCulled(ZpRenderer* renderer) {
  ZpBox3f const& box = getBBox();
  float const* clip = renderer->getModelViewProjectionMatrix();
  uint32_t mask = renderer->clipMask;
  return box.isOutsideView(clip, mask);
}

ZpRenderer* ZpGeometryNode::getSceneRenderer() const {
  ZpSceneManager* manager = getSceneMgr();
  return manager != nullptr ? manager->getRenderer() : nullptr;
}

KelFactory* ZpGeometryNode::getSceneFactory() const {
  ZpRenderer* renderer = getSceneRenderer();
  return renderer != nullptr ? renderer->getFactory() : nullptr;
}

void ZpGeometryNode::deferBuild(uint32_t bits) {
  changeWord_ |= bits;
  boxValid_ = false;
  buildDeferred_ = true;
}

bool ZpGeometryNode::withinVertexLimit(char const* type, int64_t vertices) {
  // The old claim goes back first, or a rebuild would compete with its own earlier vertices for
  // the budget.
  vertexClaim_.giveBack();
  ZpCountSetting const setting("HALVORN_GEOMETRY_LIMIT", kDefaultVertexLimit);
  int64_t const limit = setting.get();
  ZpSceneManager* const manager = getSceneMgr();
  if (vertices > limit) {
    // The world's first such node is told here; the others on one line with their count.
    bool const tell = manager != nullptr ? manager->getDrawBudget()->refuseOneNode() : true;
    if (tell && !std::exchange(limitWarned_, true))
      ZpLog::postWarn(0x800006c1u, "%s would make %lld vertices, more than the %lld one geometry may make (%s); it is not drawn",
                      type, static_cast<long long>(vertices), static_cast<long long>(limit), setting.name());
    return false;
  }
  if (manager == nullptr) return true;
  ZpDrawBudget& budget = *manager->getDrawBudget();
  if (budget.claim(ZpDrawBudget::Kind::Geometry, vertices, vertexClaim_)) return true;
  budget.refuse(ZpDrawBudget::Kind::Geometry, std::string(type) + " of " + std::to_string(vertices) + " vertices");
  return false;
}
