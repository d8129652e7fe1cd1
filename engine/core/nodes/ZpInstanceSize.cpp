#include "ZpInstanceSize.h"

#include <unordered_set>
#include <vector>

#include "ZpNode.h"
#include "ZpNodeChildren.h"
#include "ZpProtoBody.h"
#include "ZpVProto.h"

namespace {

int64_t saturatingSum(int64_t a, int64_t b) {
  return a >= ZpInstanceSize::kMany - b ? ZpInstanceSize::kMany : a + b;
}

// The body whose nodes an instance of proto copies; null when it copies none.
ZpProtoBody* bodyOf(ZpVProto const* proto) {
  if (proto == nullptr || proto->isExternProto()) return nullptr;
  ZpProtoBody* const body = proto->getBody();
  return body != nullptr && body->getNodes().getNum() > 0 ? body : nullptr;
}

// One walk over a PROTO's body and defaults. A PROTO met inside whose count is not known
// yet stops the walk: it is counted first (without nesting, so that a chain of
// thousands of PROTOs needs no deep stack), and the walk starts again.
struct Walk {
  int64_t total = 0;
  ZpVProto* unknown = nullptr;
};

Walk walk(ZpVProto* proto, std::unordered_set<ZpProtoBody const*> const& counting) {
  Walk result;
  std::unordered_set<ZpNode const*> seen;
  std::vector<ZpNode*> stack;
  auto push = [&](ZpNode* node) {
    if (seen.insert(node).second) stack.push_back(node);
  };
  AuditedMFNode const& nodes = proto->getBody()->getNodes();
  for (int i = 0; i < nodes.getNum(); ++i)
    if (ZpNode* const node = nodes.get1LocalValue(i)) push(node);
  forEachChildNode(proto, push);
  while (!stack.empty()) {
    ZpNode* const node = stack.back();
    stack.pop_back();
    result.total = saturatingSum(result.total, 1);
    if (ZpProtoBody* const inner = bodyOf(node->getProto())) {
      int64_t const known = inner->getNodeCount();
      if (counting.contains(inner)) {
        result.total = ZpInstanceSize::kMany;
      } else if (known < 0) {
        result.unknown = node->getProto();
        return result;
      } else {
        result.total = saturatingSum(result.total, known);
      }
    }
    forEachChildNode(node->getNodeData(), push);
  }
  return result;
}

}  // namespace

int64_t ZpInstanceSize::of(ZpVProto* proto) {
  ZpProtoBody* const top = bodyOf(proto);
  if (top == nullptr) return 0;
  if (int64_t const known = top->getNodeCount(); known >= 0) return known;
  std::vector<ZpVProto*> stack{proto};
  std::unordered_set<ZpProtoBody const*> counting{top};
  while (!stack.empty()) {
    ZpVProto* const current = stack.back();
    ZpProtoBody* const body = current->getBody();
    Walk const found = walk(current, counting);
    if (found.unknown != nullptr) {
      stack.push_back(found.unknown);
      counting.insert(found.unknown->getBody());
      continue;
    }
    body->setNodeCount(found.total);
    counting.erase(body);
    stack.pop_back();
  }
  return top->getNodeCount();
}
