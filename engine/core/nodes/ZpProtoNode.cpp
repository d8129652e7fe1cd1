/*
 * Makes a PROTO instance into a working node: the constructor asks the instancing budget, fills
 * the interface fields, clones the body and wires the IS mappings between interface and copy.
 * buildTraverse later builds the unbuilt copies, whose built nodes take their places in
 * implementation_, and initializeTraverse passes initialisation on to them. The list keeps one
 * reference and one auditor entry per place, and code that changes it must keep these in step.
 * Rendering, bounds, picking and type questions go to the first node of the list, and an empty
 * list gives neutral answers. A thread-local depth bounds how far builds nest.
 */
#include "ZpProtoNode.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "AuditedMFNode.h"
#include "MFNode.h"
#include "SFNode.h"
#include "VbDict.h"
#include "VbName.h"
#include "ZpBaseURLList.h"
#include "ZpBox3f.h"
#include "ZpCallDeadline.h"
#include "ZpFetchVrml.h"
#include "ZpInstanceSize.h"
#include "ZpInstancingBudget.h"
#include "ZpLog.h"
#include "ZpNodeCensus.h"
#include "ZpNodeOrigin.h"
#include "ZpNodeData.h"
#include "ZpProtoBody.h"
#include "ZpRouteList.h"
#include "ZpSceneManager.h"
#include "ZpSearchSteps.h"
#include "ZpTypeManager.h"
#include "ZpUnbuiltNode.h"
#include "ZpVProto.h"

const ZptGUID ZpProtoNode::typeGUID{0x5a4e0003, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x50, 0x72, 0x6f, 0x74};

namespace {

// Empties a node-valued field (an IS route now supplies its value).
void emptyNodeField(ZpField* field, ZpNodeAuditor* holder) {
  if (field == nullptr) return;
  if (field->getType() == ZpField::SFNode) static_cast<SFNode*>(field)->setLocalValue(nullptr, holder);
  else if (field->getType() == ZpField::MFNode) static_cast<MFNode*>(field)->setLocalNum(0, holder);
}

// A name without a string gives "", since the result is printed with %s.
char const* nameOf(VbName const& name) { return name.getString() != nullptr ? name.getString() : ""; }

// The instances being built on this thread, one inside the other. One refusal is
// reported per outermost build: a tree of instances may meet the limit many times.
struct Instancing {
  int depth = 0;
  bool reported = false;
};
thread_local Instancing t_instancing;

class InstancingLevel {
public:
  InstancingLevel() { ++t_instancing.depth; }
  ~InstancingLevel() {
    // Levels nest, so the count is back at 0 only when the outermost build ends; the next one may
    // then report again.
    if (--t_instancing.depth == 0) t_instancing.reported = false;
  }
  InstancingLevel(InstancingLevel const&) = delete;
  InstancingLevel& operator=(InstancingLevel const&) = delete;
};

}  // namespace

std::string ZpProtoNode::placeText() const {
  if (getOriginLine() == 0) return {};
  std::string const file = ZpNodeOrigin::fileName(getOriginFile());
  return ", at line " + std::to_string(getOriginLine()) + (file.empty() ? "" : " of '" + file + "'");
}

// The Script whose call builds load's text, for a refusal about the world's bounds.
std::string ZpProtoNode::requesterText(ZpFetchVrml const* load) {
  if (load == nullptr || load->getRequester().empty()) return {};
  return ", in " + load->getRequester();
}

int ZpProtoNode::instancingDepth() { return t_instancing.depth; }

ZpProtoNode::ResumedInstancing::ResumedInstancing(int depth) : outer_(t_instancing.depth) {
  // The depth is only ever raised here: a node met at 40 and resumed at 3 goes on at 40, while one
  // resumed at 50 stays at 50.
  if (depth > t_instancing.depth) t_instancing.depth = depth;
}

ZpProtoNode::ResumedInstancing::~ResumedInstancing() {
  // Levels opened inside a raised depth count back down to that depth, not to 0, so the report
  // flag is cleared here when no build was going on outside.
  t_instancing.depth = outer_;
  if (outer_ == 0) t_instancing.reported = false;
}

ZpNode* createZpProtoNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  if (data == nullptr || proto == nullptr) return nullptr;
  if (ZpTypeManager* manager = ZpTypeManager::theTypeManager.load(std::memory_order_acquire))
    proto->setType(ZpProtoNode::initNodeType(manager));
  return new ZpProtoNode(data, proto, sceneManager, 1);
}

