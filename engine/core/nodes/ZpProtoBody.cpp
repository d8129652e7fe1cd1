#include "ZpProtoBody.h"

#include <vector>

#include "ZpLoopFinder.h"

ZpProtoBody::~ZpProtoBody() {
  // Body nodes are only ever copied, never built, so no loop timer learns of a loop
  // among them (a Script holding its own Transform); without the cut it would outlive
  // the body.
  std::vector<ZpNode*> roots;
  for (int i = 0; i < nodes_.getNum(); ++i) roots.push_back(nodes_.get1LocalValue(i));
  ZpLoopFinder::cut(roots);
}
