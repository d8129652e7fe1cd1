#include "ZpMovingGeometry.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "MFVec3f.h"
#include "SFNode.h"
#include "SField.h"
#include "VbString.h"
#include "ZpMatrixGroup.h"
#include "ZpNode.h"
#include "ZpNodeChildren.h"
#include "ZpNodeData.h"
#include "ZpQuietSteps.h"
#include "ZpRouteIn.h"
#include "ZpRouteList.h"
#include "ZptMatrix.h"

namespace {

// Nodes met along the paths of the walk, a shared node once per path: a world that shares
// its moving parts more often than this is not bounded.
constexpr size_t kMostVisits = 200000;
// Deeper than a file may nest its nodes: a group inside itself.
constexpr int kDeepest = 1500;

bool is(char const* type, char const* name) { return type != nullptr && std::strcmp(type, name) == 0; }

int indexOf(ZpNodeData* data, char const* field) { return data->getFieldIndex(VbString(field), 0, 0); }

ZpRouteIn* routesInto(ZpNodeData* data, int field) {
  ZpRouteList* const list = data->getRouteList();
  return list != nullptr && list->hasField(field) ? list->getRouteIns(field) : nullptr;
}

bool hearsAnyRoute(ZpNodeData* data) {
  for (int i = 0; i < data->getNumFields(); ++i)
    if (routesInto(data, i) != nullptr) return true;
  return false;
}

bool extendFinite(ZpBox3f& box, ZptVec3f const& value) {
  if (!std::isfinite(value[0]) || !std::isfinite(value[1]) || !std::isfinite(value[2])) return false;
  box.extend(value);
  return true;
}

// Extends hull by every value field of data may hold: its own, and those of the
// interpolators of kind `from` routed into it, each its keys' values or between them.
bool extendByValues(ZpNodeData* data, char const* field, char const* from, ZpBox3f& hull) {
  int const index = indexOf(data, field);
  ZpField* const own = data->getField(index);
  if (own == nullptr) return false;
  if (own->getType() == ZpField::SFVec3f) {
    if (!extendFinite(hull, static_cast<SField<ZptVec3f>*>(own)->getLocalValue())) return false;
  } else if (own->getType() == ZpField::MFVec3f) {
    auto const* list = static_cast<MFVec3f*>(own);
    for (int i = 0; i < list->getNum(); ++i)
      if (!extendFinite(hull, list->get1LocalValue(i))) return false;
  } else {
    return false;
  }
  for (ZpRouteIn* in = routesInto(data, index); in != nullptr; in = in->getNextIn()) {
    ZpNodeData* const source = in->getPeer();
    if (source == nullptr || !is(ZpQuietSteps::typeOf(source->getNode()), from) ||
        std::strcmp(source->getFieldName(in->getPeerField()).getString(), "value_changed") != 0)
      return false;
    if (!extendByValues(source, "value_changed", "", hull)) return false;
    // Keys that routes change are not known before they come.
    int const keys = indexOf(source, "keyValue");
    ZpField* const keyValue = source->getField(keys);
    if (keyValue == nullptr || keyValue->getType() != ZpField::MFVec3f || routesInto(source, keys) != nullptr)
      return false;
    auto const* list = static_cast<MFVec3f*>(keyValue);
    for (int i = 0; i < list->getNum(); ++i)
      if (!extendFinite(hull, list->get1LocalValue(i))) return false;
  }
  return true;
}

// The node in an SFNode field of data; null when there is none.
ZpNode* nodeIn(ZpNodeData* data, char const* field) {
  ZpField* const held = data != nullptr ? data->getField(indexOf(data, field)) : nullptr;
  return held != nullptr && held->getType() == ZpField::SFNode ? static_cast<SFNode*>(held)->getLocalValue() : nullptr;
}

bool hearsAnyRoute(ZpNode* node) {
  return node != nullptr && node->getNodeData() != nullptr && hearsAnyRoute(node->getNodeData());
}

bool movesItself(ZpNode* node) {
  ZpNodeData* const data = node->getNodeData();
  if (data == nullptr) return false;
  char const* const type = ZpQuietSteps::typeOf(node);
  if (is(type, "Transform")) {
    for (char const* field : {"translation", "rotation", "scale", "scaleOrientation", "center"})
      if (routesInto(data, indexOf(data, field)) != nullptr) return true;
    return false;
  }
  if (!is(type, "Shape")) return false;
  // Its geometry, or the geometry's points, hear routes; colours and the like move nothing.
  ZpNode* const geometry = nodeIn(data, "geometry");
  return geometry != nullptr && (hearsAnyRoute(geometry) || hearsAnyRoute(nodeIn(geometry->getNodeData(), "coord")));
}

class Walk {
public:
  // The box in node's parent's coordinates holding its geometry at any values; none when
  // it cannot be bounded.
  std::optional<ZpBox3f> bound(ZpNode* node) {
    if (auto const known = bounds_.find(node); known != bounds_.end()) return known->second;
    if (!onPath_.insert(node).second || ++visits_ > kMostVisits) return std::nullopt;
    std::optional<ZpBox3f> const box = measure(node);
    onPath_.erase(node);
    bounds_[node] = box;
    return box;
  }

