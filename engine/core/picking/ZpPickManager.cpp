/*
 * Finds the nearest hit of a pick ray among points, lines, boxes and face sets while the scene is
 * walked. A pick starts with initializePick or initializeCollisionPick, push and pop carry the ray
 * into and out of local coordinate systems, and finalizePick ends it. The intersect calls test
 * against the ray on top of the stack; hits on points, lines and face sets lower hitFraction_, so
 * that later ones must be nearer, while boxes only answer yes or no. After a hit,
 * registerPrimitive stores the node and its path, and the getters convert the result to world
 * coordinates.
 */
#include "ZpPickManager.h"

#include <cmath>

#include "KelFactory.h"
#include "KelObject.h"
#include "KelPicker.h"
#include "ZpBox2f.h"
#include "ZpBox3f.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpPickCamera.h"
#include "ZpPickRenderer.h"

namespace {

float lengthSquared(ZptVec3f const& v) { return v.dot(v); }

// The point of segment a-b closest to p; a for a segment of no length.
ZptVec3f closestPointOnSegment(ZptVec3f const& a, ZptVec3f const& b, ZptVec3f const& p) {
  ZptVec3f const r = b - a;
  float const s = (p - a).dot(r);
  float const rr = r.dot(r);
  // s is the projection of p onto the segment, scaled by its squared length. For a = (0,0,0), b =
  // (4,0,0) and p = (1,2,0), s is 4 and rr is 16, which gives (1,0,0). A segment of no length has
  // s = 0 and returns here, before the division.
  if (s <= 0.0f) return a;
  if (s >= rr) return b;
  return a + r * (s / rr);
}

}  // namespace

ZpPickManager::ZpPickManager() {
  // A base ray of unit length means that top() has a member to return before the first pick.
  PickStackMember& base = pushMember();
  base.start = ZptVec3f(0.0f, 0.0f, 0.0f);
  base.end = ZptVec3f(0.0f, 0.0f, -1.0f);
  base.direction = ZptVec3f(0.0f, 0.0f, -1.0f);
  base.length = 1.0f;
  base.matrix.makeIdentity();
}

ZpPickManager::~ZpPickManager() {
  destroyKelCaches();
  if (hitNode_ != nullptr) hitNode_->unref();
}

ZpPickManager::PickStackMember& ZpPickManager::pushMember() {
  ++top_;
  // Members are reused with their old contents, so callers fill in every field. Holding them by
  // pointer keeps references to lower members valid when the vector grows.
  if (static_cast<size_t>(top_) == stack_.size()) stack_.push_back(std::make_unique<PickStackMember>());
  return *stack_[static_cast<size_t>(top_)];
}

void ZpPickManager::initialize(ZptVec3f const& from, ZptVec3f const& to, ZpPickRenderer* renderer) {
  PickStackMember& member = pushMember();
  member.start = from;
  member.end = to;
  member.direction = to - from;
  // normalize returns the length the vector had, so (0,0,-10) leaves the direction (0,0,-1) and a
  // length of 10.
  member.length = member.direction.normalize();
  member.matrix.makeIdentity();

  renderer_ = renderer;
  // Hits are measured as a fraction of the ray, and 1 is its far end, so nothing beyond that
  // counts.
  hitFraction_ = 1.0f;
  capturePending_ = false;
  hitMatrix_.makeIdentity();
  if (hitNode_ != nullptr) hitNode_->unref();
  hitNode_ = nullptr;
  groupingPath_.clear();
  pickedPath_.clear();
  hit_ = false;
  faceHit_ = false;
  detailsKnown_ = false;
  detailsAsked_ = false;
  hitNormal_ = ZptVec3f(0.0f, 0.0f, 1.0f);
  hitTexCoord_ = ZptVec2f(0.0f, 0.0f);
  // -2 means not searched yet, -1 that no sensor parent was found, and other values are an index
  // into pickedPath_.
  lowestSensor_ = -2;
}

void ZpPickManager::initializePick(ZptVec3f const& from, ZptVec3f const& to, ZpPickRenderer* renderer) {
  collisionPick_ = false;
  initialize(from, to, renderer);
  if (picker_ != nullptr) picker_->reset();
  // Computed after initialize, because it reads the renderer set there.
  tolerance_ = computeTolerance();
}

