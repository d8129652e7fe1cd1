/*
 * Scene fixture that drives nodes along routes and logs what arrives. Scene work is handed to
 * onWorker, and the code reads its results straight afterwards, so each job has to finish before
 * onWorker returns. Nodes created here go into held_ and are released by the destructor unless
 * disowned. A cascade advances the clock, stamps the event time and switches the recorders' phase
 * around the work, which is how a recorded event shows whether it came during the cascade or
 * later.
 */
#include "support/BindingScene.h"

#include <algorithm>

#include "TimeTestSupport.h"
#include "ZpBindingStackMgr.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpWin32View.h"

namespace bindtest {

// Builds the text from field name and value, such as "a TRUE", and stores it with the phase in
// front, as in "in: a TRUE". Whatever is not SFBool is read as a time, which holds because the
// field table has only those two types.
uint32_t Recorder::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  ZpField* const field = data->getField(index);
  std::string text = std::string(data->getFieldName(static_cast<unsigned short>(index)).getString()) + " ";
  if (field->getType() == ZpField::SFBool) {
    text += static_cast<SField<bool>*>(field)->getValue(data, index) ? "TRUE" : "FALSE";
  } else {
    text += std::to_string(static_cast<SField<VbTime>*>(field)->getValue(data, index).getValue());
  }
  // The callback gets the text without the phase and runs before the event is stored, so inside it
  // events does not yet contain this one.
  if (onEvent) onEvent(text);
  events.push_back(std::string(phase) + ": " + text);
  return 1;
}

BindingScene::BindingScene()
    : senderProto_(nodetest::makeProtoOf("Sender", Sender::classFields(), &Sender::create)),
      recorderProto_(nodetest::makeProtoOf("Recorder", Recorder::classFields(), &Recorder::create)) {}

BindingScene::~BindingScene() {
  // Nodes are deactivated before their reference goes. This happens in the destructor's body,
  // while the protos and the base scene still exist.
  onWorker([this] {
    for (ZpNode* node : held_) {
      node->activateTraverse(0);
      node->unref();
    }
    held_.clear();
  });
}


ZpNode* BindingScene::make(char const* typeName) {
  ZpNode* node = nullptr;
  onWorker([&] {
    node = manager()->createNode(typeName);
    // The reference is taken on the worker, in the same job that creates the node. An unknown type
    // that yields null is returned as null and never enters held_.
    if (node != nullptr) node->ref();
  });
  if (node != nullptr) held_.push_back(node);
  return node;
}

// No unref happens here: the destructor just no longer sees the node, so the caller must release
// it and deactivate it if needed.
void BindingScene::disown(ZpNode* node) { std::erase(held_, node); }

Sender* BindingScene::sender() {
  ZpNode* node = nullptr;
  // Unlike make, no ref is added, yet the destructor unrefs this node too: the reference it drops
  // is the one build hands over.
  onWorker([&] { node = timetest::build(senderProto_.get(), manager()); });
  held_.push_back(node);
  return static_cast<Sender*>(node);
}

Recorder* BindingScene::recorder() {
  ZpNode* node = nullptr;
  onWorker([&] { node = timetest::build(recorderProto_.get(), manager()); });
  held_.push_back(node);
  // A second, non-owning list, used by cascade to set the phase; a recorder must therefore stay
  // alive until the last cascade.
  recorders_.push_back(static_cast<Recorder*>(node));
  return static_cast<Recorder*>(node);
}

void BindingScene::activate(ZpNode* node, bool on) {
  onWorker([&] { node->activateTraverse(on ? 1 : 0); });
}

void BindingScene::cascade(std::function<void()> work) {
  // A route passes one event per event time: each cascade gets its own.
  advance(10);
  onWorker([&] {
    manager()->stampEventTime();
    for (Recorder* recorder : recorders_) recorder->phase = "in";
    work();
    for (Recorder* recorder : recorders_) recorder->phase = "after";
  });
  // An empty second job lets the callbacks queued by the first one run before the test goes on;
  // the phase is "after" by then.
  onWorker([] {});
}

void BindingScene::bindInitially(std::vector<ZpNode*> const& nodes) {
  advance(10);
  onWorker([&] {
    // The stamp comes first because the local declared next hides the manager() method for the
    // rest of the lambda. The recorders' phase is not touched, so events from an initial binding
    // are tagged "after".
    manager()->stampEventTime();
    ZpBindingStackMgr* const manager = stacks();
    manager->setInitialBinding(1);
    for (ZpNode* node : nodes) node->initialBindTraverse(manager);
    // The nodes are only traversed while the flag is on; bindInitialNodes follows once it is off
    // again.
    manager->setInitialBinding(0);
    manager->bindInitialNodes();
  });
  onWorker([] {});
}

ZpBindingStackMgr* BindingScene::stacks() { return manager()->getBindingStackMgr(); }

ZpCamera* BindingScene::camera() {
  ZpRenderer* const renderer = view() != nullptr ? view()->getRenderer() : nullptr;
  return renderer != nullptr ? renderer->getCamera() : nullptr;
}

}  // namespace bindtest
