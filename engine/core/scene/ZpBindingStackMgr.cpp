#include "ZpBindingStackMgr.h"

#include <algorithm>
#include <new>

#include "ZpBindableNode.h"
#include "ZpLog.h"
#include "ZpSceneManager.h"

namespace {

constexpr char const* kKindNames[ZpBindingStackMgr::kNumKinds] = {
    "Background", "Fog", "Viewpoint", "CameraLocus", "AvatarLocus", "NavigationInfo", "FrontToBackGroup",
};

bool isKind(int kindIndex) { return kindIndex >= 0 && kindIndex < ZpBindingStackMgr::kNumKinds; }

// Removes the first occurrence; true when the node was on the stack.
template <typename Stack, typename Node>
bool eraseFirst(Stack& stack, Node* node) {
  auto const at = std::find(stack.begin(), stack.end(), node);
  if (at == stack.end()) return false;
  stack.erase(at);
  return true;
}

}  // namespace

ZpBindingStackMgr::ZpBindingStackMgr(ZpSceneManager* owner) : owner_(owner) {}

ZpBindingStackMgr::~ZpBindingStackMgr() { clear(); }

ZpBindableNode* ZpBindingStackMgr::asKind(ZpNode* node, int kindIndex) {
  auto* const bindable = dynamic_cast<ZpBindableNode*>(node);
  return bindable != nullptr && bindable->getKindIndex() == kindIndex ? bindable : nullptr;
}

ZpBindingStackMgr::Stack* ZpBindingStackMgr::stackOf(ZpBindableNode* node) const {
  int const kind = node != nullptr ? node->getKindIndex() : -1;
  return isKind(kind) ? stacks_[static_cast<size_t>(kind)].get() : nullptr;
}

void ZpBindingStackMgr::registerKind(int kindIndex, char const* typeName) {
  if (!isKind(kindIndex) || stacks_[static_cast<size_t>(kindIndex)]) return;
  auto* stack = new (std::nothrow) Stack;
  if (stack == nullptr) {
    ZpLog::postWarn(static_cast<uint32_t>(-1), "Binding node manager could not allocate memory");
    return;
  }
  // In place before the default node is made: its constructor registers the kind again.
  stacks_[static_cast<size_t>(kindIndex)].reset(stack);
  ZpNode* const made = owner_ != nullptr ? owner_->createNode(typeName) : nullptr;
  if (made == nullptr) return;
  made->ref();
  ZpBindableNode* const node = asKind(made, kindIndex);
  if (node == nullptr) {
    // Not a bindable class of that kind (none built yet): the kind keeps an empty stack.
    made->unref();
    return;
  }
  defaults_[static_cast<size_t>(kindIndex)] = node;
  node->activateTraverse(1);
  bindNode(node, 1);
}

void ZpBindingStackMgr::registerAllKinds() {
  for (int kind = 0; kind < kNumKinds; ++kind) registerKind(kind, kKindNames[kind]);
}

int ZpBindingStackMgr::addNode(ZpBindableNode* node) {
  if (node == nullptr) return 0;
  nodes_.insert(node);
  return 1;
}

int ZpBindingStackMgr::bindNode(ZpBindableNode* node, int initial) {
  int const reason = initial != 0 ? kInitial : kRequested;
  Stack* const stack = stackOf(node);
  if (stack == nullptr || active_ == 0 || node->isInActiveSceneGraph() == 0) return 0;
  if (!stack->empty()) {
    ZpBindableNode* const top = stack->back();
    if (top != node) top->unbind(reason);
    eraseFirst(*stack, node);
  }
  stack->push_back(node);
  node->bind(reason);
  return 1;
}

void ZpBindingStackMgr::unbindNode(ZpBindableNode* node) {
  Stack* const stack = stackOf(node);
  if (stack == nullptr || active_ == 0 || stack->size() < 2) return;
  bool const wasTop = stack->back() == node;
  if (wasTop) node->unbind(kSetBindFalse);
  eraseFirst(*stack, node);
  if (wasTop) stack->back()->bind(kSetBindFalse);
}

void ZpBindingStackMgr::removeNode(ZpBindableNode* node) {
  nodes_.erase(node);
  if (owner_ != nullptr) owner_->bindableGoing(node);
  // Every stack is searched: a node being destroyed can no longer tell its kind.
  // A node alone on its stack (a kind without default node) leaves it too, never to be
  // reached there after it is gone.
  for (auto& stack : stacks_) {
    if (!stack || stack->empty()) continue;
    bool const wasTop = stack->back() == node;
    if (!eraseFirst(*stack, node)) continue;
    if (wasTop && !stack->empty()) stack->back()->bind(kRemoved);
  }
}

ZpBindableNode* ZpBindingStackMgr::getTop(int kindIndex) const {
  if (!isKind(kindIndex)) return nullptr;
  Stack const* const stack = stacks_[static_cast<size_t>(kindIndex)].get();
  return stack != nullptr && !stack->empty() ? stack->back() : nullptr;
}

std::vector<ZpBindableNode*> ZpBindingStackMgr::getStack(int kindIndex) const {
  if (!isKind(kindIndex) || !stacks_[static_cast<size_t>(kindIndex)]) return {};
  return *stacks_[static_cast<size_t>(kindIndex)];
}

void ZpBindingStackMgr::addFirstBindable(ZpBindableNode* node) {
  if (!initialBinding_) return;
  Stack* const stack = stackOf(node);
  if (stack != nullptr && stack->size() == 1 && stack->back() != node) stack->push_back(node);
}

void ZpBindingStackMgr::bindInitialNodes() {
  initialBinding_ = false;
  for (auto& stack : stacks_) {
    if (!stack) continue;
    if (stack->size() > 1) stack->front()->unbind(kInitial);
    if (!stack->empty()) stack->back()->bind(kInitial);
  }
}

void ZpBindingStackMgr::clear() {
  for (ZpBindableNode* node : nodes_) node->setManager(nullptr);
  nodes_.clear();
  for (size_t kind = 0; kind < stacks_.size(); ++kind) {
    // Only the default nodes were referenced here; a world node at the bottom of a kind
    // without default is not ours to release.
    if (ZpBindableNode* const node = defaults_[kind]) {
      defaults_[kind] = nullptr;
      node->activateTraverse(0);
      node->unref();
    }
    stacks_[kind].reset();
  }
}
