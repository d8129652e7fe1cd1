/*
 * Sweeps a 2D cross-section along a spine and builds the skin, with optional caps, as an indexed
 * face set. A change to any of the lists marks a full rebuild. buildGeometry drops the old face
 * set, checks the size and calls fill, which places one ring of points per spine point in the
 * frame from spineFrames, then writes the side and cap indices. The node's own buffers hold the
 * result and only grow in fill, so vertexCount_ and the counts passed along, not the vector sizes,
 * say what is valid.
 */
#include "ZpExtrusion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#include "KelFaceSet.h"
#include "MFRotation.h"
#include "MFVec2f.h"
#include "MFVec3f.h"
#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneRedraw.h"
#include "ZptRotation.h"
#include "ZptVec2f.h"

namespace {

ZpNodeFactoryRegistration const registerExtrusion{"createZpExtrusion", &ZpExtrusion::create};

constexpr uint32_t kScaleWarning = 0x800006C9u;
constexpr uint32_t kZeroScaleWarning = 0x800006D2u;

void warnAllocation() { ZpLog::postWarn(static_cast<uint32_t>(-1), "Extrusion could not allocate memory"); }

// The list becomes the eventIn's values.
template <class F>
void takeEvent(F& eventIn, ZpNodeData* data, short index, F& field) {
  int32_t count = 0;
  auto const* values = eventIn.getValues(data, index, 0, &count);
  // Clearing first means that an event without values leaves the field empty, and an empty spine
  // or cross-section then gives no mesh.
  field.setLocalNum(0, nullptr);
  if (values != nullptr && count > 0) field.setLocalValues(0, count, values);
}

// Scales v to unit length; false, v unchanged, for a zero or non-finite vector.
bool unit(ZptVec3f& v) {
  // The negated comparison also turns away NaN, and the second test a length that overflowed to
  // infinity.
  float const length = v.length();
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  v /= length;
  return true;
}

// The frame is the coordinate axes after the rotation that carries +Y onto y. Callers pass a y
// already scaled to unit length.
ZpExtrusion::Frame turnedTo(ZptVec3f const& y) {
  ZptRotation const r(ZptVec3f(0, 1, 0), y);
  ZpExtrusion::Frame f;
  f.x = r.multVec(ZptVec3f(1, 0, 0));
  f.y = r.multVec(ZptVec3f(0, 1, 0));
  f.z = r.multVec(ZptVec3f(0, 0, 1));
  return f;
}

// Makes the frame orthonormal keeping Y's direction; a frame without a valid X is the
// previous one.
ZpExtrusion::Frame settled(ZpExtrusion::Frame f, ZpExtrusion::Frame const& previous) {
  // X is rebuilt from Y and Z, so the X passed in has no effect. With y = (0, 1, 0) and z = (0,
  // 0.6, 0.8), x becomes (1, 0, 0) and z is straightened to (0, 0, 1).
  if (!unit(f.y)) return previous;
  ZptVec3f x = f.y.cross(f.z);
  if (!unit(x)) return previous;
  f.x = x;
  f.z = x.cross(f.y);
  return f;
}

float lengthOf(ZptVec3f const& v) { return v.length(); }
float lengthOf(ZptVec2f const& v) { return std::hypot(v[0], v[1]); }

// Running length along the polyline divided by its total (left as the running length when
// the total is 0).
template <class V>
std::vector<float> runningFractions(V const* points, int32_t count) {
  std::vector<float> out(static_cast<size_t>(count), 0.0f);
  // Summed in double, so that short steps late in a long polyline are not lost. Points at 0, 1 and
  // 4 on a line give 0, 0.25 and 1.
  double total = 0;
  for (int32_t i = 1; i < count; ++i) {
    total += lengthOf(points[i] - points[i - 1]);
    out[static_cast<size_t>(i)] = static_cast<float>(total);
  }
  if (total > 0 && std::isfinite(total))
    for (float& value : out) value = static_cast<float>(value / total);
  return out;
}

}  // namespace

