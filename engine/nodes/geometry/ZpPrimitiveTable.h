#pragma once

#include <span>

// The unit tables of a primitive shape, shared by every node of its class and alive as
// long as the program: points (x y z), normals (x y z) and texture pairs (u v), each with
// its index list, in which -1 ends a polygon. A part a shape lacks is empty.
struct ZpPrimitiveTable {
  std::span<float const> coordinates;
  std::span<int const> coordIndex;
  std::span<float const> normals;
  std::span<int const> normalIndex;
  std::span<float const> texCoords;
  std::span<int const> texCoordIndex;

  int pointCount() const { return static_cast<int>(coordinates.size() / 3); }
  int normalCount() const { return static_cast<int>(normals.size() / 3); }
  int texCoordCount() const { return static_cast<int>(texCoords.size() / 2); }
};

// The tables of each primitive: the unit cube, sphere, cone, cylinder (radius 1, height 2),
// disc and square (the flat ones in z = 0, facing +z). The sphere, cone, cylinder and disc
// are computed on first use.
ZpPrimitiveTable const& zpBoxTable();
ZpPrimitiveTable const& zpSphereTable();
ZpPrimitiveTable const& zpConeTable();
ZpPrimitiveTable const& zpCylinderTable();
ZpPrimitiveTable const& zpCircleTable();
ZpPrimitiveTable const& zpRectangleTable();
