#pragma once

#include <span>
#include <vector>

class ZpNode;

// Finds reference loops among unbuilt nodes, which no build walk goes through: the
// children of a node whose class builds none, and PROTO bodies and defaults, which are
// only ever copied. The walk keeps its own stack, since unbuilt graphs can be deep.
class ZpLoopFinder {
public:
  // holder stores node in one of its node fields.
  struct Reference {
    ZpNode* holder;
    ZpNode* node;
  };

  // Walks depth first from roots, into the roots and the pending nodes below them, and
  // answers every reference that goes back to a node on the walk's path or to a built
  // node that a build walk is still inside: cutting them all leaves no loop among the
  // walked nodes. A holder storing a node twice gives two references.
  // The pending nodes kept reaches are left as they are: no walk enters them.
  static std::vector<Reference> find(std::span<ZpNode* const> roots, std::span<ZpNode* const> kept = {});

  // Cuts every reference find answers (each holder forgets one reference to its node).
  static void cut(std::span<ZpNode* const> roots, std::span<ZpNode* const> kept = {});
};
