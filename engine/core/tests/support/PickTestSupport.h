#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "KelFaceSetBase.h"
#include "KelFactory.h"
#include "ZpEventHandler.h"
#include "ZpNode.h"
#include "ZpPickCamera.h"
#include "ZpPickManager.h"
#include "ZpPickRenderer.h"
#include "ZptMatrix.h"
#include "ZptVec3f.h"

namespace picktest {

inline ZptMatrix translation(float x, float y, float z) {
  ZptMatrix m;
  m.setTranslate(ZptVec3f(x, y, z));
  return m;
}

// A camera at a position looking down -z, with near plane 1 and far plane 101 away.
class FakeCamera : public ZpPickCamera {
public:
  ZptVec3f const& getPosition() const override { return position; }
  float getHorizontalHalfAngle() const override { return halfH; }
  float getVerticalHalfAngle() const override { return halfV; }
  void screenToWorld(float x, float y, ZptVec3f& nearPoint, ZptVec3f& farPoint) override;

  ZptVec3f position{0.0f, 0.0f, 0.0f};
  float halfH = 0.7853982f;
  float halfV = 0.7853982f;
};

// Makes face-set pickers, or nothing when told to fail; counts what it made.
class PickerFactory : public KelFactory {
public:
  KelObject* create(int typeId) override;
  bool isSupported(int typeId) override { return typeId == 18; }
  uint32_t getVersion() override { return 1; }
  bool isCompatible(uint32_t) override { return true; }
  bool isWorkable() override { return true; }
  const char* getName() override { return "picker"; }
  const char* getDescription() override { return "picker"; }
  int reserved(int value) override { return value; }

  int32_t made = 0;
  bool fail = false;
};

// A renderer of the given viewport owning its pick manager, which knows the camera.
class FakeRenderer : public ZpPickRenderer {
public:
  FakeRenderer(int32_t w, int32_t h, KelFactory* f, FakeCamera* c) : width(w), height(h), factory(f), camera(c) {
    manager.setCamera(c);
  }
  int32_t getWidth() const override { return width; }
  int32_t getHeight() const override { return height; }
  KelFactory* getFactory() const override { return factory; }
  ZpPickCamera* getPickCamera() override { return camera; }
  ZpPickManager* getPickManager() override { return &manager; }

  int32_t width;
  int32_t height;
  KelFactory* factory;
  FakeCamera* camera;
  ZpPickManager manager;
};

// A face set drawn as a back-end's own face sets draw; the caller owns its one reference.
class QuadFaceSet : public KelFaceSetBase {
public:
  void render(KelView* view) override;
};
// The square of side 2 * half around (0, 0, z), parallel to the plane z = 0, facing +z
// (texture 0 0 at its lower left corner).
QuadFaceSet* makeQuad(float z, float half);
inline QuadFaceSet* makeUnitQuad() { return makeQuad(0.0f, 0.5f); }

// A grouping node: enters itself on both paths, pushes its matrix (when given) and walks
// its children; it may report an enabled pointer-sensor child and grab events.
class Group : public ZpNode {
public:
  Group() = default;
  explicit Group(ZptMatrix const& m) : matrix(m), hasMatrix(true) {}
  ~Group() override;
  void add(ZpNode* child);
  void pick(ZpPickManager* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  uint32_t hasEnabledPointerSensorChild() const override { return sensorChild ? 1 : 0; }
  uint32_t isGrabbingEvents() const override { return grabbing ? 1 : 0; }

  ZptMatrix matrix;
  bool hasMatrix = false;
  bool sensorChild = false;
  bool grabbing = false;
  int32_t picks = 0;
  std::vector<ZpNode*> children;  // one reference each
};

// A shape of one face set that registers its hits.
class FaceShape : public ZpNode {
public:
  explicit FaceShape(QuadFaceSet* faceSet) : faceSet_(faceSet) {}
  ~FaceShape() override;
  void pick(ZpPickManager* manager) override;

protected:
  QuadFaceSet* faceSet() const { return faceSet_; }

private:
  QuadFaceSet* faceSet_;  // one reference
};

// A sensor beside its siblings: on each event it runs its action with the handler.
class Sensor : public ZpNode {
public:
  void handleEvent(ZpEventHandler* handler) override {
    ++events;
    if (action) action(*handler);
  }
  std::function<void(ZpEventHandler&)> action;
  int32_t events = 0;
};

}  // namespace picktest
