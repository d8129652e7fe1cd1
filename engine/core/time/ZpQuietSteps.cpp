#include "ZpQuietSteps.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "ZpFetchList.h"
#include "ZpInterpolatorNode.h"
#include "ZpMovingGeometry.h"
#include "ZpNavController.h"
#include "ZpNode.h"
#include "ZpNodeChildren.h"
#include "ZpNodeData.h"
#include "ZpProtoNode.h"
#include "ZpRouteList.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "ZpVProto.h"
#include "ZptVec3f.h"

namespace {

// A chain of routes longer than this is not followed: its steps are all taken.
constexpr int kDeepest = 16;

bool named(char const* name, std::initializer_list<char const*> names) {
  for (char const* candidate : names)
    if (std::strcmp(name, candidate) == 0) return true;
  return false;
}

char const* typeOf(ZpNode* node) { return ZpQuietSteps::typeOf(node); }

// Interpolators whose value is worked out from their fraction and keys alone.
bool isInterpolator(char const* type) {
  return named(type, {"PositionInterpolator", "OrientationInterpolator", "ColorInterpolator", "ScalarInterpolator",
                      "CoordinateInterpolator", "NormalInterpolator"});
}

// Fields that keep an event's value and nothing else, and tell nothing but the picture.
bool keepsOnlyValue(char const* type, char const* field) {
  if (std::strcmp(type, "Transform") == 0)
    return named(field, {"translation", "rotation", "scale", "scaleOrientation", "center"});
  if (std::strcmp(type, "Material") == 0)
    return named(field, {"diffuseColor", "emissiveColor", "specularColor", "ambientIntensity", "shininess",
                         "transparency"});
  if (std::strcmp(type, "TextureTransform") == 0) return named(field, {"translation", "rotation", "scale", "center"});
  if (std::strcmp(type, "Coordinate") == 0 || std::strcmp(type, "TextureCoordinate") == 0)
    return std::strcmp(field, "point") == 0;
  if (std::strcmp(type, "Color") == 0) return std::strcmp(field, "color") == 0;
  if (std::strcmp(type, "Normal") == 0) return std::strcmp(field, "vector") == 0;
  return false;
}

// Nodes that hear no step of world time but through their routes, and keep nothing of an
// event besides the fields it set.
bool isQuietKind(char const* type) {
  return isInterpolator(type) ||
         named(type, {"Group", "Transform", "Switch", "Shape", "Appearance", "Material", "ImageTexture", "PixelTexture",
                      "TextureTransform", "Box", "Cone", "Cylinder", "Sphere", "IndexedFaceSet", "IndexedLineSet",
                      "PointSet", "ElevationGrid", "Extrusion", "Text", "FontStyle", "Coordinate", "Color", "Normal",
                      "TextureCoordinate", "Viewpoint", "NavigationInfo", "Background", "Fog", "DirectionalLight",
                      "PointLight", "SpotLight", "WorldInfo", "TimeSensor"});
}

bool reachesOnlyOverwrites(ZpNodeData* source, int field, int depth) {
  ZpRouteList* const list = source != nullptr ? source->getRouteList() : nullptr;
  if (list == nullptr) return true;
  if (!list->hasField(field) || list->isObserved(field)) return false;
  for (ZpRouteOut* out = list->getRouteOuts(field); out != nullptr; out = out->getNextOut()) {
    ZpNodeData* const peer = out->getPeer();
    ZpRouteList* const peerList = peer != nullptr ? peer->getRouteList() : nullptr;
    int const in = out->getPeerField();
    if (depth >= kDeepest || peerList == nullptr || !peerList->hasField(in) || peerList->isObserved(in)) return false;
    // Heard from this route alone: with two, which one a field last heard from would
    // depend on which steps were taken.
    ZpRouteIn* const first = peerList->getRouteIns(in);
    if (first == nullptr || first->getNextIn() != nullptr) return false;
    ZpNode* const node = peer->getNode();
    char const* const type = typeOf(node);
    if (type == nullptr) return false;
    char const* const name = peer->getFieldName(static_cast<unsigned short>(in)).getString();
    int next = in;
    if (isInterpolator(type) && dynamic_cast<ZpInterpolatorNode*>(node) != nullptr) {
      if (std::strcmp(name, "set_fraction") != 0) return false;
      next = peer->getFieldIndex(VbString("value_changed"), 0, 0);
    } else if (!keepsOnlyValue(type, name)) {
      return false;
    }
    // A group that moves nothing but shapes: no Viewpoint, sound, sensor or light whose
    // place a step reads.
    if (node->getKidType() != 0) return false;
    if (!reachesOnlyOverwrites(peer, next, depth + 1)) return false;
  }
  return true;
}

// Whether geometry that moves may come where a walking avatar's steps look for ground and
// obstacles: there, the avatar's steps depend on it and are all taken.
bool movesNearTheAvatar(ZpSceneManager& scene) {
  ZpNavController const* const navigation = scene.getNavController();
  ZpNavController::GroundColumn column;
  if (navigation == nullptr || !navigation->readsGround(column)) return false;
  std::vector<ZpBox3f> reach;
  if (!ZpMovingGeometry::reach(scene.getSceneRoot(), reach)) return true;
  ZptVec3f const& eye = column.eye;
  for (ZpBox3f box : reach) {
    box.transform(column.worldToLocal);
    ZptVec3f const& low = box.getMin();
    ZptVec3f const& high = box.getMax();
    if (low[0] <= eye[0] + column.halfWidth && high[0] >= eye[0] - column.halfWidth &&
        low[2] <= eye[2] + column.halfWidth && high[2] >= eye[2] - column.halfWidth && low[1] <= column.top)
      return true;
  }
  return false;
}

}  // namespace

