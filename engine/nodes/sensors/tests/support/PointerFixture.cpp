/*
 * Builds a small scene around one pointer sensor, drives it with scripted events and hands back
 * what it sent. build must run first: it makes the handler, the nodes and the recorder that the
 * other methods use. Scene work goes through onWorker, and the event time is set from now before
 * the sensor hears anything.
 */
#include "PointerFixture.h"

#include <cmath>

#include "BehaviourTestNodes.h"
#include "VbTime.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "ZptRotation.h"

namespace sensortest {

// The nodes go first, while the base fixture's worker and manager are still there to release them
// on.
void PointerFixture::TearDown() {
  drop();
  SceneFixture::TearDown();
}

// Gives back the one reference held on each node. The pointers become null, so a second call, as
// from build and then TearDown, releases nothing twice.
void PointerFixture::drop() {
  onWorker([&] {
    if (sensor != nullptr) sensor->unref();
    if (recorder != nullptr) recorder->unref();
    if (root != nullptr) root->unref();
    sensor = nullptr;
    recorder = nullptr;
    root = nullptr;
  });
  handler.reset();
  taken_ = 0;
}

void PointerFixture::build(char const* type, std::vector<std::pair<char const*, char const*>> const& fields,
                           World const& world) {
  drop();
  handler = std::make_unique<ZpEventHandler>();
  onWorker([&] {
    sensor = manager->createNode(type);
    ASSERT_NE(sensor, nullptr) << type;
    sensor->ref();
    for (auto const& [field, text] : fields) behaviourtest::give(sensor, field, text);
    root = new picktest::Group(world.matrix);
    root->ref();
    root->sensorChild = true;
    root->add(sensor);
    auto* shape = new picktest::FaceShape(picktest::makeQuad(world.squareZ, world.half));
    if (world.squareTurned) {
      auto* turned = new picktest::Group(world.squareMatrix);
      turned->add(shape);
      root->add(turned);
    } else {
      root->add(shape);
    }
    sensor->activateTraverse(1);
    // The recorder is attached last, so nothing sent while the sensor was set up is recorded.
    recorder = SensorRecorder::listenTo(sensor, manager);
  });
}

uint32_t PointerFixture::event(int32_t kind, int32_t x, int32_t y) {
  // With holdClock set, now stays put and successive events share one event time.
  if (!holdClock) now += 0.01;
  uint32_t consumed = 0;
  onWorker([&] {
    VbTime const time(now);
    manager->setEventTime(time);
    consumed = handler->handle(kind, x, y, &renderer, &time, root);
  });
  return consumed;
}

void PointerFixture::send(char const* field, char const* text) {
  if (!holdClock) now += 0.01;
  onWorker([&] {
    manager->setEventTime(VbTime(now));
    behaviourtest::sendEvent(sensor, field, text);
  });
}

void PointerFixture::laterUpdate() {
  now += 0.05;
  onWorker([&] {
    manager->setEventTime(VbTime(now));
    manager->getTimeManager()->update(VbTime(now));
  });
}

void PointerFixture::flush() {
  // Queued callbacks go before a transaction submitted after them.
  onWorker([] {});
}

std::vector<SensorEvent> PointerFixture::takeEvents() {
  std::vector<SensorEvent> const all = recorder->events();
  // Skips the events already handed out: with 3 taken of 5, the last two are returned. The min
  // keeps the start inside the list when the recorder was cleared meanwhile.
  std::vector<SensorEvent> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(taken_, all.size())), all.end());
  taken_ = all.size();
  return fresh;
}

std::vector<std::string> PointerFixture::take() {
  std::vector<std::string> texts;
  for (SensorEvent const& event : takeEvents()) texts.push_back(event.text());
  return texts;
}

float angleBetween(float const* a, float const* b) {
  ZptRotation const step = ZptRotation(a[0], a[1], a[2], a[3]).inverse() * ZptRotation(b[0], b[1], b[2], b[3]);
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
  step.getValue(x, y, z, w);
  // w is the cosine of half the angle: a quarter turn has w = 0.7071, and 2 * acos gives 1.5708.
  // fabs is needed because a quaternion and its negative are the same rotation, and fmin because
  // rounding may lift w above 1, where acos gives NaN.
  return 2.0f * std::acos(std::fmin(1.0f, std::fabs(w)));
}

}  // namespace sensortest