void ZpPickManager::initializeCollisionPick(ZptVec3f const& from, ZptVec3f const& to, ZpPickRenderer* renderer) {
  collisionPick_ = true;
  initialize(from, to, renderer);
}

float ZpPickManager::computeTolerance() const {
  if (camera_ == nullptr || renderer_ == nullptr) return 0.0f;
  int32_t const width = renderer_->getWidth();
  int32_t const height = renderer_->getHeight();
  float angle = 0.0f;
  int32_t pixels = 0;
  if (width != 0 && width > height) {
    angle = 2.0f * camera_->getHorizontalHalfAngle();
    pixels = width;
  } else {
    if (width == 0 && height == 0) return 0.0f;
    angle = 2.0f * camera_->getVerticalHalfAngle();
    pixels = height;
  }
  // About five pixels across the smaller angle.
  float const k = pixels >= 5 ? 5.0f / static_cast<float>(pixels) : 1.0f;
  float const t = k * std::tan(angle / 2.0f);
  // The square lets withinTolerance compare squared lengths. With 800 by 600 pixels and a
  // horizontal half-angle of 0.5, k is 0.00625 and t about 0.0034, so at an eye distance of 10 a
  // miss of about 0.034 is still accepted.
  return t * t;
}

void ZpPickManager::finalizePick() {
  // This has to come before the member is dropped, since the matrix of a late hit is still on top.
  capturePendingMatrix();
  // The base member stays, so an unpaired call cannot empty the stack.
  if (top_ > 0) --top_;
  hit_ = false;
  if (hitNode_ != nullptr) hitNode_->unref();
  hitNode_ = nullptr;
  groupingPath_.clear();
  pickedPath_.clear();
  // The path is empty now, so sensor questions get 0 without a search.
  lowestSensor_ = -1;
}

// Copies the matrix of the last hit only when the stack is about to change or someone asks for it.
// Every change of the stack after a hit must call this first, or the hit would be placed with the
// matrix of another node.
void ZpPickManager::capturePendingMatrix() {
  if (!capturePending_) return;
  hitMatrix_ = top().matrix;
  capturePending_ = false;
}

void ZpPickManager::push(ZptMatrix const& m) {
  capturePendingMatrix();
  PickStackMember const& previous = top();
  ZptMatrix const accumulated = m * previous.matrix;
  // The ray is moved into local coordinates instead of the geometry into world coordinates. Its
  // length may change but fractions do not: under a scale of 2 a ray of length 10 becomes 5 long,
  // and a hit at local distance 2.5 is at fraction 0.5 in both systems.
  ZptMatrix const inverse = m.inverse();
  ZptVec3f const start = inverse.multVecMatrix(previous.start);
  ZptVec3f const end = inverse.multVecMatrix(previous.end);
  PickStackMember& member = pushMember();
  member.matrix = accumulated;
  member.start = start;
  member.end = end;
  member.direction = end - start;
  member.length = member.direction.normalize();
}

void ZpPickManager::pop() {
  capturePendingMatrix();
  if (top_ > 0) --top_;
}

void ZpPickManager::pushGroupingNode(ZpNode* node, int32_t childIndex) { groupingPath_.append(node, childIndex); }

void ZpPickManager::popGroupingNode(ZpNode*) { groupingPath_.removeLast(); }

bool ZpPickManager::withinTolerance(ZptVec3f const& onRay, ZptVec3f const& target) const {
  ZptMatrix const& m = top().matrix;
  // Both points go to world coordinates first, because a local distance would depend on the scale
  // of the node.
  ZptVec3f const c = m.multVecMatrix(onRay);
  ZptVec3f const p = m.multVecMatrix(target);
  // Without a camera the tolerance is 0 and there is no eye to measure from.
  float allowed = 0.0f;
  if (camera_ != nullptr) allowed = lengthSquared(c - camera_->getPosition()) * tolerance_;
  return lengthSquared(c - p) <= allowed;
}