ZpType ZpProtoNode::initNodeType(ZpTypeManager* manager) {
  return initType(manager, &typeGUID, ZpNode::initNodeType(manager));
}

ZpProtoNode::ZpProtoNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long)
    : ZpNode(data, proto, sceneManager, 0) {
  if (proto == nullptr || data == nullptr) return;
  // Everything the instance would make is known first: past the build's bound none of it
  // is made, and the build is refused.
  bool const admitted = ZpInstancingBudget::admit(sceneManager, ZpInstanceSize::of(proto));
  // Kept for buildTraverse, which reports the refusal; here the instance just stays without a
  // body.
  refused_ = !admitted;
  // Interface fields the file did not give take copies of the PROTO's defaults.
  proto->reorder(data, sceneManager, 0);
  ZpProtoBody* const body = proto->getBody();
  if (proto->isExternProto() || body == nullptr || body->getNodes().getNum() == 0) {
    // An EXTERNPROTO none of whose URLs came was told about URL by URL.
    if (proto->missedDefinition())
      ZpLog::postTrace("PROTO node '%s' is empty: its EXTERNPROTO could not be loaded", nameOf(proto->getName()));
    else
      ZpLog::postWarn(0x800006bcu, "PROTO node '%s' has no implementation nodes or EXTERNPROTO could not be loaded",
                      nameOf(proto->getName()));
    return;
  }
  if (admitted) cloneBody(sceneManager);
}

// Works in three passes over one dictionary: copy the body, repeat its routes, wire the IS
// mappings. A route or mapping may name a node that is copied late or lies deep in the graph, so
// the copies must all exist before the second pass.
void ZpProtoNode::cloneBody(ZpSceneManager* sceneManager) {
  ZpProtoBody const* const protoBody = getProto()->getBody();
  AuditedMFNode const& body = protoBody->getNodes();
  // A body from the network: its copies resolve against the file that defined it.
  std::optional<ZpBaseURLList::ThreadCurrent> ownBase;
  // Index 0 is a usable entry; only a negative one means none. The guard lives to the end of the
  // function, so nested copies and the wiring fall under it too.
  if (sceneManager != nullptr && protoBody->getBaseURLIndex() >= 0)
    ownBase.emplace(sceneManager->getBaseURLList(), protoBody->getBaseURLIndex());
  // One dictionary for the whole body, so that a node used twice has one copy.
  auto clones = std::make_unique<VbDict>(251);
  for (int i = 0; i < body.getNum(); ++i) {
    ZpNode* const source = body.get1LocalValue(i);
    if (source == nullptr) continue;
    void* found = nullptr;
    ZpNode* const copy = clones->find(source, found) ? static_cast<ZpNode*>(found)
                                                      : source->cloneNode(clones.get(), sceneManager);
    // A missing copy leaves no gap, so places here can differ from the body's: when the second of
    // three fails, the third lands at index 1.
    if (copy == nullptr) continue;
    // One reference and one auditor entry per place, even for a node that comes twice;
    // dropImplementation undoes exactly this pair.
    copy->ref();
    copy->addAuditor(this);
    implementation_.push_back(copy);
  }
  auto visited = std::make_unique<VbDict>(251);
  for (int i = 0; i < body.getNum(); ++i) {
    if (ZpNode* const source = body.get1LocalValue(i)) source->copyRoutes(clones.get(), visited.get());
  }
  wireIS(clones.get());
}

