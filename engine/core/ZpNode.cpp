#include "ZpNode.h"

ZpNode::~ZpNode() = default;

void ZpNode::nodeChanged(uint32_t change, ZpNode*) {
  // By index: a holder may drop itself while it hears of the change.
  for (int i = 0; i < getNumAuditors(); ++i) {
    if (ZpNodeAuditor* holder = getAuditor(i)) holder->nodeChanged(change, this);
  }
}