bool ZpPickManager::intersectsPoint(ZptVec3f const& point, float& fraction) const {
  PickStackMember const& ray = top();
  if (ray.length <= 0.0f) return false;
  ZptVec3f const c = closestPointOnSegment(ray.start, ray.end, point);
  if (!withinTolerance(c, point)) return false;
  fraction = (c - ray.start).length() / ray.length;
  // The strict comparison keeps the earlier of two hits at the same distance.
  return fraction < hitFraction_;
}

bool ZpPickManager::intersectsLine(ZptVec3f const& a, ZptVec3f const& b, float& fraction,
                                   ZptVec3f& onSegment) const {
  PickStackMember const& ray = top();
  if (ray.length <= 0.0f) return false;
  ZptVec3f const& u = ray.direction;
  ZptVec3f v = b - a;
  float const m = v.normalize();
  // Written as a negation so that a length that is not a number is rejected too.
  if (!(m > 0.0f)) return false;
  ZptVec3f const w = ray.start - a;
  float const uv = u.dot(v);
  float const vv = v.dot(v);
  float const uu = u.dot(u);
  float const d = uv * uv - vv * uu;
  // Both directions are unit vectors, so d is minus the squared sine of their angle;
  // rounding keeps parallel lines from reaching exactly 0.
  if (std::fabs(d) <= 1e-10f) return false;
  float const uw = u.dot(w);
  float const vw = v.dot(w);
  // s and t are the distances along the two lines to where they come closest. For a ray from the
  // origin along (0,0,-1) and a segment from (-1,0,-5) to (1,0,-5), d is -1, s is 5 and t is 1,
  // which gives (0,0,-5) on the segment.
  float const s = (vv * uw - uv * vw) / d;
  ZptVec3f onRay;
  if (s >= 0.0f && s <= ray.length) {
    onRay = ray.start + u * s;
    float const t = (uv * uw - vw * uu) / d;
    if (t >= m) {
      onSegment = b;
    } else if (t <= 0.0f) {
      onSegment = a;
    } else {
      onSegment = a + v * t;
    }
  } else {
    // The closest approach lies outside the ray, so its nearer end is taken and the segment is
    // measured from there.
    onRay = s < 0.0f ? ray.start : ray.end;
    onSegment = closestPointOnSegment(a, b, onRay);
  }
  if (!withinTolerance(onRay, onSegment)) return false;
  fraction = (onRay - ray.start).length() / ray.length;
  return fraction < hitFraction_;
}

void ZpPickManager::recordHit(float fraction, ZptVec3f const& point, bool fromFaceSet) {
  hitFraction_ = fraction;
  hitPoint_ = point;
  // The matrix on top belongs to this hit, but copying it waits, as a nearer hit at the same level
  // may still replace this one.
  capturePending_ = true;
  hit_ = true;
  // The picker's details describe its own last hit, not a nearer point or line.
  faceHit_ = fromFaceSet;
  detailsKnown_ = false;
  detailsAsked_ = false;
}

uint32_t ZpPickManager::intersect(ZptVec3f const& point) {
  float fraction = 0.0f;
  if (!intersectsPoint(point, fraction)) return 0;
  recordHit(fraction, point, false);
  return 1;
}

uint32_t ZpPickManager::intersect(ZptVec3f const& a, ZptVec3f const& b) {
  float fraction = 0.0f;
  ZptVec3f onSegment;
  if (!intersectsLine(a, b, fraction, onSegment)) return 0;
  recordHit(fraction, onSegment, false);
  return 1;
}

