#pragma once

#include <cstdint>

class ZpSceneManager;

// One build of nodes on this thread (a file's or a string's) against the world's node
// bound (ZpNodeCensus): a few lines of prototypes, each instancing the one before twice,
// ask for more nodes than memory holds. Each instance asks first for all the nodes it
// will make, those of the instances inside it included (ZpInstanceSize), against what
// the world holds already. An instance that would cross the bound copies nothing, nor
// does any after it in the build, and the build is to be refused. Instances built
// outside any build (an EXTERNPROTO's definition arriving later) are refused alone.
class ZpInstancingBudget {
public:
  ZpInstancingBudget();
  ~ZpInstancingBudget();
  ZpInstancingBudget(ZpInstancingBudget const&) = delete;
  ZpInstancingBudget& operator=(ZpInstancingBudget const&) = delete;

  bool exceeded() const { return exceeded_; }
  // Whether a build is open on this thread.
  static bool insideBuild();

  // For instancing on this thread: whether copies may still be made (always outside a
  // build); and whether an instance of `nodes` nodes may be made in scene, which closes
  // the build's budget when it may not.
  static bool open();
  static bool admit(ZpSceneManager const* scene, int64_t nodes);

private:
  ZpInstancingBudget* outer_;
  // The bound, read once for the build.
  int64_t limit_;
  bool exceeded_ = false;
};
