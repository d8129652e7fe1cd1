#pragma once

#include <vector>

#include "VbTime.h"
#include "ZpProximityTracker.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

class ZpProximityTarget;

// The collision manager's tracker: each step it follows the eye's path through the boxes
// of the ProximitySensors that registered, and sends their events in time order, with the
// times of the crossings interpolated inside the frame.
class ZpSceneProximityTracker : public ZpProximityTracker {
public:
  ZpSceneProximityTracker() = default;
  ZpSceneProximityTracker(ZpSceneProximityTracker const&) = delete;
  ZpSceneProximityTracker& operator=(ZpSceneProximityTracker const&) = delete;
  ~ZpSceneProximityTracker() override;

  void markStale(float tolerance, bool jumping) override;
  void track(ZpNode* sensor, ZptMatrix const& parentToUnit, ZptMatrix const& unitToSensor) override;
  bool isTracked(ZpNode* sensor) const override;
  void update(Segment const* segments, int count, ZptMatrix const& parentToUnit) override;
  void clear() override;
  void owe(ZpNode* sensor) override;

private:
  enum State { Outside, Inside, Left };
  struct Entry {
    ZpNode* node = nullptr;
    ZpProximityTarget* sensor = nullptr;
    ZptMatrix matrix;  // the Viewpoint's parent coordinates to the sensor's
    State state = Outside;
    bool stale = false;
    ZptVec3f last;  // the position last reported, in the sensor's coordinates
  };
  enum Kind { Enter, Exit, Viewer };
  struct Event {
    Kind kind;
    ZpNode* node;
    ZpProximityTarget* sensor;
    VbTime time;
    ZptVec3f position;
    ZptRotation orientation;
    float tolerance;
  };

  void process(Entry& entry, Segment const& segment, ZptMatrix const& parentToUnit);
  void leave(Entry& entry, ZptVec3f const& at, double time, ZptRotation const& rotation);
  void queue(Kind kind, Entry& entry, double time) { queue(Event{kind, entry.node, entry.sensor, VbTime(time), {}, {}, 0.0f}); }
  void queue(Event const& event);
  void queueViewer(Entry& entry, ZptVec3f const& position, ZptRotation const& rotation, double time);
  void runEvents();
  void settleOwed();

  float tolerance_ = 0.0f;
  bool jumping_ = false;
  std::vector<Entry> entries_;
  std::vector<Event> events_;
  // Sensors whose isActive FALSE fell on their TRUE's event time: sent at the next step.
  std::vector<Event> owing_;
};
