/*
 * Holds the names and open nodes of one scope in a form that can be used again after release. Each
 * DEF name owns a holder and each prototype entry one reference, while depth_ tells how many of
 * the kept node entries are live.
 */
#include "ZpParserScope.h"

#include <utility>

#include "AuditedSFNode.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpVProto.h"

namespace {
constexpr int32_t dictBuckets = 251;
}

ZpParserScope::ZpParserScope() : defs_(dictBuckets), protos_(dictBuckets) {}

ZpParserScope::~ZpParserScope() { release(); }

void ZpParserScope::bindDef(VbNameEntry const* name, ZpNode* node, int32_t defaultField) {
  void* old = nullptr;
  if (defs_.find(name, old)) {
    defs_.remove(name);
    delete static_cast<AuditedSFNode*>(old);
  }
  defs_.enter(name, new AuditedSFNode(node));
  // Binding the name again outside a default value must erase the old mark, or getDefaultOfDef
  // would answer for the earlier node.
  if (defaultField >= 0)
    defaultDefs_[name] = defaultField;
  else
    defaultDefs_.erase(name);
}

int32_t ZpParserScope::getDefaultOfDef(VbNameEntry const* name) const {
  auto const found = defaultDefs_.find(name);
  return found != defaultDefs_.end() ? found->second : -1;
}

int32_t ZpParserScope::getDefault() const {
  if (proto_ == nullptr || inBody_ || depth_ == 0) return -1;
  // The collector is the bottom entry, so its selected field is found however deep the nodes above
  // it go.
  ZpParserNodeEntry const& collector = entries_.front();
  return collector.collector && collector.field != nullptr ? collector.fieldIndex : -1;
}

ZpNode* ZpParserScope::findDef(VbNameEntry const* name) const {
  void* holder = nullptr;
  if (!defs_.find(name, holder)) return nullptr;
  return static_cast<AuditedSFNode*>(holder)->getLocalValue();
}

void ZpParserScope::keepReplaced(ZpNode* node) {
  node->ref();
  replaced_.push_back(node);
}

bool ZpParserScope::hasProto(VbNameEntry const* name) const {
  void* proto = nullptr;
  return protos_.find(name, proto);
}

ZpParserNodeEntry& ZpParserScope::push() {
  // Growth may move the entries: a pointer or reference taken before a push must not be used after
  // it.
  if (static_cast<size_t>(depth_) == entries_.size()) entries_.emplace_back();
  ZpParserNodeEntry& entry = entries_[static_cast<size_t>(depth_++)];
  entry.release();
  return entry;
}

void ZpParserScope::pop() {
  if (depth_ == 0) return;
  entries_[static_cast<size_t>(--depth_)].release();
}

void ZpParserScope::release() {
  proto_ = nullptr;
  protos_.applyToAll([](uintptr_t, void* proto, void*) { static_cast<ZpVProto*>(proto)->unref(); }, nullptr);
  protos_.clear();
  if (!handedOver_) deleteDictEntries(&defs_);
  defs_.clear();
  defaultDefs_.clear();
  handedOver_ = false;
  inBody_ = false;
  while (depth_ > 0) pop();
  std::vector<ZpNode*> const replaced = std::move(replaced_);
  replaced_.clear();
  for (ZpNode* node : replaced) node->unref();
}
