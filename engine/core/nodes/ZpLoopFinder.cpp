/*
 * Marks the nodes to leave alone first, then searches depth first from each root with an explicit
 * stack, collecting the references that close a loop. One mark table serves both passes and all
 * roots, so a node is entered at most once. Cutting starts only after the whole search has ended.
 */
#include "ZpLoopFinder.h"

#include <unordered_map>

#include "ZpNode.h"
#include "ZpNodeChildren.h"

namespace {

struct Frame {
  ZpNode* node;
  std::vector<ZpNode*> children;
  size_t next = 0;
};

}  // namespace

std::vector<ZpLoopFinder::Reference> ZpLoopFinder::find(std::span<ZpNode* const> roots,
                                                        std::span<ZpNode* const> kept) {
  enum class Mark { OnPath, Done, Kept };
  // A node without a mark has not been reached yet.
  std::unordered_map<ZpNode*, Mark> marks;
  std::vector<Frame> path;
  std::vector<Reference> loops;
  auto enter = [&](ZpNode* node) {
    marks[node] = Mark::OnPath;
    Frame frame{node, {}};
    // A snapshot: the caller may cut references only after the walk.
    forEachChildNode(node->getNodeData(), [&frame](ZpNode* child) { frame.children.push_back(child); });
    path.push_back(std::move(frame));
  };
  std::vector<ZpNode*> keep(kept.begin(), kept.end());
  while (!keep.empty()) {
    ZpNode* const node = keep.back();
    keep.pop_back();
    if (node == nullptr || marks.contains(node)) continue;
    // Marked before the roots are walked, so a root that is also kept is skipped.
    marks[node] = Mark::Kept;
    forEachChildNode(node->getNodeData(), [&keep](ZpNode* child) {
      if (child->isPending()) keep.push_back(child);
    });
  }
  for (ZpNode* root : roots) {
    if (root == nullptr || marks.contains(root)) continue;
    enter(root);
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next == top.children.size()) {
        marks[top.node] = Mark::Done;
        path.pop_back();
        continue;
      }
      // Both are copied out because enter may grow path, which leaves top dangling.
      ZpNode* const holder = top.node;
      ZpNode* const child = top.children[top.next++];
      if (auto const seen = marks.find(child); seen != marks.end()) {
        // With A holding B and B holding A, a walk from A answers {B, A}. A Done child is merely
        // shared, so its reference stays.
        if (seen->second == Mark::OnPath) loops.push_back({holder, child});
      } else if (child->isPending()) {
        enter(child);
      } else if (child->isBuilding()) {
        loops.push_back({holder, child});
      }
    }
  }
  return loops;
}

void ZpLoopFinder::cut(std::span<ZpNode* const> roots, std::span<ZpNode* const> kept) {
  // Every loop node stays reachable from the roots through references that are not
  // cut, so nothing is freed before its turn.
  for (Reference const& loop : find(roots, kept)) loop.holder->deleteAuditorRef(loop.node);
}