// A mapping names a node of the shared body, and the dictionary leads from it to this instance's
// copy. Values and routes go to the copy; the body node is only asked for its field's name and
// class.
void ZpProtoNode::wireIS(VbDict* clones) {
  ZpVProto* const proto = getProto();
  ZpNodeData* const interface = getNodeData();
  for (ZpISMapping const& mapping : proto->getISMappings()) {
    ZpNode* const bodyNode = mapping.bodyNode;
    void* found = nullptr;
    // A node the parser dropped after reading its IS (and said so) is not in the body.
    if (bodyNode != nullptr && !clones->find(bodyNode, found)) continue;
    ZpNodeData* const bodyData = bodyNode != nullptr ? bodyNode->getNodeData() : nullptr;
    ZpFieldDescriptor const* const k = proto->getFieldDescriptor(mapping.protoField);
    VbName const& kName = k != nullptr ? k->name : VbName();
    // A mapping with a null bodyNode gets past the lookup with found still null. It has no data
    // either, so it ends here, before found is used as a node.
    if (bodyData == nullptr || k == nullptr) {
      ZpLog::postError(0xc00005d0u, "Invalid IS mapping: %s IS %s",
                       bodyData != nullptr ? nameOf(bodyData->getFieldName(mapping.nodeField)) : "", nameOf(kName));
      continue;
    }
    auto* const clone = static_cast<ZpNode*>(found);
    ZpNodeData* const m = clone->getNodeData();
    unsigned short const f = mapping.nodeField;
    unsigned short const kIndex = mapping.protoField;
    ZpField::Class const fClass = bodyData->getFieldClass(static_cast<int>(f));
    bool const fIsField = fClass == ZpField::Field || fClass == ZpField::ExposedField;
    bool wired = true;
    // The interface field's class picks the wiring. An exposedField in the body also accepts a
    // field, eventIn or eventOut of the interface, but an interface exposedField accepts nothing
    // else. A mismatch is logged and adds no route, and the loop goes on with the next mapping.
    switch (k->getClass()) {
      case ZpField::Field:
        if (!fIsField) {
          ZpLog::postError(0xc00005d4u, "'%s' field in PROTO interface unmatched to IS field", nameOf(kName));
          wired = false;
          break;
        }
        // A plain field gets no route: its value is copied this once, after reorder has filled in
        // the PROTO's default where the file gave none.
        if (ZpField* const target = m->getField(f)) target->copyValue(interface->getField(kIndex), clone);
        break;
      case ZpField::EventIn:
        if (fClass != ZpField::EventIn && fClass != ZpField::ExposedField) {
          ZpLog::postError(0xc00005d2u, "'%s' eventIn in PROTO interface unmatched to IS field", nameOf(kName));
          wired = false;
          break;
        }
        // Events run from the interface into the copy. The states are set after the route, because
        // setValueFrom drops a state for a field the route list does not have.
        interface->addRoute(kIndex, m, f, -1, 1, 1);
        clone->setValueFrom(static_cast<short>(f),
                            fClass == ZpField::ExposedField ? ZpRouteList::kSet : ZpRouteList::kLocal);
        setValueFrom(static_cast<short>(kIndex), ZpRouteList::kLocal);
        emptyNodeField(m->getField(f), clone);
        break;
      case ZpField::EventOut:
        if (fClass != ZpField::EventOut && fClass != ZpField::ExposedField) {
          ZpLog::postError(0xc00005d3u, "'%s' eventOut in PROTO interface unmatched to IS field", nameOf(kName));
          wired = false;
          break;
        }
        // Here the route runs outwards, so it is the interface field that is emptied, with the
        // instance as its holder.
        m->addRoute(f, interface, kIndex, -1, 0, 1);
        clone->setValueFrom(static_cast<short>(f), ZpRouteList::kSet);
        setValueFrom(static_cast<short>(kIndex), ZpRouteList::kFromRoute);
        emptyNodeField(interface->getField(kIndex), this);
        break;
      case ZpField::ExposedField:
        if (fClass != ZpField::ExposedField) {
          ZpLog::postError(0xc00005d1u, "'%s' exposedField in PROTO interface not matched in IS field",
                           nameOf(kName));
          wired = false;
          break;
        }
        // Two routes tie the pair together, one in each direction. The interface keeps its value
        // and the copy's field takes it from the route, so a node the body put in that field is
        // dropped.
        m->addRoute(f, interface, kIndex, -1, 0, 1);
        interface->addRoute(kIndex, m, f, -1, 1, 1);
        clone->setValueFrom(static_cast<short>(f), ZpRouteList::kFromRoute);
        emptyNodeField(m->getField(f), clone);
        break;
    }
    // An exposedField tied only to an eventIn or eventOut gets no starting value from the
    // interface, so its mark stays as cloneNode copied it.
    if (wired && !(fClass == ZpField::ExposedField &&
                   (k->getClass() == ZpField::EventIn || k->getClass() == ZpField::EventOut)))
      m->setSpecified(f, 0);
  }
}

ZpProtoNode::~ZpProtoNode() { dropImplementation(); }

void ZpProtoNode::dropImplementation() {
  std::vector<ZpNode*> nodes;
  // The list is emptied before any node is let go, so a node that calls back meanwhile finds no
  // entry to release a second time. Calling this again does nothing.
  nodes.swap(implementation_);
  for (ZpNode* node : nodes) {
    node->removeAuditor(this);
    node->unref();
  }
}

ZpNode* ZpProtoNode::getImplementationNode(int i) const {
  return i >= 0 && i < getNumImplementationNodes() ? implementation_[static_cast<size_t>(i)] : nullptr;
}

