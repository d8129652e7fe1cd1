#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "ZpPrimitiveTable.h"

namespace {

// Each edge of the octahedron is split into this many parts.
constexpr int kSplit = 5;

using Lattice = std::array<int, 3>;  // a point before normalising, times kSplit

struct SphereTable {
  std::vector<float> coordinates, texCoords;
  std::vector<int> coordIndex, texCoordIndex;
  ZpPrimitiveTable table;

  SphereTable() {
    std::map<Lattice, int> points;
    std::map<std::pair<float, float>, int> pairs;
    auto pointIndex = [&](Lattice const& p) {
      auto [at, added] = points.emplace(p, static_cast<int>(points.size()));
      if (added) {
        double const length = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
        for (int c : p) coordinates.push_back(static_cast<float>(c / length));
      }
      return at->second;
    };
    auto pairIndex = [&](float u, float v) {
      auto [at, added] = pairs.emplace(std::make_pair(u, v), static_cast<int>(pairs.size()));
      if (added) texCoords.insert(texCoords.end(), {u, v});
      return at->second;
    };

    for (int face = 0; face < 8; ++face) {
      int const sx = (face & 1) ? -1 : 1, sy = (face & 2) ? -1 : 1, sz = (face & 4) ? -1 : 1;
      Lattice p{sx * kSplit, 0, 0}, q{0, sy * kSplit, 0}, r{0, 0, sz * kSplit};
      // Corners in the order that runs counter-clockwise seen from outside.
      if (sx * sy * sz < 0) std::swap(q, r);
      auto at = [&](int i, int j) {
        Lattice l;
        for (int c = 0; c < 3; ++c) l[c] = (p[c] * (kSplit - i - j) + q[c] * i + r[c] * j) / kSplit;
        return l;
      };
      for (int i = 0; i < kSplit; ++i)
        for (int j = 0; i + j < kSplit; ++j) {
          addTriangle({at(i, j), at(i + 1, j), at(i, j + 1)}, sx, pointIndex, pairIndex);
          if (i + j < kSplit - 1) addTriangle({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, sx, pointIndex, pairIndex);
        }
    }
    table = {coordinates, coordIndex, coordinates, coordIndex, texCoords, texCoordIndex};
  }

  // u, v of a point off the poles; on the seam (x = 0 behind) u is 0 on the -X side and 1
  // on the +X side of the face it is drawn in.
  static std::pair<double, double> mapped(Lattice const& l, int side) {
    double const length = std::sqrt(double(l[0]) * l[0] + double(l[1]) * l[1] + double(l[2]) * l[2]);
    double const v = 0.5 + std::asin(l[1] / length) / std::numbers::pi;
    if (l[0] == 0 && l[2] < 0) return {side < 0 ? 0.0 : 1.0, v};
    return {0.5 + std::atan2(double(l[0]), double(l[2])) / (2 * std::numbers::pi), v};
  }

  template <class PointIndex, class PairIndex>
  void addTriangle(std::array<Lattice, 3> const& corners, int side, PointIndex& pointIndex, PairIndex& pairIndex) {
    std::array<std::pair<double, double>, 3> uv{};
    int pole = -1;
    for (int k = 0; k < 3; ++k) {
      if (corners[k][0] == 0 && corners[k][2] == 0)
        pole = k;
      else
        uv[k] = mapped(corners[k], side);
    }
    // A pole has no u of its own: it takes the middle of its triangle's other two.
    if (pole >= 0)
      uv[pole] = {(uv[(pole + 1) % 3].first + uv[(pole + 2) % 3].first) / 2, corners[pole][1] > 0 ? 1.0 : 0.0};
    for (int k = 0; k < 3; ++k) {
      coordIndex.push_back(pointIndex(corners[k]));
      texCoordIndex.push_back(pairIndex(static_cast<float>(uv[k].first), static_cast<float>(uv[k].second)));
    }
    coordIndex.push_back(-1);
    texCoordIndex.push_back(-1);
  }
};

}  // namespace

ZpPrimitiveTable const& zpSphereTable() {
  static SphereTable const sphere;
  return sphere.table;
}
