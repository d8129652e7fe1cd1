#pragma once

#include <cstdint>
#include <vector>

#include "VbColor.h"

// The sky and ground colour bands of a Background as edges (elevation, colour), with the
// elevation in [-pi/2, pi/2] (0 the horizon, pi/2 straight up), and the sphere mesh that
// shows them: one ring of 16 vertices per rising edge, seen from inside.
class ZpBackgroundBands {
public:
  static constexpr float kHalfPi = 3.1415927f * 0.5f;
  static constexpr int kRingVertices = 16;
  static constexpr int kIndicesPerBand = 128;

  struct Edge {
    float elevation;
    VbColor colour;
  };

  // Sky angles count from straight up, ground angles from straight down; colours beyond
  // one more than the angles are ignored.
  void compute(std::vector<VbColor> const& skyColours, std::vector<float> const& skyAngles,
               std::vector<VbColor> const& groundColours, std::vector<float> const& groundAngles);

  std::vector<Edge> const& edges() const { return edges_; }
  int32_t count() const { return static_cast<int32_t>(edges_.size()); }
  // Edges whose elevation is above the one before: each adds a ring and 32 triangles.
  int32_t risingCount() const;

  // The sphere for the current edges: vertices (xyz), colours (rgb, one per edge) and the
  // coordinate and colour index lists (triangles closed by -1).
  struct Mesh {
    std::vector<float> vertices;
    std::vector<float> colours;
    std::vector<int> coordIndex;
    std::vector<int> colourIndex;
  };
  Mesh buildSphere() const;

private:
  void twoColours(VbColor const& low, VbColor const& high);
  void general(std::vector<VbColor> const& sky, std::vector<float> const& skyAngles, int32_t skyCount,
               std::vector<VbColor> const& ground, std::vector<float> const& groundAngles, int32_t groundCount);
  void addHorizon(float nearest);

  std::vector<Edge> edges_;
};
