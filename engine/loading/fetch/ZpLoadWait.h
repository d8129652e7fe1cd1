#pragma once

#include <vector>

class ZpFetchVrml;

// A node's wait on the load that built it: the load completes only once every waiting
// node has told it, through release(), that it is settled. Node and load may go in
// either order. The link is cut by whichever destructor runs first, so a node that
// outlives its load (one held by a reference loop) never calls it.
class ZpLoadWait {
public:
  ZpLoadWait() = default;
  // A node that goes keeps its load waiting no longer.
  ~ZpLoadWait() { release(); }
  ZpLoadWait(ZpLoadWait const&) = delete;
  ZpLoadWait& operator=(ZpLoadWait const&) = delete;

  // Waits on load (null: on nothing), after releasing an earlier wait.
  void attach(ZpFetchVrml* load);
  // Tells the load, if still linked, that the node is settled, and cuts the link.
  void release();
  bool isWaiting() const;

  // For the load's destructor: cuts every wait in waits without telling anyone.
  static void cutAll(std::vector<ZpLoadWait*>& waits);

private:
  ZpFetchVrml* load_ = nullptr;
};
