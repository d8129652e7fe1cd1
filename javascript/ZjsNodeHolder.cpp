#include "ZjsNodeHolder.h"

#include <algorithm>

#include "ZjsLanguage.h"
#include "ZpNode.h"

ZjsNodeHolder::~ZjsNodeHolder() { releaseAll(); }

void ZjsNodeHolder::hold(ZpNode* node) {
  node->ref();
  node->addAuditor(this);
  held_.push_back(node);
}

void ZjsNodeHolder::releaseAll() {
  // Letting go may free nodes that hold others here: work on a list of our own.
  std::vector<ZpNode*> const held = std::move(held_);
  held_.clear();
  for (ZpNode* node : held) node->removeAuditor(this);
  for (ZpNode* node : held) node->unref();
}

uint32_t ZjsNodeHolder::findRoot(ZpNode* root) {
  ZpNode* const script = language_->scriptNode();
  return script != nullptr ? script->findRoot(root) : 0;
}

void ZjsNodeHolder::deleteAuditorRef(ZpNode* node) {
  auto const at = std::find(held_.begin(), held_.end(), node);
  if (at == held_.end()) return;
  held_.erase(at);
  node->removeAuditor(this);
  language_->forgetNode(node);
  // Last: the node may take the Script, and this holder with it, when it goes.
  node->unref();
}
