/*
 * Turns the sky and ground colours of a Background into a stack of edges running from straight
 * down to straight up, then into a sphere mesh that blends the colours between them. compute
 * settles the simple cases itself, some as a single edge, and hands the rest to general, which
 * lays the ground edges first and puts the sky on top of them. Two edges at one elevation mark a
 * sudden colour change. buildSphere reads whatever edges the last compute left, so compute has to
 * run before it.
 */
#include "ZpBackgroundBands.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

// t is not clamped. Both blends by position pass a t between 0 and 1, since the point they ask for
// lies between the two edges.
VbColor mix(VbColor const& a, VbColor const& b, float t) {
  float const* x = a.getValue();
  float const* y = b.getValue();
  return VbColor(x[0] + (y[0] - x[0]) * t, x[1] + (y[1] - x[1]) * t, x[2] + (y[2] - x[2]) * t);
}

bool same(VbColor const& a, VbColor const& b) {
  float const* x = a.getValue();
  float const* y = b.getValue();
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

}  // namespace

void ZpBackgroundBands::twoColours(VbColor const& low, VbColor const& high) {
  // The middle edge is needed for the shape: at both poles a ring has radius 0, so a single band
  // between them would have no area. Colours of 0.2 and 0.8 meet at 0.5 on the horizon.
  edges_ = {{-kHalfPi, low}, {0.0f, mix(low, high, 0.5f)}, {kHalfPi, high}};
}

void ZpBackgroundBands::compute(std::vector<VbColor> const& sky, std::vector<float> const& skyAngles,
                                std::vector<VbColor> const& ground, std::vector<float> const& groundAngles) {
  edges_.clear();
  auto const skyAngleCount = static_cast<int32_t>(skyAngles.size());
  auto const groundAngleCount = static_cast<int32_t>(groundAngles.size());
  auto S = static_cast<int32_t>(sky.size());
  auto G = static_cast<int32_t>(ground.size());
  // Counted before the caps below, so two sky colours without angles give a total of 2 although S
  // becomes 1; they end in the S == 1 case.
  int32_t const total = S + G;
  // Five colours with two angles leave three. general reads angle i - 1 for colour i, so without
  // this cap it would read past the end of the angles.
  if (S > 1 && S > skyAngleCount + 1) S = skyAngleCount + 1;
  if (G > 1 && G > groundAngleCount + 1) G = groundAngleCount + 1;

  if (total == 0) {
    edges_ = {{0.0f, VbColor(0, 0, 0)}};
    return;
  }
  if (total == 1) {
    edges_ = {{0.0f, S > 0 ? sky[0] : ground[0]}};
    return;
  }
  if (S == 0 && G == 2 && same(ground[0], ground[1])) {
    edges_ = {{0.0f, ground[0]}};
    return;
  }
  // An angle of pi or more puts the second ground colour at the very top, so the whole sphere is
  // one blend.
  if (S == 0 && G == 2 && groundAngleCount >= 1 && groundAngles[0] >= kPi) {
    twoColours(ground[0], ground[1]);
    return;
  }
  // A single sky colour covers the full sphere, and a single ground colour beside it does not
  // show.
  if (S == 1 && G <= 1) {
    edges_ = {{0.0f, sky[0]}};
    return;
  }
  if (S == 2 && G <= 1 && same(sky[0], sky[1])) {
    edges_ = {{0.0f, sky[0]}};
    return;
  }
  // Sky colours count downwards from the top, so the second one is the low end here.
  if (S == 2 && G == 0 && skyAngleCount >= 1 && skyAngles[0] >= kPi) {
    twoColours(sky[1], sky[0]);
    return;
  }
  general(sky, skyAngles, S, ground, groundAngles, G);
}

void ZpBackgroundBands::general(std::vector<VbColor> const& sky, std::vector<float> const& skyAngles, int32_t S,
                                std::vector<VbColor> const& ground, std::vector<float> const& groundAngles,
                                int32_t G) {
  // The most that can be added: G ground edges, S + 2 for the sky and one for the horizon.
  edges_.reserve(static_cast<size_t>(S + G + 3));
  float nearest = 1e30f;
  for (int32_t i = 0; i < G; ++i) {
    float v = -kHalfPi;
    if (i > 0) {
      float const below = edges_[static_cast<size_t>(i - 1)].elevation;
      v = groundAngles[static_cast<size_t>(i - 1)] - kHalfPi;
      // An angle smaller than the one before is raised to it, which keeps elevations from falling
      // and leaves a step of no height.
      if (v < below) {
        v = below;
      } else if (v > kHalfPi) {
        v = kHalfPi;
      }
      nearest = std::min(nearest, std::fabs(v));
    }
    edges_.push_back({v, ground[static_cast<size_t>(i)]});
  }
  float const top = G > 0 ? edges_.back().elevation : -kHalfPi;
  // Ground that reaches straight up hides the sky completely, so no sky edge is added.
  if (S >= 1 && top < kHalfPi) {
    auto skyElevation = [&](int32_t i) {
      if (i == 0) return kHalfPi;
      return std::clamp(kHalfPi - skyAngles[static_cast<size_t>(i - 1)], -kHalfPi, kHalfPi);
    };
    auto skyColour = [&](int32_t i) { return sky[static_cast<size_t>(i)]; };
    float const lowest = S == 1 ? kHalfPi : kHalfPi - skyAngles[static_cast<size_t>(S - 2)];
    int32_t k = S;
    // Finds the first sky edge below the ground's top; k stays S if there is none. Sky elevations
    // are clamped at -pi/2, so k can stop short of S only when there is ground, and edges_[G - 1]
    // below then exists.
    for (int32_t i = 1; i < S; ++i) {
      if (skyElevation(i) < top) {
        k = i;
        break;
      }
    }
    float const previous = skyElevation(k - 1);
    float start = 0.0f;
    VbColor colour;
    // The sky ends above the ground's top, so its last colour fills the gap as a flat band from
    // top up to lowest.
    if (S == 1 || (k == S && lowest > top)) {
      edges_.push_back({top, skyColour(k - 1)});
      start = lowest;
      colour = skyColour(k - 1);
    } else if (k == S) {
      start = lowest;
      colour = skyColour(S - 1);
    } else if (std::fabs(skyElevation(k) - top) < 1e-5f) {
      // The ground's top moves onto the sky edge it nearly meets.
      edges_[static_cast<size_t>(G - 1)].elevation = skyElevation(k);
      ++k;
      start = skyElevation(k - 1);
      colour = skyColour(k - 1);
    } else {
      start = top;
      float const edge = skyElevation(k);
      // The ground cuts through a sky band, so the sky starts with the colour that band has at the
      // cut. With top at 0 and sky edges at 0.5 and -0.5, t is -0.5 / -1 = 0.5.
      colour = mix(skyColour(k - 1), skyColour(k), (top - previous) / (edge - previous));
    }
    edges_.push_back({start, colour});
    // The remaining sky edges are added from low to high, each raised to at least the one before.
    for (int32_t i = k - 1; i >= 1; --i) {
      float v = std::min(std::max(skyElevation(i), edges_.back().elevation), kHalfPi);
      nearest = std::min(nearest, std::fabs(v));
      edges_.push_back({v, skyColour(i)});
    }
    if (!(k >= 2 && edges_.back().elevation >= kHalfPi)) edges_.push_back({kHalfPi, skyColour(0)});
  }
  addHorizon(nearest);
}