// Tells whether the ray enters the box before the nearest hit so far; it records no hit itself.
uint32_t ZpPickManager::intersect(ZpBox3f const& box) {
  if (box.isEmpty()) return 0;
  ZptVec3f const& lo = box.getMin();
  ZptVec3f const& hi = box.getMax();
  PickStackMember const& ray = top();
  ZptVec3f const& o = ray.start;
  ZptVec3f const& u = ray.direction;

  int32_t flatAxes = 0;
  bool flatAlongRay = false;
  for (int i = 0; i < 3; ++i) {
    if (hi[i] != lo[i]) continue;
    ++flatAxes;
    if (u[i] == 0.0f) flatAlongRay = true;
  }
  float fraction = 0.0f;
  // A box flat on all axes is a single point, and one flat on two is the segment from lo to hi.
  if (flatAxes == 3) return intersectsPoint(lo, fraction) ? 1 : 0;
  if (flatAxes == 2 || (flatAxes == 1 && flatAlongRay)) {
    // The slab test cannot meet a box the ray runs within.
    ZptVec3f onSegment;
    return intersectsLine(lo, hi, fraction, onSegment) ? 1 : 0;
  }

  bool inside = true;
  float candidate[3] = {0.0f, 0.0f, 0.0f};
  bool hasCandidate[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    // On each axis where the ray starts outside, only the face on that side can be where it
    // enters.
    if (o[i] < lo[i]) {
      candidate[i] = lo[i];
      hasCandidate[i] = true;
      inside = false;
    } else if (o[i] > hi[i]) {
      candidate[i] = hi[i];
      hasCandidate[i] = true;
      inside = false;
    }
  }
  if (inside) return 1;

  // -1 marks an axis without a usable face: the start lies within the box on it, or the ray runs
  // parallel to it.
  float t[3] = {-1.0f, -1.0f, -1.0f};
  for (int i = 0; i < 3; ++i) {
    if (hasCandidate[i] && u[i] != 0.0f) t[i] = (candidate[i] - o[i]) / u[i];
  }
  int plane = 0;
  for (int i = 1; i < 3; ++i) {
    // The ray is inside only after it has crossed all the near planes, so the farthest one
    // decides. For a box from -1 to 1 on each axis and a ray from (0,0,5) along (0,0,-1), t is -1,
    // -1 and 4, so the z plane is taken.
    if (t[i] > t[plane]) plane = i;
  }
  float const tHit = t[plane];
  if (tHit < 0.0f || tHit > ray.length * hitFraction_) return 0;
  for (int i = 0; i < 3; ++i) {
    if (i == plane) continue;
    float const c = o[i] + tHit * u[i];
    // This also rejects a ray that is parallel to an axis and starts outside the box on it.
    if (c < lo[i] || c > hi[i]) return 0;
  }
  return 1;
}

uint32_t ZpPickManager::intersect(ZpBox2f const& box) {
  PickStackMember const& ray = top();
  ZptVec3f const& o = ray.start;
  ZptVec3f const& u = ray.direction;
  if (u[2] == 0.0f) return 0;
  // The box lies in the local plane z = 0, and t is the distance at which the ray crosses that
  // plane.
  float const t = -o[2] / u[2];
  if (t < 0.0f) return 0;
  if (!(t < ray.length * hitFraction_)) return 0;
  return box.contains(ZptVec2f(o[0] + t * u[0], o[1] + t * u[1])) ? 1 : 0;
}

uint32_t ZpPickManager::intersect(KelFaceSet* faceSet) {
  if (faceSet == nullptr) return 0;
  if (picker_ == nullptr) {
    KelFactory* factory = renderer_ != nullptr ? renderer_->getFactory() : nullptr;
    KelObject* object = factory != nullptr ? factory->create(static_cast<int>(KelObjectType::Picker)) : nullptr;
    // The cast below needs a real picker, so an object of another type is given back and treated
    // as a failure.
    if (object != nullptr && object->getTypeId() != static_cast<int32_t>(KelObjectType::Picker)) {
      object->release();
      object = nullptr;
    }
    if (object == nullptr) {
      ZpLog::postWarn(kPickWarning, "Internal error picking geometry");
      return 0;
    }
    // The picker is made on first use and kept for later picks until destroyKelCaches releases it.
    picker_ = static_cast<KelPicker*>(object);
  }
  PickStackMember const& ray = top();
  if (!(ray.length > 0.0f)) return 0;
  // This is the limit on the way in, which leaves out anything behind the nearest hit, and the
  // distance of the new hit on the way out.
  float distance = ray.length * hitFraction_;
  if (!picker_->intersect(faceSet, ray.start.getValue(), ray.direction.getValue(), &distance)) return 0;
  recordHit(distance / ray.length, ray.start + ray.direction * distance, true);
  return 1;
}

