/*
 * Turns the fogType text into a mode and gives the renderer a fog whose range follows the scale
 * above the node. Binding sets a non-zero kid type, which lets preRenderTraverse measure scale_;
 * set then multiplies visibilityRange by it. The traversal has to come before set in a frame, or
 * set works with the scale of an earlier one.
 */
#include "ZpFog.h"

#include <cmath>

#include "VbColor.h"
#include "VbString.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registerFog{"createZpFog", &ZpFog::create};

// Reads only the first three elements of the row (4, 5 and 6 for row 1), so the translation in
// elements 12 to 14 stays out of the scale.
float axisLength(ZptMatrix const& m, int row) {
  return std::sqrt(m[row * 4] * m[row * 4] + m[row * 4 + 1] * m[row * 4 + 1] + m[row * 4 + 2] * m[row * 4 + 2]);
}

}  // namespace

ZpFog::ZpFog(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  if (ZpBindingStackMgr* manager = getManager()) manager->registerKind(kindIndex, "Fog");
}

void ZpFog::parseFogType() {
  VbString const type = get<"fogType">().getValue(getNodeData(), getID<"fogType">());
  if (type == VbString("LINEAR")) {
    mode_ = 1;
  } else if (type == VbString("EXPONENTIAL")) {
    mode_ = 2;
  } else {
    // An unknown word switches the fog off instead of keeping the former mode.
    mode_ = 0;
    if (warned_.first(getID<"fogType">()))
      ZpLog::postWarn(kInvalidFogType, "%s is not a valid fog type", type.getString());
  }
}

void ZpFog::requestRedraw() {
  if (ZpSceneManager* scene = getSceneMgr()) scene->requestRedraw(0);
}

void ZpFog::checkRange() {
  float const range = get<"visibilityRange">().getValue(getNodeData(), getID<"visibilityRange">());
  // The sign is tested first, so that a valid range does not use up the field's single warning.
  if (range < 0.0f && warned_.first(getID<"visibilityRange">()))
    ZpLog::postWarn(kNegativeRangeWarning, "Fog visibilityRange %g is negative", static_cast<double>(range));
}

void ZpFog::initialize(ZpSceneManager* sceneManager) {
  // mode_ starts at 0, so without this even the default "LINEAR" would show no fog until a fogType
  // event came.
  parseFogType();
  checkRange();
  ZpBindableNode::initialize(sceneManager);
}

uint32_t ZpFog::eventInChanged(short index) {
  if (index == static_cast<short>(getID<"fogType">())) {
    int32_t const before = mode_;
    parseFogType();
    if (mode_ != before) requestRedraw();
    return 1;
  }
  if (index == static_cast<short>(getID<"visibilityRange">())) {
    checkRange();
    // Without a mode the range has no effect on the picture, so no frame is needed.
    if (mode_ != 0) requestRedraw();
    return 1;
  }
  return ZpBindableNode::eventInChanged(index);
}

int ZpFog::bind(int reason) {
  if (isInActiveSceneGraph() == 0) {
    kidType_ = 0;
    nodeChanged(0, this);
    return 0;
  }
  // Set before nodeChanged, so that getKidType already answers with the new type when the change
  // is told.
  kidType_ = kBoundKid;
  ZpBindableNode::bind(reason);
  nodeChanged(0, this);
  return 1;
}

void ZpFog::unbind(int reason) {
  kidType_ = 0;
  ZpBindableNode::unbind(reason);
}

void ZpFog::preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) {
  // An unbound fog has kid type 0 and fails this test for every mask.
  if (renderer == nullptr || (kindMask & getKidType()) == 0) return;
  ZptMatrix const& m = renderer->getCurrentMatrix();
  // The mean of the three axes: scales of 2, 2 and 5 give 3, and a visibilityRange of 10 then
  // reaches 30.
  scale_ = (axisLength(m, 0) + axisLength(m, 1) + axisLength(m, 2)) / 3.0f;
}

void ZpFog::set(ZpRenderer* renderer) {
  if (renderer == nullptr) return;
  float const range = get<"visibilityRange">().getValue(getNodeData(), getID<"visibilityRange">()) * scale_;
  // Written as a negation so that NaN clears the fog too, along with zero and negative ranges.
  if (mode_ == 0 || !(range > 0.0f)) {
    renderer->clearFog();
    return;
  }
  renderer->setFog(mode_, get<"color">().getValue(getNodeData(), getID<"color">()), range);
}