void ZpBackgroundBands::addHorizon(float nearest) {
  // Far from every given edge the horizon gets its own, so that it stays level.
  if (!(nearest > 1.0f) || edges_.size() < 2) return;
  for (size_t j = 1; j < edges_.size(); ++j) {
    Edge const& below = edges_[j - 1];
    Edge const& above = edges_[j];
    if (below.elevation < 0.0f && above.elevation > 0.0f) {
      // Edges at -1.1 and 1.4 give t = 1.1 / 2.5 = 0.44. The new edge takes the colour the blend
      // already had there.
      float const t = -below.elevation / (above.elevation - below.elevation);
      Edge const horizon{0.0f, mix(below.colour, above.colour, t)};
      edges_.insert(edges_.begin() + static_cast<std::ptrdiff_t>(j), horizon);
      return;
    }
  }
}

int32_t ZpBackgroundBands::risingCount() const {
  int32_t rising = 0;
  for (size_t k = 1; k < edges_.size(); ++k) rising += edges_[k].elevation > edges_[k - 1].elevation ? 1 : 0;
  return rising;
}

ZpBackgroundBands::Mesh ZpBackgroundBands::buildSphere() const {
  Mesh mesh;
  if (edges_.empty()) return mesh;
  int32_t const rising = risingCount();
  mesh.colours.reserve(edges_.size() * 3);
  for (Edge const& edge : edges_) mesh.colours.insert(mesh.colours.end(), edge.colour.getValue(), edge.colour.getValue() + 3);
  mesh.vertices.reserve(static_cast<size_t>(kRingVertices * (rising + 1) * 3));
  mesh.coordIndex.reserve(static_cast<size_t>(kIndicesPerBand * rising));
  mesh.colourIndex.reserve(static_cast<size_t>(kIndicesPerBand * rising));
  // The lowest ring is 16 copies of the bottom pole, so the first band can be indexed like the
  // others.
  for (int i = 0; i < kRingVertices; ++i) mesh.vertices.insert(mesh.vertices.end(), {0.0f, -1.0f, 0.0f});
  int lowerRing = 0;
  int lowerColour = 0;
  for (size_t k = 1; k < edges_.size(); ++k) {
    if (edges_[k].elevation > edges_[k - 1].elevation) {
      // With elevation e these come to y = sin(e) and r = cos(e): the horizon gives y 0 and radius
      // 1, the top y 1 and radius 0.
      float const y = -std::cos(kHalfPi + edges_[k].elevation);
      float const r = std::sin(kHalfPi + edges_[k].elevation);
      int const upperRing = lowerRing + kRingVertices;
      for (int i = 0; i < kRingVertices; ++i) {
        float const longitude = -static_cast<float>(i) * kPi / 8.0f;
        mesh.vertices.insert(mesh.vertices.end(), {std::cos(longitude) * r, y, std::sin(longitude) * r});
      }
      auto const upper = static_cast<int>(k);
      for (int i = 0; i < kRingVertices; ++i) {
        // Wraps vertex 15 back to vertex 0 to close the ring.
        int const next = (i + 1) % kRingVertices;
        // Two triangles for each of the 16 sides, 8 entries a side, which makes the 128 of
        // kIndicesPerBand. The vertex order turns them inwards.
        mesh.coordIndex.insert(mesh.coordIndex.end(), {lowerRing + i, upperRing + i, lowerRing + next, -1,
                                                       upperRing + next, lowerRing + next, upperRing + i, -1});
        // Colours are indexed by edge and vertices by ring. The two counts part at a step of no
        // height, so a ring number cannot serve here.
        mesh.colourIndex.insert(mesh.colourIndex.end(),
                                {lowerColour, upper, lowerColour, -1, upper, lowerColour, upper, -1});
      }
      lowerRing = upperRing;
    }
    // A zero-height step only changes the colour the next band starts from.
    lowerColour = static_cast<int>(k);
  }
  return mesh;
}