void ZpProtoNode::replaceImplementationNode(ZpNode* placeholder, ZpNode* node, int32_t position) {
  if (placeholder == nullptr || node == nullptr || placeholder == node) return;
  // Each place holds the placeholder once as a holder entry, and each entry gets its own
  // call: the known place first, a search only for a place not known.
  if (position >= 0 && static_cast<size_t>(position) < implementation_.size() &&
      implementation_[static_cast<size_t>(position)] == placeholder) {
    ZpSearchSteps::count(1);
    SFNode::storeNode(implementation_[static_cast<size_t>(position)], node, this);
    return;
  }
  // The scan does not stop at the first match, so the whole list is counted.
  ZpSearchSteps::count(implementation_.size());
  for (ZpNode*& slot : implementation_) {
    if (slot == placeholder) SFNode::storeNode(slot, node, this);
  }
}

// Only the first implementation node is drawn; later ones are still built, initialised and reached
// by routes.
void ZpProtoNode::renderTraverse(ZpRenderer* renderer) {
  if (ZpNode* first = getFirstNode()) first->renderTraverse(renderer);
}
void ZpProtoNode::extendBBox(ZpBox3f& box) {
  if (ZpNode* first = getFirstNode()) first->extendBBox(box);
}
ZpBox3f const& ZpProtoNode::getBBox() {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->getBBox() : ZpBox3f::emptyBox();
}
void ZpProtoNode::extendColBox(ZpBox3f& box) {
  if (ZpNode* first = getFirstNode()) first->extendColBox(box);
}
ZpBox3f const& ZpProtoNode::getColBox() {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->getColBox() : getBBox();
}
void ZpProtoNode::preRenderTraverse(ZpRenderer* renderer, uint32_t flags) {
  if (ZpNode* first = getFirstNode()) first->preRenderTraverse(renderer, flags);
}
void ZpProtoNode::pick(ZpPickManager* manager) {
  if (ZpNode* first = getFirstNode()) first->pick(manager);
}
void ZpProtoNode::initialBindTraverse(ZpBindingStackMgr* manager) {
  if (ZpNode* first = getFirstNode()) first->initialBindTraverse(manager);
}
void ZpProtoNode::handleEvent(ZpEventHandler* handler) {
  if (ZpNode* first = getFirstNode()) first->handleEvent(handler);
}
void ZpProtoNode::collide(ZpCollisionManager* manager) {
  if (ZpNode* first = getFirstNode()) first->collide(manager);
}
void ZpProtoNode::activateTraverse(uint32_t on) {
  if (ZpNode* first = getFirstNode()) first->activateTraverse(on);
}
void ZpProtoNode::destroyKelCaches() {
  if (ZpNode* first = getFirstNode()) first->destroyKelCaches();
}
uint32_t ZpProtoNode::getKidType() const {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->getKidType() : 0;
}
uint32_t ZpProtoNode::isActivePointerSensor() const {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->isActivePointerSensor() : 0;
}
uint32_t ZpProtoNode::hasActivePointerSensorChild() const {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->hasActivePointerSensorChild() : 0;
}
uint32_t ZpProtoNode::isEnabledPointerSensor() const {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->isEnabledPointerSensor() : 0;
}
uint32_t ZpProtoNode::hasEnabledPointerSensorChild() const {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->hasEnabledPointerSensorChild() : 0;
}
uint32_t ZpProtoNode::isInActiveSceneGraph() const {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->isInActiveSceneGraph() : 0;
}
uint32_t ZpProtoNode::isPendingCheckChild() const {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->isPending() : 0;
}
uint32_t ZpProtoNode::maybeType(ZptGUID const* guid) const {
  // An empty instance is of no type at all, as dynamicCast already says.
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->maybeType(guid) : 0;
}
// The pointer returned is the first node's answer, not the instance. When the first node is itself
// an instance, the question goes on down to that one's first node.
ZpNode* ZpProtoNode::dynamicCast(ZptGUID const* guid) {
  ZpNode* first = getFirstNode();
  return first != nullptr ? first->dynamicCast(guid) : nullptr;
}

// From here to initialize nothing is passed on to the first node; events reach the body through
// the routes that wireIS made.
uint32_t ZpProtoNode::eventInChanged(short) { return 1; }
void ZpProtoNode::eventInAboutToChange(short) {}
void ZpProtoNode::evalContainer(short) {}
void ZpProtoNode::eventOutPulled(short) {}
void ZpProtoNode::postRenderTraverse() {}
uint32_t ZpProtoNode::isGrabbingEvents() const { return 0; }
uint32_t ZpProtoNode::getCollisionType() const { return 2; }
void ZpProtoNode::searchForDefName(ZpSearchMgr*) {}
void ZpProtoNode::setDefName(VbString const&) {}
uint32_t ZpProtoNode::modifyMatrix(ZptMatrix&) { return 0; }
void ZpProtoNode::preload(ZpFetchVrml*) {}
void ZpProtoNode::initialize(ZpSceneManager*) {}

