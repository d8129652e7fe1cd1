/*
 * Follows the eye along straight segments and turns crossings of sensor boxes into enter, exit and
 * viewer calls. A step begins with markStale, which presumes no entry was met; track clears that
 * mark for the sensors the traversal meets; update then intersects the segments, drops the entries
 * still stale and delivers the queued events. Entries, queued events and owed settlements hold
 * separate node references, so dropping one leaves the others valid.
 */
#include "ZpSceneProximityTracker.h"

#include <cmath>

#include "ZpNode.h"
#include "ZpProximityTarget.h"

namespace {

// The viewer's orientation in the sensor's coordinates: the frame of the camera's axes
// carried by the rotation and then into the sensor, without the sensor's scale.
ZptRotation relativeOrientation(ZptRotation const& rotation, ZptMatrix const& toSensor) {
  ZptMatrix turn;
  rotation.getValue(turn);
  ZptMatrix const m = turn * toSensor;
  ZptVec3f z(m.at(2, 0), m.at(2, 1), m.at(2, 2));
  // A matrix that flattens the z axis leaves no direction to build on, so the unconverted rotation
  // is returned.
  if (!(z.normalize() > 0.0f)) return rotation;
  ZptVec3f x(m.at(0, 0), m.at(0, 1), m.at(0, 2));
  // When x lies almost along z, their cross product is too short to trust, and x is rebuilt from
  // the y row instead.
  if (x.cross(z).dot(x.cross(z)) < 1e-5f * x.dot(x)) x = ZptVec3f(m.at(1, 0), m.at(1, 1), m.at(1, 2)).cross(z);
  // Taking out the part of x along z squares the frame again after a sheared or unevenly scaled
  // matrix; y then follows from the other two.
  x -= z * x.dot(z);
  if (!(x.normalize() > 0.0f)) return rotation;
  ZptVec3f const y = z.cross(x);
  ZptMatrix frame(x[0], x[1], x[2], 0.0f, y[0], y[1], y[2], 0.0f, z[0], z[1], z[2], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  ZptRotation answer;
  answer.setValue(frame);
  return answer;
}

// How far a unit step of the parent coordinates goes in the sensor's: the mean length of
// the matrix's rows, the same under any rotation.
float scaleOf(ZptMatrix const& m) {
  // Rows of length 1, 2 and 3 give 2, so a tolerance of 0.1 becomes 0.2 in the sensor's units.
  float sum = 0.0f;
  for (int row = 0; row < 3; ++row) sum += ZptVec3f(m.at(row, 0), m.at(row, 1), m.at(row, 2)).length();
  return sum / 3.0f;
}

ZptVec3f along(ZptVec3f const& a, ZptVec3f const& b, float t) { return a + (b - a) * t; }

}  // namespace

ZpSceneProximityTracker::~ZpSceneProximityTracker() { clear(); }

void ZpSceneProximityTracker::markStale(float tolerance, bool jumping) {
  tolerance_ = tolerance;
  jumping_ = jumping;
  for (Entry& entry : entries_) entry.stale = true;
}

void ZpSceneProximityTracker::track(ZpNode* node, ZptMatrix const& parentToUnit, ZptMatrix const& unitToSensor) {
  auto* const sensor = dynamic_cast<ZpProximityTarget*>(node);
  if (sensor == nullptr) return;
  ZptMatrix const matrix = parentToUnit * unitToSensor;
  for (Entry& entry : entries_) {
    if (entry.sensor != sensor) continue;
    // A sensor already known keeps its state and last position, so staying inside queues no second
    // Enter, and no further reference is taken.
    entry.matrix = matrix;
    entry.stale = false;
    return;
  }
  node->ref();
  Entry entry;
  entry.node = node;
  entry.sensor = sensor;
  entry.matrix = matrix;
  entries_.push_back(entry);
}

bool ZpSceneProximityTracker::isTracked(ZpNode* node) const {
  for (Entry const& entry : entries_)
    if (entry.node == node) return !entry.stale;
  return false;
}

void ZpSceneProximityTracker::update(Segment const* segments, int count, ZptMatrix const& parentToUnit) {
  settleOwed();
  // Sensors that are disabled or out of the active graph are marked stale without being processed,
  // so nothing is queued for them here.
  for (size_t i = entries_.size(); i-- > 0;) {
    Entry& entry = entries_[i];
    if (entry.sensor->isEnabled() && entry.node->isInActiveSceneGraph() != 0) {
      for (int s = 0; s < count; ++s) process(entry, segments[s], parentToUnit);
    } else {
      entry.stale = true;
    }
  }
  // Walking backwards keeps the indices still to be visited valid while entries are erased.
  for (size_t i = entries_.size(); i-- > 0;) {
    if (!entries_[i].stale) continue;
    ZpNode* const node = entries_[i].node;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    // Queued events hold their own reference.
    node->unref();
  }
  runEvents();
}

void ZpSceneProximityTracker::process(Entry& entry, Segment const& segment, ZptMatrix const& parentToUnit) {
  double const ta = segment.fromTime.getValue();
  double const tb = segment.toTime.getValue();
  bool const interpolate = !jumping_ && tb > ta;
  if (entry.stale) {
    // Not met in this step: the eye left the box, at the latest where the segment starts.
    if (entry.state == Inside) {
      // The entry was not tracked in this step, so its matrix dates from an earlier one and is
      // rebuilt before the exit point is worked out.
      entry.matrix = parentToUnit * *entry.sensor->getInverseMatrix();
      leave(entry, entry.matrix.multVecMatrix(segment.from), jumping_ ? tb : ta, segment.fromRotation);
    }
    return;
  }
  ZptVec3f const p0 = entry.matrix.multVecMatrix(segment.from);
  ZptVec3f const p1 = entry.matrix.multVecMatrix(segment.to);
  // Both start values lie outside 0 to 1, so one left untouched reads as no crossing inside the
  // segment.
  float enter = -1.0f;
  float exit = 2.0f;
  bool const crosses = entry.sensor->intersectSegment(p0, p1, &enter, &exit) != 0;
  if (crosses && entry.state != Inside) {
    entry.state = Inside;
    // With times 10.0 to 10.2 and enter 0.25, the event falls at 10.05. A negative enter means the
    // eye was inside from the start, which takes the segment's own start time.
    if (enter < 0.0f || !interpolate) {
      queue(Enter, entry, jumping_ ? tb : ta);
    } else {
      double const at = ta + (tb - ta) * enter;
      queue(Enter, entry, at);
      queueViewer(entry, along(p0, p1, enter), segment.fromRotation, at);
    }
  }
  if (crosses && exit >= 0.0f && exit <= 1.0f) {
    if (!interpolate) {
      entry.state = Left;
      queue(Exit, entry, jumping_ ? tb : ta);
    } else {
      double const at = ta + (tb - ta) * exit;
      // The viewer event goes in before the Exit of the same time, and equal times keep their
      // queueing order, so the sensor gets its last position while still entered.
      queueViewer(entry, along(p0, p1, exit), ZptRotation::slerp(segment.fromRotation, segment.toRotation, exit), at);
      entry.state = Left;
      queue(Exit, entry, at);
    }
  } else if (!crosses && entry.state == Inside) {
    leave(entry, p0, jumping_ ? tb : ta, segment.fromRotation);
  }
  // The final position is reported once, after the last segment. An eye that left on an earlier
  // segment may enter again on a later one, so the entry is given up only here.
  if (!segment.last) return;
  if (entry.state == Inside) queueViewer(entry, p1, segment.toRotation, tb);
  else entry.stale = true;
}

void ZpSceneProximityTracker::leave(Entry& entry, ZptVec3f const& at, double time, ZptRotation const& rotation) {
  if (!jumping_) {
    float enter = -1.0f;
    float exit = 2.0f;
    // Both points are in the sensor's coordinates. If the line from the last reported position
    // crosses the boundary, that crossing is reported before the Exit.
    if (entry.sensor->intersectSegment(entry.last, at, &enter, &exit) != 0 && exit >= 0.0f && exit <= 1.0f)
      queueViewer(entry, along(entry.last, at, exit), rotation, time);
  }
  entry.state = Left;
  queue(Exit, entry, time);
}

void ZpSceneProximityTracker::queue(Event const& event) {
  event.node->ref();
  // After every event of the same time: those keep the order they were queued in.
  auto at = events_.begin();
  while (at != events_.end() && !(event.time < at->time)) ++at;
  events_.insert(at, event);
}

void ZpSceneProximityTracker::queueViewer(Entry& entry, ZptVec3f const& position, ZptRotation const& rotation,
                                          double time) {
  queue(Event{Viewer, entry.node, entry.sensor, VbTime(time), position, relativeOrientation(rotation, entry.matrix),
              scaleOf(entry.matrix) * tolerance_});
  entry.last = position;
}

void ZpSceneProximityTracker::runEvents() {
  // The swap lets a sensor's call queue new events without disturbing this loop; references are
  // released after the whole batch has run.
  std::vector<Event> events;
  events.swap(events_);
  for (Event const& event : events) {
    switch (event.kind) {
      case Enter:
      case Exit:
        if (event.kind == Enter) event.sensor->enter(event.time);
        else event.sensor->exit(event.time);
        // Settled once at the next step, whichever of the two it owes.
        if (event.sensor->owesIsActive()) {
          // The loop at the end releases the event's own reference, so the owed copy needs
          // another.
          event.node->ref();
          owing_.push_back(event);
        }
        break;
      case Viewer:
        event.sensor->updateViewer(event.position, event.orientation, event.tolerance);
        break;
    }
  }
  for (Event const& event : events) event.node->unref();
}

void ZpSceneProximityTracker::owe(ZpNode* node) {
  auto* const sensor = dynamic_cast<ZpProximityTarget*>(node);
  if (sensor == nullptr) return;
  node->ref();
  // settleOwed reads just the node and sensor, so the other values are fillers.
  owing_.push_back(Event{Exit, node, sensor, VbTime(), {}, {}, 0.0f});
}

void ZpSceneProximityTracker::settleOwed() {
  std::vector<Event> owing;
  owing.swap(owing_);
  for (Event const& event : owing) {
    event.sensor->settle();
    event.node->unref();
  }
}

void ZpSceneProximityTracker::clear() {
  // Owed sensors are settled while their nodes are still referenced; events still queued are
  // released undelivered.
  settleOwed();
  for (Entry const& entry : entries_) entry.node->unref();
  entries_.clear();
  for (Event const& event : events_) event.node->unref();
  events_.clear();
}