void ZpPickManager::registerPrimitive(int32_t first, int32_t second, ZpNode* node) {
  // Taking the new reference first keeps the node alive when the same one is registered again.
  if (node != nullptr) node->ref();
  if (hitNode_ != nullptr) hitNode_->unref();
  hitNode_ = node;
  primitive_[0] = first;
  primitive_[1] = second;
  // A copy is needed because the walk goes on to pop entries from groupingPath_.
  pickedPath_ = groupingPath_;
  if (node != nullptr && (pickedPath_.empty() || pickedPath_.back().node != node)) pickedPath_.append(node, 0);
  lowestSensor_ = -2;
}

ZptVec3f ZpPickManager::getGlobalPickPoint() {
  if (!hit_) return ZptVec3f(0.0f, 0.0f, 0.0f);
  capturePendingMatrix();
  return hitMatrix_.multVecMatrix(hitPoint_);
}

void ZpPickManager::getPickDetails() {
  if (detailsAsked_) return;
  // Set before the checks, so a failed request is not repeated until another hit clears it.
  detailsAsked_ = true;
  if (!hit_ || !faceHit_ || hitNode_ == nullptr || picker_ == nullptr) return;
  float texCoord[2] = {0.0f, 0.0f};
  float normal[3] = {0.0f, 0.0f, 1.0f};
  if (!picker_->getHitDetails(texCoord, normal)) return;
  hitTexCoord_.setValue(texCoord);
  hitNormal_.setValue(normal);
  detailsKnown_ = true;
}

ZptVec3f ZpPickManager::getGlobalNormalVector() {
  getPickDetails();
  if (!detailsKnown_) return ZptVec3f(0.0f, 0.0f, 1.0f);
  capturePendingMatrix();
  // Normals map by the inverse transpose, so that they stay perpendicular to their
  // surface under a scale that differs between axes.
  ZptMatrix const inverse = hitMatrix_.inverse();
  ZptVec3f normal;
  for (int i = 0; i < 3; ++i) {
    // With a scale of (2,1,1), a normal along (1,1,0) becomes (0.5,1,0), which is still
    // perpendicular to the surface direction (1,-1,0) once that is stretched to (2,-1,0).
    normal[i] = hitNormal_[0] * inverse.at(i, 0) + hitNormal_[1] * inverse.at(i, 1) + hitNormal_[2] * inverse.at(i, 2);
  }
  if (normal.normalize() == 0.0f) return ZptVec3f(0.0f, 0.0f, 1.0f);
  return normal;
}

ZptVec2f ZpPickManager::getGlobalTextureCoords() {
  getPickDetails();
  if (!detailsKnown_) return ZptVec2f(0.0f, 0.0f);
  return hitTexCoord_;
}

ZptMatrix const& ZpPickManager::getLocalToGlobalMatrix() {
  capturePendingMatrix();
  return hitMatrix_;
}

void ZpPickManager::getLocalPickRay(ZptVec3f& origin, ZptVec3f& direction, float& distance) const {
  PickStackMember const& ray = top();
  origin = ray.start;
  direction = ray.direction;
  // The distance reaches only to the nearest hit so far, so it shrinks as hits are recorded.
  distance = ray.length * hitFraction_;
}

uint32_t ZpPickManager::isLowestPointerSensorParent(ZpNode const* node, int32_t childIndex) {
  if (lowestSensor_ == -2) {
    lowestSensor_ = -1;
    // The search runs from the hit end towards the root and stops at the first match, which is
    // therefore the deepest.
    for (size_t i = pickedPath_.size(); i-- > 0;) {
      ZpNode const* entry = pickedPath_[i].node;
      if (entry != nullptr && entry->hasEnabledPointerSensorChild() != 0) {
        lowestSensor_ = static_cast<int32_t>(i);
        break;
      }
    }
  }
  if (lowestSensor_ < 0) return 0;
  ZpPath::Entry const& entry = pickedPath_[static_cast<size_t>(lowestSensor_)];
  // The child index has to match too, because the same grouping node can be reached through a
  // different child.
  return entry.node == node && entry.childIndex == childIndex ? 1 : 0;
}

void ZpPickManager::destroyKelCaches() {
  if (picker_ != nullptr) picker_->release();
  picker_ = nullptr;
  // The details of a face hit were in the released picker, so they can no longer be asked for.
  faceHit_ = false;
}
