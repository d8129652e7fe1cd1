#pragma once

#include <functional>
#include <string>

#include "ZpBox3f.h"
#include "ZpLightValues.h"
#include "ZpNode.h"

class ZpRenderer;

namespace viewtest {

// A node that does what the test gives it in the two traversals and reports a box.
class FakeNode : public ZpNode {
public:
  uint32_t isPending() const override { return 0; }
  int getNumFields() const override { return 0; }
  ZpField* getField(unsigned short) override { return nullptr; }
  void deleteAuditorRef(ZpNode*) override {}
  void write(FILE*, int, int) const override {}
  void renderTraverse(ZpRenderer* renderer) override
  {
    if (onRender) onRender(renderer);
  }
  void preRenderTraverse(ZpRenderer* renderer, uint32_t mask) override
  {
    if (onPreRender) onPreRender(renderer, mask);
  }
  ZpBox3f const& getBBox() override { return box; }

  std::function<void(ZpRenderer*)> onRender;
  std::function<void(ZpRenderer*, uint32_t)> onPreRender;
  ZpBox3f box;
};

// A light node with plain values; counts how often its location and direction are read.
class FakeLight : public FakeNode, public ZpLightValues {
public:
  ZpNode* getLightNode() override { return this; }
  void getColor(float rgb[3]) override
  {
    rgb[0] = color[0];
    rgb[1] = color[1];
    rgb[2] = color[2];
  }
  float getIntensity() override { return intensity; }
  float getAmbientIntensity() override { return ambientIntensity; }
  void clampValues() override;
  ZptVec3f getDirection() override
  {
    ++directionReads;
    return direction;
  }
  ZptVec3f getLocation() override
  {
    ++locationReads;
    return location;
  }
  ZptVec3f getAttenuation() override { return attenuation; }
  float getRadius() override { return radius; }
  float getBeamWidth() override { return beamWidth; }
  float getCutOffAngle() override { return cutOffAngle; }
  void sendDirection(const ZptVec3f& value) override { direction = value; }

  float color[3] = {1, 1, 1};
  float intensity = 1;
  float ambientIntensity = 0;
  ZptVec3f direction{0, 0, -1};
  ZptVec3f location{0, 0, 0};
  ZptVec3f attenuation{1, 0, 0};
  float radius = 100;
  float beamWidth = 1.5708f;
  float cutOffAngle = 0.785398f;
  int directionReads = 0;
  int locationReads = 0;
  int clamps = 0;
};

// Holds one reference to a node made with new, as a scene would.
template <class T>
class Held {
public:
  Held() : mNode(new T()) { mNode->ref(); }
  ~Held() { mNode->unref(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* operator->() const { return mNode; }
  T* get() const { return mNode; }

private:
  T* mNode;
};

}  // namespace viewtest