  // Whether anything under node, node itself included, moves.
  bool holdsMoving(ZpNode* node) {
    if (auto const known = moving_.find(node); known != moving_.end()) return known->second;
    // A node inside itself counts as moving: its bound fails.
    moving_[node] = true;
    bool moving = movesItself(node);
    if (!moving && node->getNodeData() != nullptr)
      forEachChildNode(node->getNodeData(), [&](ZpNode* child) { moving = moving || holdsMoving(child); });
    moving_[node] = moving;
    return moving;
  }

  // Adds the world boxes of what moves under node, whose parent lies in world by toWorld.
  bool gather(ZpNode* node, ZptMatrix const& toWorld, std::vector<ZpBox3f>& boxes, int depth = 0) {
    if (++visits_ > kMostVisits || depth > kDeepest) return false;
    if (!holdsMoving(node)) return true;
    if (movesItself(node)) {
      std::optional<ZpBox3f> box = bound(node);
      if (!box) return false;
      box->transform(toWorld);
      if (!box->isEmpty()) boxes.push_back(*box);
      return true;
    }
    ZptMatrix childToWorld = toWorld;
    if (auto* group = dynamic_cast<ZpMatrixGroup*>(node)) childToWorld = group->getMatrix() * toWorld;
    bool bounded = true;
    forEachChildNode(node->getNodeData(),
                     [&](ZpNode* child) { bounded = bounded && gather(child, childToWorld, boxes, depth + 1); });
    return bounded;
  }

private:
  std::optional<ZpBox3f> childrenBound(ZpNode* node) {
    ZpBox3f box;
    bool bounded = true;
    forEachChildNode(node->getNodeData(), [&](ZpNode* child) {
      if (!bounded) return;
      std::optional<ZpBox3f> const part = bound(child);
      if (part) box.extend(*part);
      else bounded = false;
    });
    if (!bounded) return std::nullopt;
    return box;
  }

  std::optional<ZpBox3f> measure(ZpNode* node) {
    ZpNodeData* const data = node->getNodeData();
    char const* const type = ZpQuietSteps::typeOf(node);
    if (data == nullptr) return ZpBox3f();
    if (is(type, "Shape")) return shapeBound(node);
    if (!is(type, "Transform") && !is(type, "Group") && !is(type, "Switch")) return ZpBox3f();
    std::optional<ZpBox3f> box = childrenBound(node);
    if (!box || box->isEmpty() || !is(type, "Transform")) return box;
    if (!movesItself(node)) {
      box->transform(static_cast<ZpMatrixGroup*>(node)->getMatrix());
      return box;
    }
    // Any turn, any scale up to the largest: the children stay within the largest scale
    // times their farthest reach from the centre, about the centre moved by the translation.
    ZpBox3f translations;
    ZpBox3f centres;
    ZpBox3f scales;
    if (!extendByValues(data, "translation", "PositionInterpolator", translations) ||
        !extendByValues(data, "center", "PositionInterpolator", centres) ||
        !extendByValues(data, "scale", "PositionInterpolator", scales))
      return std::nullopt;
    float largest = 0.0f;
    float reach = 0.0f;
    for (int i = 0; i < 3; ++i) {
      largest = std::max({largest, std::fabs(scales.getMin()[i]), std::fabs(scales.getMax()[i])});
      float const far = std::max(std::fabs(box->getMax()[i] - centres.getMin()[i]),
                                 std::fabs(box->getMin()[i] - centres.getMax()[i]));
      reach += far * far;
    }
    float const radius = largest * std::sqrt(reach) * 1.001f;
    if (!std::isfinite(radius)) return std::nullopt;
    ZptVec3f const low = translations.getMin() + centres.getMin() - ZptVec3f(radius, radius, radius);
    ZptVec3f const high = translations.getMax() + centres.getMax() + ZptVec3f(radius, radius, radius);
    return ZpBox3f(low, high);
  }

  std::optional<ZpBox3f> shapeBound(ZpNode* shape) {
    ZpBox3f box = shape->getColBox();
    if (!movesItself(shape)) return box;
    // Only Coordinate points heard from a CoordinateInterpolator are bounded.
    ZpNode* const geometry = nodeIn(shape->getNodeData(), "geometry");
    ZpNode* const coord = nodeIn(geometry->getNodeData(), "coord");
    if (hearsAnyRoute(geometry) || !is(ZpQuietSteps::typeOf(coord), "Coordinate") ||
        !extendByValues(coord->getNodeData(), "point", "CoordinateInterpolator", box))
      return std::nullopt;
    return box;
  }

  std::unordered_map<ZpNode*, std::optional<ZpBox3f>> bounds_;
  std::unordered_map<ZpNode*, bool> moving_;
  std::unordered_set<ZpNode*> onPath_;
  size_t visits_ = 0;
};

}  // namespace

bool ZpMovingGeometry::reach(ZpNode* root, std::vector<ZpBox3f>& boxes) {
  boxes.clear();
  if (root == nullptr || root->getNodeData() == nullptr) return true;
  Walk walk;
  bool bounded = true;
  ZptMatrix const identity = ZptMatrix::identity();
  // The root is the world's own group: its children are the world's nodes.
  forEachChildNode(root->getNodeData(),
                   [&](ZpNode* child) { bounded = bounded && walk.gather(child, identity, boxes); });
  return bounded;
}
