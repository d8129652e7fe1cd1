#pragma once

#include "ZptVec3f.h"

class ZpNode;

// What the renderer reads of a light node (DirectionalLight, PointLight, SpotLight). The
// light node classes implement it, reading each field brought up to date (getSFValue); the
// renderer holds a reference to the node while one of its lights lives.
class ZpLightValues {
public:
  virtual ~ZpLightValues() = default;

  virtual ZpNode* getLightNode() = 0;
  // Colour, intensity and ambient intensity as the fields hold them; clampValues brings
  // them into 0..1 (the renderer calls it first when the intensity is negative or NaN).
  virtual void getColor(float rgb[3]) = 0;
  virtual float getIntensity() = 0;
  virtual float getAmbientIntensity() = 0;
  virtual void clampValues() = 0;
  virtual ZptVec3f getDirection() = 0;
  virtual ZptVec3f getLocation() = 0;
  virtual ZptVec3f getAttenuation() = 0;
  virtual float getRadius() = 0;
  virtual float getBeamWidth() = 0;
  virtual float getCutOffAngle() = 0;
  // Stores a new direction and sends it on (the headlight follows the camera).
  virtual void sendDirection(const ZptVec3f& direction) = 0;
};
