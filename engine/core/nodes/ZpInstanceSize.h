#pragma once

#include <cstdint>

class ZpVProto;

// How many nodes one instance of a PROTO makes before anything of it is made: the nodes
// of its body and of its node-valued defaults, each shared node once, and for every
// PROTO instance among them that PROTO's own count. Counted once per PROTO body and
// kept with it; sums saturate at kMany, and a PROTO that instances itself counts kMany.
// Nodes of an EXTERNPROTO not yet turned into a PROTO count one each: such an instance
// is counted on its own once its definition has come.
class ZpInstanceSize {
public:
  static constexpr int64_t kMany = int64_t{1} << 62;

  static int64_t of(ZpVProto* proto);
};
