/*
 * Builds nodes from prototypes, drives them with events and frames, and records what reaches the
 * leaves below them. A test stores values with give, or with sendEvent when the node must also be
 * told, then runs drawFrame or a pick. Probes append each call to a log shared by the whole test,
 * so its order shows the order of traversal across nodes. lightStory reduces such a log to lights
 * and drawn objects. References are counted by hand: build hands one to its caller, and NodeRef
 * and Probes give theirs back.
 */
#include "BehaviourTestNodes.h"

#include <map>

#include "MFNode.h"
#include "ZpEventHandler.h"
#include "ZpNodeData.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"
#include "ZpValueText.h"

namespace behaviourtest {

ZpNode* build(ZpVProto* proto, ZpSceneManager* sceneManager) {
  ZpNode* const parsed = createUnbuiltNodeData(proto, sceneManager)->getNode();
  // Holds the parsed node through the build. The result is referenced before this is released, so
  // it survives even if both are the same node.
  parsed->ref();
  ZpNode* const built = parsed->buildTraverse(sceneManager, nullptr);
  built->ref();
  parsed->unref();
  return built;
}

NodeRef& NodeRef::operator=(NodeRef&& other) noexcept {
  if (this != &other) {
    // The old node is released first; the self-assignment test keeps that from dropping the node
    // being moved.
    reset();
    node_ = other.node_;
    other.node_ = nullptr;
  }
  return *this;
}

void NodeRef::reset() {
  if (node_ != nullptr) node_->unref();
  node_ = nullptr;
}

unsigned short fieldIndex(ZpNode* node, char const* field) {
  return node->getNodeData()->getFieldIndex(VbString(field), 0, 0);
}

void sendEvent(ZpNode* node, char const* field, char const* text) {
  unsigned short const index = fieldIndex(node, field);
  ZpField* target = node->getNodeData()->getField(index);
  ZpValueText::assign(*target, text);
  // Told only after the value is stored, so the node reads the new value when it reacts.
  target->tellContainer(node->getNodeData(), static_cast<short>(index));
}

void drawFrame(ZpRenderer* renderer, ZpNode* root) {
  renderer->preRenderScene(root, 0xAF);
  renderer->renderScene(root, nullptr, nullptr, nullptr);
  renderer->endFrame();
}

void give(ZpNode* node, char const* field, char const* text) { nodetest::give(node, field, text); }

void giveChildren(ZpNode* node, std::initializer_list<ZpNode*> children) {
  for (ZpNode* child : children) nodetest::addChild(node, "children", child);
}

std::vector<ZpNode*> childrenOf(ZpNode* node) {
  unsigned short const index = fieldIndex(node, "children");
  auto* field = static_cast<MFNode*>(node->getNodeData()->getField(index));
  int32_t count = 0;
  ZpNode* const* values = field->getValues(node->getNodeData(), static_cast<short>(index), 0, &count);
  // A null array gives an empty list, so callers need no check.
  return values != nullptr ? std::vector<ZpNode*>(values, values + count) : std::vector<ZpNode*>{};
}

void Probe::note(char const* what) {
  if (log_ != nullptr) log_->push_back(name_ + "." + what);
}

void Probe::renderTraverse(ZpRenderer* renderer) {
  note("render");
  if (renderer != nullptr) renderMatrices.push_back(renderer->getCurrentMatrix());
  if (onRender) onRender(renderer);
}

void Probe::preRenderTraverse(ZpRenderer*, uint32_t) { note("prerender"); }

void Probe::handleEvent(ZpEventHandler* handler) {
  note("event");
  if (!grabs) return;
  if (handler->getKind() == ZpEventHandler::kButtonDown) activeSensor = true;
  else if (handler->getKind() == ZpEventHandler::kButtonUp) activeSensor = false;
  // Also true for events between down and up, so a drag stays grabbed; the button up has already
  // cleared it and is not consumed.
  if (activeSensor) {
    handler->setGrabbingPass(true);
    handler->setConsumed();
  }
}

void Probe::pick(ZpPickManager* manager) {
  note("pick");
  ZptVec3f origin;
  ZptVec3f direction;
  float distance = 0;
  manager->getLocalPickRay(origin, direction, distance);
  pickOrigins.push_back(origin);
}

void Probe::activateTraverse(uint32_t on) {
  activations += on != 0 ? 1 : -1;
  // Only the step from 0 to 1, and back to 0 below, is logged, so a node used in several places
  // enters and leaves once.
  if (on != 0 && activations == 1) note("on");
  if (on == 0 && activations == 0) note("off");
}

Probes::~Probes() {
  for (Probe* probe : made_) probe->unref();
}

Probe* Probes::make(std::string const& name) {
  auto* probe = new Probe(name, log_);
  probe->ref();
  made_.push_back(probe);
  return probe;
}

std::vector<std::string> lightStory(std::vector<std::string> const& log) {
  std::map<std::string, std::string> intensityOf;
  std::vector<std::string> events;
  for (std::string const& entry : log) {
    // The first dot splits the entry, so the one in "setIntensity(0.5)" stays in the call.
    size_t const dot = entry.find('.');
    std::string const object = entry.substr(0, dot);
    std::string const call = entry.substr(dot + 1);
    // The prefix has 13 characters and the bracket one more: "setIntensity(0.5)" has 17, which
    // leaves 3, "0.5".
    if (call.rfind("setIntensity(", 0) == 0) intensityOf[object] = call.substr(13, call.size() - 14);
    else if (call == "enable(view)") events.push_back("on " + intensityOf[object]);
    else if (call == "disable(view)") events.push_back("off " + intensityOf[object]);
    else if (call == "render") events.push_back(object);
  }
  return events;
}

}  // namespace behaviourtest