uint32_t ZpExtrusion::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  if (index == getID<"set_crossSection">())
    takeEvent(get<"set_crossSection">(), data, index, get<"crossSection">());
  else if (index == getID<"set_orientation">())
    takeEvent(get<"set_orientation">(), data, index, get<"orientation">());
  else if (index == getID<"set_scale">())
    takeEvent(get<"set_scale">(), data, index, get<"scale">());
  else if (index == getID<"set_spine">())
    takeEvent(get<"set_spine">(), data, index, get<"spine">());
  else
    return 0;
  // Each of the four lists affects the placed points, so there is no partial update as there is
  // for single properties of a grid.
  nodeChanged(kRebuild, this);
  zpRequestRedraw(this);
  return 1;
}

// Gives one frame per spine point. Each interior frame builds on the one before it, so they must
// be computed in order. Spines that offer no usable direction fall back to default frames.
std::vector<ZpExtrusion::Frame> ZpExtrusion::spineFrames(ZptVec3f const* spine, int32_t count) {
  std::vector<Frame> frames(static_cast<size_t>(count > 0 ? count : 0));
  if (count < 2) return frames;
  auto const all = [&](Frame const& f) {
    for (Frame& frame : frames) frame = f;
    return frames;
  };
  int32_t const last = count - 1;
  // Two points give a direction but no bend to take a Z axis from, so both ends get +Y simply
  // turned onto the segment.
  if (count == 2) {
    ZptVec3f y = spine[1] - spine[0];
    return unit(y) ? all(turnedTo(y)) : frames;
  }

  // Closed means that the end points are exactly equal; ends that nearly meet count as open.
  bool const closed = spine[0] == spine[last];
  bool found = false;
  if (closed) {
    // At the join of a closed spine the neighbours are the second point and the last but one, as
    // the last point repeats the first. If they give no plane or direction, the open-spine search
    // below takes over.
    ZptVec3f z = (spine[1] - spine[0]).cross(spine[last - 1] - spine[0]);
    ZptVec3f y = spine[1] - spine[last - 1];
    if (unit(z) && unit(y)) {
      // Picks one of the two possible signs for the first Z axis. Later frames follow it, so the
      // choice settles the orientation of the whole sweep.
      if (z[2] < 0) z.negate();
      ZptVec3f x = y.cross(z);
      if (unit(x)) {
        frames[0] = {x, z.cross(x), z};
        found = true;
      }
    }
  }
  if (!found) {
    // Skips repeats of the first point: for A, A, B it stops at 2, and the direction is taken from
    // A to B.
    int32_t b = 1;
    while (b < count && spine[b] == spine[0]) ++b;
    if (b == count) return frames;  // every point the same: identity frames
    ZptVec3f y = spine[b] - spine[0];
    if (!unit(y)) return frames;
    ZptVec3f z;
    // Looks for the first later point that is off the line through the first two distinct ones. A
    // repeated point gives a zero vector, which unit leaves as it is; the cross product is then
    // zero and the search goes on.
    for (int32_t d = b + 1; d < count && !found; ++d) {
      ZptVec3f ahead = spine[d] - spine[b];
      ZptVec3f back = spine[0] - spine[b];
      unit(ahead);
      unit(back);
      z = ahead.cross(back);
      found = unit(z);
    }
    if (!found) return all(turnedTo(y));  // a straight spine
    if (z[2] < 0) z.negate();
    frames[0] = settled({y.cross(z), y, z}, Frame{});
  }

  for (int32_t i = 1; i < last; ++i) {
    Frame const& previous = frames[static_cast<size_t>(i - 1)];
    ZptVec3f a = spine[i - 1] - spine[i];
    ZptVec3f b = spine[i + 1] - spine[i];
    unit(a);
    unit(b);
    ZptVec3f z = b.cross(a);
    // A dot product beyond 0.99 either way means the spine is within about 8 degrees of straight
    // on or straight back, where the cross product is a poor guide to the plane. The previous Z is
    // kept instead, as it also is when a neighbour coincides with this point.
    if (std::fabs(a.dot(b)) > 0.99f || !unit(z)) z = previous.z;
    // When the spine bends the other way the cross product changes sign. Flipping it back stops
    // the section from turning half round between two rings.
    if (z.dot(previous.z) < 0) z.negate();
    ZptVec3f x = previous.x;
    ZptVec3f y = spine[i + 1] - spine[i - 1];
    // If the two neighbours coincide there is no direction through this point, and X stays as in
    // the previous frame.
    if (unit(y)) {
      ZptVec3f across = y.cross(z);
      if (unit(across)) x = across;
    }
    frames[static_cast<size_t>(i)] = settled({x, z.cross(x), z}, previous);
  }
  Frame const& previous = frames[static_cast<size_t>(last - 1)];
  if (closed) {
    // The first and last points are the same, so sharing the frame lets the two rings line up at
    // the seam when their scale and orientation agree.
    frames[static_cast<size_t>(last)] = frames[0];
  } else {
    ZptVec3f y = spine[last] - spine[last - 1];
    // If the last two points coincide, the sweep keeps its previous direction.
    if (!unit(y)) y = previous.y;
    frames[static_cast<size_t>(last)] = settled({y.cross(previous.z), y, previous.z}, previous);
  }
  return frames;
}