ZpNode* ZpProtoNode::buildTraverse(ZpSceneManager* sceneManager, ZpFetchVrml* load) {
  // A call that comes back to this instance during its own build goes to the base class only and
  // does not start on the body again.
  if (isBuilding()) return ZpNode::buildTraverse(sceneManager, load);
  InstancingLevel const level;
  // The level above already counts this instance, so the one at depth 1000 is still built and the
  // one at 1001 is left empty.
  if (t_instancing.depth > maxInstancingDepth) {
    // Instances that name each other through files meet the bound once per file read:
    // the world hears of it once.
    if (!std::exchange(t_instancing.reported, true) &&
        ZpNodeCensus::firstRefusal(sceneManager, ZpNodeCensus::Refusal::Nesting))
      ZpLog::postError(0xc0000768u, "PROTO instances nested more than %d deep: an instance of '%s' is left empty%s",
                       maxInstancingDepth, nameOf(getProto()->getName()), placeText().c_str());
    dropImplementation();
    convertAuditors();
    return this;
  }
  if (refused_ && ZpNodeCensus::firstRefusal(sceneManager))
    ZpLog::postError(0xc0000769u, "The world would hold more than %lld nodes (%s): an instance of '%s' is refused%s%s%s",
                     static_cast<long long>(ZpNodeCensus::limit()), ZpNodeCensus::kSetting,
                     nameOf(getProto()->getName()), ZpInstancingBudget::insideBuild() ? ", and its file with it" : "",
                     placeText().c_str(), requesterText(load).c_str());
  // A refused instance has no copies to drop, but one that was admitted can meet a closed budget
  // or a passed deadline here, and its unbuilt copies must then go.
  if (refused_ || !ZpInstancingBudget::open() || ZpCallDeadline::passed()) {
    dropImplementation();
    convertAuditors();
    return this;
  }
  ZpNode::buildTraverse(sceneManager, load);
  if (isBuilding()) return this;
  setBuilding(1);
  // By index and with a reference: a built placeholder swaps its node into the list.
  for (size_t i = 0; i < implementation_.size(); ++i) {
    ZpNode* const node = implementation_[i];
    if (!node->isPending()) continue;
    node->ref();
    // The hint names the place to swap, which spares a search of the list: 200 placeholders cost
    // 200 counted steps at known places, against 200 × 200 = 40,000 with a full scan for each.
    ZpUnbuiltNode::hintPosition(node, static_cast<int32_t>(i));
    node->buildTraverse(sceneManager, load);
    node->unref();
  }
  // A separate loop that reads the list afresh, so it reaches the nodes that took the
  // placeholders' places.
  for (size_t i = 0; i < implementation_.size(); ++i) implementation_[i]->convertAuditors();
  setBuilding(0);
  return this;
}

void ZpProtoNode::initializeTraverse(ZpSceneManager* sceneManager) {
  ZpNode::initializeTraverse(sceneManager);
  // All implementation nodes are initialised, not just the first. The index and the reference keep
  // the loop valid if a call changes the list.
  for (size_t i = 0; i < implementation_.size(); ++i) {
    ZpNode* const node = implementation_[i];
    node->ref();
    node->initializeTraverse(sceneManager);
    node->unref();
  }
}

void ZpProtoNode::nodeChanged(uint32_t change, ZpNode* node) {
  // A change reported by a later implementation node matches neither case below and stops here.
  ZpNode* const first = getFirstNode();
  if (first == nullptr) return;
  // The instance stands for its first node: what one reports, the other's holders hear.
  // The instance is among the first node's holders, so its own report reaches its
  // holders that way too; each node passes a change on once.
  if (node == first) ZpNode::nodeChanged(change, this);
  else if (node == this) first->ZpNode::nodeChanged(change, first);
}

void ZpProtoNode::deleteAuditorRef(ZpNode* node) {
  auto found = std::find(implementation_.begin(), implementation_.end(), node);
  if (found == implementation_.end()) {
    ZpNode::deleteAuditorRef(node);
    return;
  }
  // One call gives up one place, so a node held twice needs two. The entry is erased first, so
  // that the list does not point at a node that unref has deleted.
  implementation_.erase(found);
  node->removeAuditor(this);
  node->unref();
}
