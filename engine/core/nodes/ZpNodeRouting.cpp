// ZpNode's side of routing: the event state of its fields, and copying a node graph
// with its routes (PROTO bodies, node-valued defaults).
#include <vector>

#include "MFNode.h"
#include "SFNode.h"
#include "VbDict.h"
#include "VbName.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpUnbuiltNode.h"
#include "ZpNodeData.h"
#include "ZpRouteList.h"
#include "ZpRouteOut.h"
#include "ZpVProto.h"

namespace {

// Answers and sets the event state that a node's route list keeps per field, and copies a node
// graph in two passes. The first, cloneNode, makes an unbuilt copy of each node it reaches through
// node-valued fields and enters the pair in the clones dictionary. The second, copyRoutes, walks
// the source nodes again and uses that dictionary to repeat their routes between the copies, so it
// must run once the nodes the routes lead to have been cloned. A field without a route list entry
// reads as kSet and not notifying, and setting its state does nothing.
ZpRouteList* routesOf(ZpNodeData* data, short index) {
  ZpRouteList* const list = data != nullptr ? data->getRouteList() : nullptr;
  return list != nullptr && list->hasField(index) ? list : nullptr;
}

// A node already in clones is shared, so two fields that hold one node also end up with one copy.
// A failed clone comes back as null.
ZpNode* cloneOf(ZpNode* node, VbDict* clones, ZpSceneManager* sceneManager) {
  void* found = nullptr;
  if (clones->find(node, found)) return static_cast<ZpNode*>(found);
  return node->cloneNode(clones, sceneManager);
}

void warnBuild(ZpNode const* node) {
  ZpVProto* const proto = node->getProto();
  ZpLog::postWarn(0x80000546u, "Error building node of type %s", proto != nullptr ? proto->getName().getString() : "");
}

}  // namespace

ZpRouteList::EvaluateFrom ZpNode::getValueFrom(short index) const {
  ZpRouteList* const list = routesOf(data_, index);
  return list != nullptr ? list->getEvaluateFrom(index) : ZpRouteList::kSet;
}

void ZpNode::setValueFrom(short index, ZpRouteList::EvaluateFrom from) {
  if (ZpRouteList* const list = routesOf(data_, index)) list->setEvaluateFrom(index, from);
}

uint32_t ZpNode::isNotifying(short index) const {
  ZpRouteList* const list = routesOf(data_, index);
  return list != nullptr && list->isNotifying(index) ? 1 : 0;
}

// Only the lowest bit counts: 1 and 3 turn notifying on, 0 and 2 turn it off.
void ZpNode::setNotifying(short index, unsigned long on) {
  if (ZpRouteList* const list = routesOf(data_, index)) list->setNotifying(index, (on & 1u) != 0);
}

ZpNode* ZpNode::cloneNode(VbDict* clones, ZpSceneManager* sceneManager) {
  ZpVProto* const proto = getProto();
  ZpNodeData* const source = getNodeData();
  if (clones == nullptr || proto == nullptr || source == nullptr) return nullptr;
  ZpNodeData* const data = createUnbuiltNodeData(proto, sceneManager);
  if (data == nullptr) return nullptr;
  ZpNode* const copy = data->getNode();
  copy->setOrigin(getOriginFile(), getOriginLine());
  if (auto const* const unbuilt = static_cast<ZpUnbuiltNode*>(dynamicCast(&ZpUnbuiltNode::typeGUID)))
    if (auto* const unbuiltCopy = static_cast<ZpUnbuiltNode*>(copy->dynamicCast(&ZpUnbuiltNode::typeGUID)))
      unbuiltCopy->shareUnusableFields(*unbuilt);
  // Entered before the fields, so that a node reached again below (a USE, or a loop
  // back to this node) gets this same copy.
  clones->enter(this, copy);
  // The two field counts may differ, so only indexes that both have are visited: 5 fields against
  // 7 gives 0 to 4.
  int const count = source->getNumFields() < data->getNumFields() ? source->getNumFields() : data->getNumFields();
  for (int i = 0; i < count; ++i) {
    data->setSpecified(static_cast<unsigned short>(i), source->isUnspecified(i));
    ZpField* const from = source->getField(i);
    ZpField* const to = data->getField(i);
    // A pair of different types is passed over, since the casts below take both fields to be of
    // from's type.
    if (from == nullptr || to == nullptr || from->getType() != to->getType()) continue;
    if (from->getType() == ZpField::SFNode) {
      ZpNode* const child = static_cast<SFNode*>(from)->getLocalValue();
      static_cast<SFNode*>(to)->setLocalValue(child != nullptr ? cloneOf(child, clones, sceneManager) : nullptr, copy);
    } else if (from->getType() == ZpField::MFNode) {
      auto* const list = static_cast<MFNode*>(from);
      auto* const target = static_cast<MFNode*>(to);
      // Null elements stay null; trailing ones are not copied.
      for (int j = 0; j < list->getNum(); ++j) {
        if (ZpNode* const child = list->get1LocalValue(j)) target->set1LocalValue(j, cloneOf(child, clones, sceneManager), copy);
      }
    } else {
      to->copyValue(from, copy);
    }
  }
  return copy;
}

void ZpNode::copyRoutes(VbDict* clones, VbDict* visited) {
  if (clones == nullptr || visited == nullptr) return;
  void* found = nullptr;
  if (visited->find(this, found)) return;
  // Entered before the walk goes down, so that a loop back to this node ends at the check above.
  visited->enter(this, this);
  // A node without a copy gets no routes, and its children are not visited from here.
  if (!clones->find(this, found)) {
    warnBuild(this);
    return;
  }
  auto* const copy = static_cast<ZpNode*>(found);
  ZpNodeData* const data = getNodeData();
  if (ZpRouteList* const list = data != nullptr ? data->getRouteList() : nullptr) {
    for (int i = 0; i < list->getNumFields(); ++i) {
      // Oldest first, so that the copies' chains keep the original order.
      std::vector<ZpRouteOut*> routes;
      // The chain gives the newest route first: routes made as A, B, C read back as C, B, A, and
      // the reverse walk adds them as A, B, C again.
      for (ZpRouteOut* r = list->getRouteOuts(i); r != nullptr; r = r->getNextOut()) routes.push_back(r);
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        ZpRouteOut* const r = *it;
        ZpNode* const target = r->getPeer()->getNode();
        void* targetCopy = nullptr;
        // A route that leaves the copied graph has no copy to lead to. It costs a warning, and the
        // remaining routes are still copied.
        if (target != nullptr && clones->find(target, targetCopy)) {
          copy->getNodeData()->addRoute(static_cast<unsigned short>(i), static_cast<ZpNode*>(targetCopy)->getNodeData(),
                                        r->getPeerField(), -1, 0, 0);
        } else {
          warnBuild(this);
        }
      }
    }
  }
  // The walk follows the source's fields, not the copy's, because clones and visited are both
  // keyed by source node.
  for (int i = 0; data != nullptr && i < data->getNumFields(); ++i) {
    ZpField* const field = data->getField(i);
    if (field == nullptr) continue;
    if (field->getType() == ZpField::SFNode) {
      if (ZpNode* const child = static_cast<SFNode*>(field)->getLocalValue()) child->copyRoutes(clones, visited);
    } else if (field->getType() == ZpField::MFNode) {
      auto* const list = static_cast<MFNode*>(field);
      for (int j = 0; j < list->getNum(); ++j) {
        if (ZpNode* const child = list->get1LocalValue(j)) child->copyRoutes(clones, visited);
      }
    }
  }
}