void ZpExtrusion::buildGeometry() {
  if (getChangeWord() == 0) return;
  setChangeWord(0);
  invalidateBBox();
  // The old face set was given pointers into the node's buffers, so it is released before fill may
  // resize or overwrite them.
  releaseFaceSet();
  // Stays 0 unless fill succeeds, so an early return leaves no points for the box.
  vertexCount_ = 0;
  // An empty spine or cross-section has no faces and no box.
  if (get<"crossSection">().getNum() == 0 || get<"spine">().getNum() == 0) {
    releaseVertices();
    return;
  }
  // Counted once cut into triangles, as an IndexedFaceSet is: six corners a quad between
  // two points of the section and two of the spine, three a point of a cap. Each corner
  // takes its own entries in the face set, so points alone would let an Extrusion at the
  // limit take twice what a grid does.
  int64_t const sections = get<"crossSection">().getNum();
  int64_t const spines = get<"spine">().getNum();
  int64_t const caps = (get<"beginCap">().getLocalValue() ? 1 : 0) + (get<"endCap">().getLocalValue() ? 1 : 0);
  // With 5 section points, 3 spine points and both caps there are 15 points but 6 * 4 * 2 + 3 * 5
  // * 2 = 78 corners. The maximum matters when there are no quads: a single spine point without
  // caps would otherwise count as 0.
  int64_t const corners = std::max(sections * spines, 6 * (sections - 1) * (spines - 1) + 3 * sections * caps);
  if (!withinVertexLimit("Extrusion", corners)) return;

  int flags = KelFaceSet::kNormalPerVertex;
  if (get<"solid">().getLocalValue()) flags |= KelFaceSet::kSolid;
  if (get<"ccw">().getLocalValue()) flags |= KelFaceSet::kCounterClockwise;
  if (get<"convex">().getLocalValue()) flags |= KelFaceSet::kConvex;
  if (createFaceSet(flags, 31) != Creation::Made) return;
  if (!fill()) {
    releaseFaceSet();
    return;
  }
  getFaceSet()->setCreaseAngle(get<"creaseAngle">().getLocalValue());
}

