#pragma once

#include "VbString.h"

class ZpNode;

// One search of the scene graph for a DEF name: nodes that carry that name report
// themselves through setFoundNode. The last node found is held until the search ends.
class ZpSearchMgr {
public:
  explicit ZpSearchMgr(VbString const& name) : name_(name) {}
  ~ZpSearchMgr();
  ZpSearchMgr(ZpSearchMgr const&) = delete;
  ZpSearchMgr& operator=(ZpSearchMgr const&) = delete;

  VbString const& getName() const { return name_; }
  // References node and releases the one found before.
  void setFoundNode(ZpNode* node);
  ZpNode* getFoundNode() const { return found_; }

private:
  ZpNode* found_ = nullptr;
  VbString name_;
};
