#pragma once

#include <cstdint>
#include <optional>

#include "VbTime.h"
#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"
#include "ZpTimerNode.h"

class ZpTimeManager;

// The TimeSensor node: turns the scene clock into isActive, cycleTime, fraction_changed
// and time events. The scene's time manager keeps it in its lists by start time and ticks
// it on every update while it runs. New startTime, stopTime and cycleInterval values are
// collected during a cascade and decided after it, all at once, by a post-cascade
// callback: while a run is under way some of them are refused and written back without
// an event.
//
// Everything runs on the scene's transaction thread.
class ZpTimeSensor : public ZpNodeClass<ZpTimeSensor, ZpNode>, public ZpTimerNode, public ZpPostCascadeCallback {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0750, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x54, 0x69, 0x6d, 0x65};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"cycleInterval", ZpField::SFTime, ZpField::ExposedField, "1"},
      {"enabled", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"loop", ZpField::SFBool, ZpField::ExposedField, "FALSE"},
      {"startTime", ZpField::SFTime, ZpField::ExposedField, "0"},
      {"stopTime", ZpField::SFTime, ZpField::ExposedField, "0"},
      {"cycleTime", ZpField::SFTime, ZpField::EventOut, "0"},
      {"fraction_changed", ZpField::SFFloat, ZpField::EventOut, "0"},
      {"isActive", ZpField::SFBool, ZpField::EventOut, "FALSE"},
      {"time", ZpField::SFTime, ZpField::EventOut, "0"},
  };

  // Fields changed since the changes were last applied.
  enum Change : uint16_t {
    IntervalChange = 1u << 0,
    EnabledChange = 1u << 1,
    LoopChange = 1u << 2,
    StartChange = 1u << 3,
    StopChange = 1u << 4,
  };
  enum State : uint32_t {
    Active = 1u << 0,  // isActive TRUE has been sent
    CallbackPending = 1u << 1,
    Initialized = 1u << 2,
    InactiveOwed = 1u << 3,  // the run ended in the update that started it
  };
  // The priority of the post-cascade callback that applies changes.
  static constexpr unsigned char kApplyPriority = 3;
  static constexpr unsigned char kStartUpPriority = 14;

  ZpTimeSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  // Leaves the time manager's lists; a pending callback is withdrawn by its base.
  ~ZpTimeSensor() override;

  // Records the scene's time manager and queues the start-up, which applies the fields
  // as they are then, at that transaction's event time.
  void initialize(ZpSceneManager* sceneManager) override;
  void eventInAboutToChange(short index) override;
  uint32_t eventInChanged(short index) override;

  // ZpTimerNode.
  VbTime getStartTime() override;
  void tick(VbTime const& now) override;
  // A run under way with nothing of it left to decide: until its end its ticks only send
  // fraction_changed and time. So long as nothing hears time and the fractions only reach
  // nodes that keep their last value, its end; otherwise now.
  VbTime quietUntil(VbTime const& now) override;

  // The start-up transaction's work: once, the first application of the fields.
  void startUp();
  // A cycleInterval VRML forbids (not above 0, or beyond the largest time kept) is told once.
  void checkInterval(VbTime const& interval);

  bool isRunning() const { return (state_ & Active) != 0; }
  VbTime getEndTime() const { return end_; }

protected:
  uint32_t run(unsigned char priority) override;

private:
  // The values the sensor runs by, and the cycle it is in.
  struct Run {
    VbTime start;
    VbTime interval;
  };

  void applyChanges();
  void requestApply();
  // Sends what the run gives at time t: cycleTime at a new cycle, then fraction_changed and
  // time when they changed.
  void evaluate(VbTime const& t) { evaluate(t, Run{start_, interval_}); }
  void evaluate(VbTime const& t, Run const& run);
  void sendActive(bool active);
  // Ends the run as of time t: evaluates at t and sends isActive FALSE if it was sent TRUE.
  void close(VbTime const& t, Run const& run);
  // Waits for the start, or runs from t, on the time manager's lists.
  void scheduleFrom(VbTime const& t);
  VbTime endTime(bool loop, bool loopTurnedOff, VbTime const& reference) const;
  VbTime now() const;
  VbTime clockTime() const;

  // Decisions on the time fields changed in this application: an accepted value takes
  // effect and is sent, a refused one is put back.
  void decide(SField<VbTime>& field, short index, VbTime& inEffect, VbTime const& pending, bool accepted);
  void decideStop(bool forced, bool active, VbTime const& now);
  // Puts the value in effect back into a refused field, without an event.
  void restore(SField<VbTime>& field, short index, VbTime const& value);
  // Stores value in the field and sends it.
  void send(SField<VbTime>& field, short index, VbTime const& value);

  // What every tick reads comes first, together: thousands of sensors tick in turn, and
  // each line of a sensor that a tick touches is one more read from memory.
  uint32_t state_ = 0;
  VbTime start_;
  VbTime interval_;
  VbTime end_;
  VbTime nextCycle_;
  VbTime lastTime_;
  std::optional<float> lastFraction_;
  // Whole cycles in the last evaluation's elapsed time: only a starting guess.
  double cycles_ = 0.0;
  // Read when a cycle or a run ends, and by the changes between runs.
  VbTime lastCycle_;
  // The event time isActive TRUE was last sent at.
  VbTime activeSince_;
  ZpTimeManager* timeManager_ = nullptr;
  VbTime stop_;
  VbTime pendingStart_;
  VbTime pendingStop_;
  VbTime pendingInterval_;
  uint16_t changes_ = IntervalChange | EnabledChange | LoopChange | StartChange | StopChange;
  bool intervalWarned_ = false;
};

// The exported factory of the built-in URN fragment ZpTimeSensor.
ZpNode* createZpTimeSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
