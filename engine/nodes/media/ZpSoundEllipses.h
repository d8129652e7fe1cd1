#pragma once

#include "ZptVec3f.h"

// The two attenuation ellipsoids of a Sound node and the gain they give a listener. The
// source sits in one focus of each; front and back are the distances from it to the
// boundary along direction and against it. Between the inner and the outer ellipsoid the
// attenuation falls linearly from 1 to 0 along the ray from the source.
class ZpSoundEllipses {
public:
  struct Ranges {
    float minFront = 1.0f;
    float minBack = 1.0f;
    float maxFront = 10.0f;
    float maxBack = 10.0f;
  };

  // Ranges a world may give are taken as usable: a negative value becomes 0 and a maximum
  // below its minimum is raised to it, each with a warning naming the field.
  static Ranges checked(Ranges const& given);

  ZpSoundEllipses() { update(Ranges(), ZptVec3f(0.0f, 0.0f, 1.0f)); }

  // Recomputes the ellipses from checked ranges; a zero direction counts as +z.
  void update(Ranges const& ranges, ZptVec3f const& direction);

  // The attenuation for a listener at p, given relative to the source in the node's own
  // coordinates: 1 inside the inner ellipsoid, 0 outside the outer one.
  float attenuationAt(ZptVec3f const& p) const;

  // Stereo pan for a source at eye, in eye coordinates (the viewer looks along -z): -1 on
  // the left, +1 on the right, 0 ahead and behind.
  static float panFor(ZptVec3f const& eye);

private:
  struct Ellipse {
    float front = 0.0f;
    float back = 0.0f;
    float sum = 0.0f;
    float a = 0.0f;
    float c = 0.0f;
    float b2 = 0.0f;
    ZptVec3f focus;  // the second focus, 2c along the direction
    bool round() const { return front == back; }
    // From the source to the boundary in the direction (x along the axis, y >= 0 across).
    float boundaryDistance(float x, float y) const;
    // Distance from p to the second focus.
    float focusDistance(ZptVec3f const& p, float r) const;
  };

  static Ellipse make(float front, float back, ZptVec3f const& axis);

  Ellipse min_;
  Ellipse max_;
  ZptVec3f axis_{0.0f, 0.0f, 1.0f};
};
