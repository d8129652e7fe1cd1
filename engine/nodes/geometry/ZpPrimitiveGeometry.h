#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "ZpFaceSetGeometry.h"
#include "ZpPrimitiveTable.h"

// What the six primitives (Box, Sphere, Cone, Cylinder, Circle, Rectangle) share: a face
// set filled from their class's unit table, scaled to the node's size in an array of the
// node's own, and the checks and messages of their builds. It is no node type of its own:
// each primitive's type lies directly under the face-set geometry type.
class ZpPrimitiveGeometry : public ZpFaceSetGeometry {
public:
  using ParentClass = ZpFaceSetGeometry;
  static constexpr std::span<ZpFieldDecl const> fieldTable{};

  ZpPrimitiveGeometry(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
      : ZpFaceSetGeometry(data, proto, sceneManager, doReorder) {}

protected:
  // A size, radius or height a primitive can be drawn with: positive and finite.
  static bool isValidExtent(float value) { return value > 0.0f && std::isfinite(value); }

  // What one build hands to the face set: the points, and per part a table and the run of
  // its index list to pass. A part with no values is left out.
  struct Part {
    float const* values = nullptr;
    int count = 0;
    std::span<int const> index;
  };
  // Makes the face set (flags 55, mask 63) and gives it the parts; `name` names the node in
  // its allocation warning. Without points (a refused array) no face set is left.
  void buildFaceSet(char const* name, Part points, Part normals, Part texCoords);
  // The unit points scaled component-wise, computed into the node's own array the first
  // time (every time when `again`); null, logged as name's allocation warning, when no
  // memory is left.
  float const* scaledPoints(char const* name, std::span<float const> unit, float sx, float sy, float sz,
                            bool again = false);
  // Logs name's allocation warning.
  static void warnAllocation(char const* name);

private:
  std::vector<float> scaled_;
};