char const* ZpQuietSteps::typeOf(ZpNode* node) {
  if (node == nullptr || dynamic_cast<ZpProtoNode*>(node) != nullptr) return nullptr;
  ZpVProto const* const proto = node->getProto();
  return proto != nullptr ? proto->getName().getString() : nullptr;
}

void ZpQuietSteps::leftOut(ZpSceneManager& scene) {
  VbTime last;
  scene.getCurrentTime(last);
  if (ZpNavController* const navigation = scene.getNavController()) navigation->leaveOutStepsTo(last);
}

bool ZpQuietSteps::sendsOnlyOverwrites(ZpNodeData* source, int field) { return reachesOnlyOverwrites(source, field, 0); }

bool ZpQuietSteps::holdsOnlyQuietNodes(ZpNode* root) {
  if (root == nullptr) return true;
  std::unordered_set<ZpNode*> seen{root};
  std::vector<ZpNode*> stack;
  auto const push = [&](ZpNode* node) {
    if (seen.insert(node).second) stack.push_back(node);
  };
  // The root is the world's own group: its children are the world's nodes.
  forEachChildNode(root->getNodeData(), push);
  while (!stack.empty()) {
    ZpNode* const node = stack.back();
    stack.pop_back();
    char const* const type = typeOf(node);
    if (type == nullptr || !isQuietKind(type)) return false;
    forEachChildNode(node->getNodeData(), push);
  }
  return true;
}

VbTime ZpQuietSteps::until(ZpSceneManager& scene) {
  VbTime const now = scene.readStepTime();
  ZpTimeManager* const time = scene.getTimeManager();
  if (time == nullptr || scene.getObserverCount() > 0) return now;
  if (ZpNavController const* const navigation = scene.getNavController();
      navigation != nullptr && !navigation->stoodStill())
    return now;
  // Whatever the world fetches arrives at a step of its own.
  if (ZpFetchList* const fetches = scene.getFetchList(); fetches != nullptr && !fetches->getPendingURLs().empty())
    return now;
  VbTime const until = time->quietUntil(now);
  if (until <= now || !holdsOnlyQuietNodes(scene.getSceneRoot()) || movesNearTheAvatar(scene)) return now;
  return until;
}
