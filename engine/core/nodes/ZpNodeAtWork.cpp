#include "ZpNodeAtWork.h"

#include <string>

#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeOrigin.h"

thread_local ZpNode const* ZpNodeAtWork::current_ = nullptr;

namespace {

// Warnings posted by a node's code end by naming the node. Nodes the player makes itself
// (not read from any text) have nothing a user could look up.
void nameTheNode(ZpLevel level, std::string& text) {
  if (level != ZpLevel::Warning) return;
  ZpNode const* const node = ZpNodeAtWork::current();
  if (node == nullptr || node->getOriginLine() == 0) return;
  text += ", in " + ZpNodeOrigin::describe(node);
}

// Installed as the engine library loads, before any node exists.
[[maybe_unused]] bool const installed = (ZpLog::setContext(&nameTheNode), true);

}  // namespace
