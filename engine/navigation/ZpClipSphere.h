#pragma once

#include "ZptMatrix.h"
#include "ZptVec3f.h"

// The exact test of a sphere (radius r about the local origin) against the collision
// manager's unit box [-0.5, 0.5]^3. The box is carried into the sphere's coordinates, where
// it is a parallelepiped; along a chosen box axis the test answers the smallest (entry)
// and largest (exit) value, 0 at the box's low face and 1 at its high face, that a point
// of the box inside the sphere reaches, and the points where they occur.
class ZpClipSphere {
public:
  // m maps the sphere's coordinates to unit coordinates. A singular or non-finite m, or a
  // radius that is not above 0, gives no contact.
  ZpClipSphere(float radius, ZptMatrix const& m);

  // False without contact. A second test on the same sphere runs only after a contact.
  bool test(int axis, bool wantExit, bool wantEntry);
  // In unit coordinates along the tested axis.
  float getEntry() const { return -0.5f + entry_; }
  float getExit() const { return -0.5f + exit_; }
  // Sphere coordinates.
  ZptVec3f const& getEntryPoint() const { return entryPoint_; }
  ZptVec3f const& getExitPoint() const { return exitPoint_; }
  // The sphere's outward direction at the contact, in unit coordinates (not normalised).
  ZptVec3f getContactNormal(bool entry) const;

  // The chord of the line p0 + (p1 - p0) t inside the sphere, clipped to [0, 1]; false when
  // the segment misses the sphere.
  bool intersectWithLine(ZptVec3f const& p0, ZptVec3f const& p1, float& first, float& last) const;
  // p moved along dir onto the low or high face plane of axis; p itself when dir runs
  // parallel to the plane.
  ZptVec3f projectOntoPlane(int axis, bool high, ZptVec3f const& p, ZptVec3f const& dir) const;

private:
  // Where a box point lies along the tested axis (0 low face, 1 high face).
  float along(ZptVec3f const& p) const;
  bool insideBox(ZptVec3f const& p, int skipAxis) const;
  bool insideSphere(ZptVec3f const& p) const;
  void consider(ZptVec3f const& p, float value);
  void considerFaces(int axis);
  void considerEdges();

  int axis_ = 0;
  bool usable_ = false;
  bool hit_ = false;
  bool wantEntry_ = false;
  bool wantExit_ = false;
  float radius_ = 0.0f;
  float radius2_ = 0.0f;
  float entry_ = 1.0f;
  float exit_ = 0.0f;
  ZptVec3f corner_;   // the box's low corner
  ZptVec3f edge_[3];  // from the low corner along each box axis
  ZptVec3f normal_[3];
  float low_[3] = {};
  float high_[3] = {};
  ZptVec3f entryPoint_;
  ZptVec3f exitPoint_;
  ZptMatrix inverse_;  // unit to sphere coordinates
};
