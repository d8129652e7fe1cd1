#include "ZpParserScope.h"

#include "AuditedSFNode.h"
#include "ZpNodeData.h"
#include "ZpVProto.h"

namespace {
constexpr int32_t dictBuckets = 251;
}

ZpParserScope::ZpParserScope() : defs_(dictBuckets), protos_(dictBuckets) {}

ZpParserScope::~ZpParserScope() { release(); }

void ZpParserScope::bindDef(VbNameEntry const* name, ZpNode* node) {
  void* old = nullptr;
  if (defs_.find(name, old)) {
    defs_.remove(name);
    delete static_cast<AuditedSFNode*>(old);
  }
  defs_.enter(name, new AuditedSFNode(node));
}

ZpNode* ZpParserScope::findDef(VbNameEntry const* name) const {
  void* holder = nullptr;
  if (!defs_.find(name, holder)) return nullptr;
  return static_cast<AuditedSFNode*>(holder)->getLocalValue();
}

bool ZpParserScope::hasProto(VbNameEntry const* name) const {
  void* proto = nullptr;
  return protos_.find(name, proto);
}

ZpParserNodeEntry& ZpParserScope::push() {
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
  handedOver_ = false;
  inBody_ = false;
  while (depth_ > 0) pop();
}
