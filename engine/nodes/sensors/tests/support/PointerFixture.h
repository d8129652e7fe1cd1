#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PickTestSupport.h"
#include "SceneTestSupport.h"
#include "SensorRecorder.h"
#include "ZpEventHandler.h"
#include "ZptMatrix.h"

namespace sensortest {

// Where the sensor and its square stand.
struct SensorWorld {
  // The sensor's parent's matrix.
  ZptMatrix matrix;
  // The square facing +z: its z and half side, in the parent's coordinates or, when
  // squareTurned is set, in those of a group of its own under squareMatrix (which can turn
  // it back to face the camera).
  float squareZ = -4.0f;
  float half = 2.0f;
  ZptMatrix squareMatrix;
  bool squareTurned = false;
};

// A running scene with one pointing-device sensor of a built-in type beside a square
// facing the camera, under a grouping node with a matrix, walked by a scripted event
// handler through a 101 x 101 fake view whose camera sits at the origin looking down -z
// (so pixel 50 looks straight ahead). Each event gets an event time of its own, 10 ms after
// the last, unless the clock is held. A recorder hears the sensor's eventOuts.
class PointerFixture : public scenetest::SceneFixture {
protected:
  static constexpr int32_t kSize = 101;
  static constexpr int32_t kCentre = 50;

  using World = SensorWorld;

  void TearDown() override;

  // A sensor of the type with the given field values ("field", "VRML text"), in place of
  // the last one, with a fresh handler and recorder.
  void build(char const* type, std::vector<std::pair<char const*, char const*>> const& fields = {},
             World const& world = World{});
  // One event at window pixel (x, y); whether a sensor consumed it.
  uint32_t event(int32_t kind, int32_t x, int32_t y);
  uint32_t press(int32_t x, int32_t y) { return event(ZpEventHandler::kButtonDown, x, y); }
  uint32_t move(int32_t x, int32_t y) { return event(ZpEventHandler::kMove, x, y); }
  uint32_t release(int32_t x, int32_t y) { return event(ZpEventHandler::kButtonUp, x, y); }
  // A field's value as a route would deliver it (eventInChanged follows).
  void send(char const* field, char const* text);
  // The clock update that lets owed events out, at a later time.
  void laterUpdate();
  // Waits until the queued post-cascade callbacks have run.
  void flush();
  // The recorded events' texts since the last call.
  std::vector<std::string> take();
  std::vector<SensorEvent> takeEvents();

  bool holdClock = false;
  double now = 5000.0;
  picktest::FakeCamera camera;
  picktest::PickerFactory factory;
  picktest::FakeRenderer renderer{kSize, kSize, &factory, &camera};
  std::unique_ptr<ZpEventHandler> handler;
  picktest::Group* root = nullptr;
  ZpNode* sensor = nullptr;
  SensorRecorder* recorder = nullptr;

private:
  void drop();

  size_t taken_ = 0;
};

// The angle by which b turns beyond a (b = a * step), in [0, pi].
float angleBetween(float const* a, float const* b);

}  // namespace sensortest