bool ZpExtrusion::fill() {
  MFVec2f const& crossField = get<"crossSection">();
  MFVec3f const& spineField = get<"spine">();
  MFVec2f const& scaleField = get<"scale">();
  MFRotation const& orientationField = get<"orientation">();
  ZptVec2f const* cross = crossField.getLocalValues();
  ZptVec3f const* spine = spineField.getLocalValues();
  int32_t const C = crossField.getNum();
  int32_t const S = spineField.getNum();

  // Counts in 64 bits: world lists must not wrap into small buffers.
  int64_t const V = int64_t(C) * S;
  bool const closedSection = C >= 2 && cross[0] == cross[C - 1];
  // A closed section repeats its first point at the end. A square given with 5 points has K = 4,
  // the number of points a cap uses.
  int64_t const K = closedSection ? C - 1 : C;
  // A cap needs three distinct points.
  bool const beginCap = get<"beginCap">().getLocalValue() && K >= 3;
  bool const endCap = get<"endCap">().getLocalValue() && K >= 3;
  bool const caps = beginCap || endCap;
  int64_t const sideEntries = 8 * int64_t(C - 1) * (S - 1);
  // A cap takes its K points, the first one again and a closing -1. With C = 5, S = 3 and both
  // caps, the sides need 8 * 4 * 2 = 64 entries and the total is 64 + 6 + 6 = 76.
  int64_t const total = sideEntries + (beginCap ? K + 2 : 0) + (endCap ? K + 2 : 0);
  // Both caps share one block of K texture coordinates, stored after those of the V ring points.
  int64_t const texEntries = V + (caps ? K : 0);
  if (V * 3 > INT_MAX || texEntries * 2 > INT_MAX || total > INT_MAX) {
    warnAllocation();
    return false;
  }
  bool withTexture = true;
  try {
    if (vertices_.size() < size_t(V) * 3) vertices_.resize(size_t(V) * 3);
    if (coordIndex_.size() < size_t(total)) coordIndex_.resize(size_t(total));
    // Only caps need an index list of their own for texture. Without them each point has one
    // coordinate, and coordIndex_ serves for both.
    if (caps && texIndex_.size() < size_t(total)) texIndex_.resize(size_t(total));
  } catch (std::bad_alloc const&) {
    warnAllocation();
    return false;
  }
  // Kept apart from the allocations above because a failure here is not fatal: the shape is still
  // built, only without texture coordinates.
  try {
    if (texCoords_.size() < size_t(texEntries) * 2) texCoords_.resize(size_t(texEntries) * 2);
  } catch (std::bad_alloc const&) {
    warnAllocation();
    withTexture = false;
  }

  // Scales, each entry checked once per build.
  int32_t const scaleCount = std::min(scaleField.getNum(), S);
  std::vector<ZptVec2f> scales(static_cast<size_t>(scaleCount));
  for (int32_t i = 0; i < scaleCount; ++i) {
    ZptVec2f s = scaleField.get1LocalValue(i);
    // A zero scale is reported but still used, and collapses that ring in one direction. The
    // exchange sets the flag as it reads it, so the warning is not repeated.
    if ((s[0] == 0.0f || s[1] == 0.0f) && !std::exchange(zeroScaleWarned_, true))
      ZpLog::postWarn(kZeroScaleWarning, "Extrusion scale %g %g has a component of 0", double(s[0]), double(s[1]));
    for (int c = 0; c < 2; ++c)
      if (!(s[c] >= 0.0f)) {
        if (!std::exchange(scaleWarned_, true))
          ZpLog::postWarn(kScaleWarning, "Extrusion scale is %f. It must be greater than or equal to 0.0", double(s[c]));
        // A negative or NaN component is replaced by 1, and the comparison is written negated so
        // that it catches NaN.
        s[c] = 1.0f;
      }
    scales[static_cast<size_t>(i)] = s;
  }
  int32_t const orientationCount = orientationField.getNum();
  std::vector<Frame> const frames = spineFrames(spine, S);
  std::vector<float> const along = runningFractions(cross, C);
  std::vector<float> const up = runningFractions(spine, S);

  for (int32_t i = 0; i < S; ++i) {
    // A list shorter than the spine repeats its last entry: with 2 scales and 4 spine points, the
    // rings use entries 0, 1, 1, 1. Orientations follow the same rule.
    ZptVec2f const scale = scaleCount == 0 ? ZptVec2f(1, 1) : scales[static_cast<size_t>(std::min(i, scaleCount - 1))];
    ZptRotation const orientation = orientationCount == 0
                                        ? ZptRotation()
                                        : orientationField.get1LocalValue(std::min(i, orientationCount - 1));
    Frame const& f = frames[static_cast<size_t>(i)];
    float const t = S < 2 ? 0.0f : up[static_cast<size_t>(i)];
    for (int32_t k = 0; k < C; ++k) {
      // The order matters: the section point is laid in the XZ plane and scaled, then turned by
      // the orientation, and only then carried into the spine's frame and moved to the spine
      // point.
      ZptVec3f const p = orientation.multVec(ZptVec3f(cross[k][0] * scale[0], 0, cross[k][1] * scale[1]));
      ZptVec3f const v = spine[i] + f.x * p[0] + f.y * p[1] + f.z * p[2];
      size_t const n = size_t(i) * size_t(C) + size_t(k);
      vertices_[3 * n] = v[0];
      vertices_[3 * n + 1] = v[1];
      vertices_[3 * n + 2] = v[2];
      if (withTexture) {
        texCoords_[2 * n] = C < 2 ? 0.0f : along[static_cast<size_t>(k)];
        texCoords_[2 * n + 1] = t;
      }
    }
  }
  if (caps && withTexture) {
    float minX = cross[0][0], maxX = minX, minZ = cross[0][1], maxZ = minZ;
    for (int32_t k = 1; k < C; ++k) {
      minX = std::min(minX, cross[k][0]);
      maxX = std::max(maxX, cross[k][0]);
      minZ = std::min(minZ, cross[k][1]);
      maxZ = std::max(maxZ, cross[k][1]);
    }
    // A section with no extent in one direction would divide by 0 below; a width of 1 gives its
    // points a fixed coordinate instead.
    if (maxX == minX) maxX = minX + 1;
    if (maxZ == minZ) maxZ = minZ + 1;
    for (int64_t k = 0; k < K; ++k) {
      size_t const n = size_t(V + k);
      texCoords_[2 * n] = (cross[k][0] - minX) / (maxX - minX);
      texCoords_[2 * n + 1] = 1.0f - (cross[k][1] - minZ) / (maxZ - minZ);
    }
  }

  // Sides: two triangles per quad between rings r and r + 1.
  size_t at = 0;
  for (int32_t r = 0; r + 1 < S; ++r)
    for (int32_t k = 0; k + 1 < C; ++k) {
      int const n = r * C + k;
      // With C = 5, ring 1 and k = 2, n is 7 and the triangles are 7, 8, 12 and 8, 13, 12. Both
      // wind the same way round.
      int const quad[8] = {n, n + 1, n + C, -1, n + 1, n + 1 + C, n + C, -1};
      for (int entry : quad) {
        // Ring points have the same number in both arrays, so the sides copy the entry. Only the
        // caps differ, as they point into the block after V.
        if (caps) texIndex_[at] = entry;
        coordIndex_[at++] = entry;
      }
    }
  int const v = static_cast<int>(V);
  int const k = static_cast<int>(K);
  if (beginCap) {
    // The first point first and last, the rest in reverse order.
    coordIndex_[at] = 0;
    texIndex_[at++] = v;
    for (int p = k - 1; p >= 0; --p) {
      coordIndex_[at] = p;
      texIndex_[at++] = v + p;
    }
    coordIndex_[at] = texIndex_[at] = -1;
    ++at;
  }
  if (endCap) {
    // The last ring starts C points before the end. With V = 15, C = 5 and K = 4 the cap is 10,
    // 11, 12, 13, 10, -1, with texture entries 15, 16, 17, 18, 15, -1. It runs opposite to the
    // begin cap, so the two face away from each other.
    int const first = v - C;
    for (int p = 0; p < k; ++p) {
      coordIndex_[at] = first + p;
      texIndex_[at++] = v + p;
    }
    coordIndex_[at] = first;
    texIndex_[at++] = v;
    coordIndex_[at] = texIndex_[at] = -1;
    ++at;
  }

  int const entries = static_cast<int>(total);
  // The counts are passed explicitly because the buffers may be longer than this build needs. On
  // failure vertexCount_ is still 0 and the caller releases the face set.
  if (!setFaceCoordinates(vertices_.data(), v, coordIndex_.data(), entries)) return false;
  vertexCount_ = v;
  if (withTexture)
    setFaceTexCoords(texCoords_.data(), static_cast<int>(texEntries), caps ? texIndex_.data() : coordIndex_.data(),
                     entries);
  return true;
}

void ZpExtrusion::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  // Reads the placed points back from the buffer that fill wrote, up to vertexCount_, so leftovers
  // of a larger earlier build do not widen the box.
  for (int32_t n = 0; n < vertexCount_; ++n)
    box.extend(ZptVec3f(vertices_[3 * size_t(n)], vertices_[3 * size_t(n) + 1], vertices_[3 * size_t(n) + 2]));
}
