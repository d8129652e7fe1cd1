#include "ZpTimeSensor.h"

#include <cmath>

#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpQuietSteps.h"
#include "ZpRouteList.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"

namespace {

constexpr uint32_t kIntervalWarning = 0x800006d0u;
// Times are kept in steps of 6.4e-07 s; anything shorter than half a step reads as 0.
constexpr double kShortestKept = 3.2e-7;


ZpNodeFactoryRegistration const registration{"createZpTimeSensor", &createZpTimeSensor};

// The mark of a value not yet in effect.
VbTime unset() { return VbTime(-1234569.0); }

bool failed(uint32_t status) { return (status & 0x80000000u) != 0; }

// fmod(elapsed, interval), bit for bit, from the whole cycles the last call found: a clock
// moving forward stays in its cycle or enters the next, and elapsed - n * interval rounded
// once is exact for the one n that leaves it in [0, interval), as fmod's answer is. Saves
// fmod's long division on every tick of a sensor that has run for a long time.
double restOf(double elapsed, double interval, double& cycles) {
  if (elapsed >= 0.0) {
    // The same cycle, then the next: two plain tries, as this runs on every tick.
    double const rest = std::fma(-cycles, interval, elapsed);
    if (rest >= 0.0 && rest < interval) return rest;
    double const next = cycles + 1.0;
    double const nextRest = std::fma(-next, interval, elapsed);
    if (nextRest >= 0.0 && nextRest < interval) {
      cycles = next;
      return nextRest;
    }
  }
  double const rest = std::fmod(elapsed, interval);
  cycles = std::nearbyint((elapsed - rest) / interval);
  return rest;
}

// The first application of a sensor's fields, one transaction after the world starts.
// It holds the sensor until it has run or been dropped.
class StartUp : public ZpTransaction {
public:
  explicit StartUp(ZpTimeSensor* sensor) : sensor_(sensor) { sensor_->ref(); }
  ~StartUp() override { sensor_->unref(); }
  uint32_t execute() override {
    sensor_->startUp();
    return 0x20000000u;
  }

private:
  ZpTimeSensor* sensor_;
};

}  // namespace

ZpNode* createZpTimeSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpTimeSensor::create(data, proto, sceneManager);
}

ZpTimeSensor::ZpTimeSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder),
      start_(unset()),
      interval_(unset()),
      stop_(unset()),
      pendingStart_(unset()),
      pendingStop_(unset()),
      pendingInterval_(unset()) {}

ZpTimeSensor::~ZpTimeSensor() {
  if (timeManager_ != nullptr) timeManager_->removeTimer(this);
}

void ZpTimeSensor::initialize(ZpSceneManager* sceneManager) {
  if (sceneManager == nullptr) return;
  timeManager_ = sceneManager->getTimeManager();
  ZpTransactionManager* const transactions = sceneManager->getTransactionManager();
  if (transactions == nullptr) return;
  auto* const startUp = new StartUp(this);
  startUp->ref();
  transactions->submitTransaction(startUp, 0, kStartUpPriority);
  startUp->unref();
}

void ZpTimeSensor::startUp() {
  if ((state_ & Initialized) != 0) return;
  changes_ |= IntervalChange | StartChange | StopChange;
  state_ |= Initialized;
  checkInterval(get<"cycleInterval">().getValue(getNodeData(), static_cast<short>(getID<"cycleInterval">())));
  applyChanges();
}

void ZpTimeSensor::checkInterval(VbTime const& interval) {
  bool const tooShort = interval.getValue() <= 0.0;
  if ((!tooShort && interval != VbTime::largest()) || intervalWarned_) return;
  intervalWarned_ = true;
  ZpNodeAtWork const atWork(this);
  if (interval.getValue() < 0.0)
    ZpLog::postWarn(kIntervalWarning, "TimeSensor cycleInterval %g is not greater than 0", interval.getValue());
  else if (tooShort)
    // A positive time too short to keep reads as 0: the message cannot tell them apart.
    ZpLog::postWarn(kIntervalWarning,
                    "TimeSensor cycleInterval is below %g s, which the player keeps as 0, and must be greater than 0",
                    kShortestKept);
  else
    ZpLog::postWarn(kIntervalWarning, "TimeSensor cycleInterval is beyond %g s, the longest time the player keeps",
                    interval.getValue());
}

void ZpTimeSensor::eventInAboutToChange(short index) {
  ZpNodeData* const data = getNodeData();
  // The value in effect is only taken from the field while there is none: once the sensor
  // runs, the field holds it between cascades, and a value written straight into the field
  // before it is announced must not pass for it.
  auto take = [&](SField<VbTime>& field, VbTime& inEffect, VbTime& pending) {
    if (inEffect == unset()) inEffect = field.getValue(data, index);
    pending = unset();
  };
  if (index == getID<"startTime">())
    take(get<"startTime">(), start_, pendingStart_);
  else if (index == getID<"stopTime">())
    take(get<"stopTime">(), stop_, pendingStop_);
  else if (index == getID<"cycleInterval">())
    take(get<"cycleInterval">(), interval_, pendingInterval_);
}

uint32_t ZpTimeSensor::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  // The new value, wherever it sits; the field itself keeps the value in effect until the
  // change is decided.
  auto arrived = [&](SField<VbTime>& field) {
    return static_cast<SField<VbTime>*>(field.pullFromRoutes(data, index))->getLocalValue();
  };
  uint32_t answer = 0;
  if (index == getID<"startTime">()) {
    pendingStart_ = arrived(get<"startTime">());
    changes_ |= StartChange;
  } else if (index == getID<"stopTime">()) {
    pendingStop_ = arrived(get<"stopTime">());
    changes_ |= StopChange;
  } else if (index == getID<"cycleInterval">()) {
    pendingInterval_ = arrived(get<"cycleInterval">());
    checkInterval(pendingInterval_);
    changes_ |= IntervalChange;
  } else if (index == getID<"enabled">()) {
    changes_ |= EnabledChange;
    answer = 1;
  } else if (index == getID<"loop">()) {
    changes_ |= LoopChange;
    answer = 1;
  } else {
    return 0;
  }
  requestApply();
  return answer;
}

void ZpTimeSensor::requestApply() {
  if ((state_ & Initialized) == 0 || (state_ & CallbackPending) != 0) return;
  ZpSceneManager* const manager = getSceneMgr();
  uint32_t const status = schedule(manager != nullptr ? manager->getTransactionManager() : nullptr, kApplyPriority);
  if (failed(status)) {
    if (ZpLog::theLog.load() != nullptr) ZpLog::postTrace("Failed to schedule post-cascade callback!");
    applyChanges();
    return;
  }
  state_ |= CallbackPending;
}

uint32_t ZpTimeSensor::run(unsigned char) {
  // Cleared first: changes made by what this application sends get a callback of their own.
  state_ &= ~CallbackPending;
  applyChanges();
  return 0x20000000u;
}

VbTime ZpTimeSensor::getStartTime() {
  if (start_ != unset()) return start_;
  return get<"startTime">().getValue(getNodeData(), static_cast<short>(getID<"startTime">()));
}

VbTime ZpTimeSensor::now() const {
  ZpSceneManager* const manager = getSceneMgr();
  VbTime const* const eventTime = manager != nullptr ? manager->getEventTime() : nullptr;
  if (eventTime != nullptr) return *eventTime;
  return clockTime();
}

VbTime ZpTimeSensor::clockTime() const {
  VbTime time;
  if (timeManager_ != nullptr) timeManager_->getCurrentTime(time);
  return time;
}

void ZpTimeSensor::send(SField<VbTime>& field, short index, VbTime const& value) {
  field.setValue(getNodeData(), index, value);
}

void ZpTimeSensor::restore(SField<VbTime>& field, short index, VbTime const& value) {
  ZpNodeData* const data = getNodeData();
  // Brought up to date first, so that the field reads its own value from now on.
  field.getSFValue(data, index);
  field.setLocalValue(value);
}

void ZpTimeSensor::sendActive(bool active) {
  if (active) {
    state_ |= Active;
    activeSince_ = now();
  } else {
    state_ &= ~Active;
  }
  get<"isActive">().setValue(getNodeData(), static_cast<short>(getID<"isActive">()), active);
}

void ZpTimeSensor::evaluate(VbTime const& t, Run const& run) {
  ZpNodeData* const data = getNodeData();
  bool const newTime = t != lastTime_;
  double const interval = run.interval.getValue();
  if (interval > 0.0) {
    VbTime const elapsed = t - run.start;
    double const rest = restOf(elapsed.getValue(), interval, cycles_);
    // The end of a cycle is its fraction 1, not the next cycle's 0.
    float const fraction = elapsed > VbTime() && rest == 0.0 ? 1.0f : static_cast<float>(rest / interval);
    if (t >= nextCycle_) {
      VbTime const cycleStart = t - VbTime(rest);
      if (cycleStart != lastCycle_) {
        lastCycle_ = cycleStart;
        send(get<"cycleTime">(), static_cast<short>(getID<"cycleTime">()), cycleStart);
      }
      nextCycle_ = cycleStart + run.interval;
    }
    if (newTime && (!lastFraction_ || *lastFraction_ != fraction)) {
      lastFraction_ = fraction;
      get<"fraction_changed">().setValue(data, static_cast<short>(getID<"fraction_changed">()), fraction);
    }
  }
  if (newTime) {
    lastTime_ = t;
    send(get<"time">(), static_cast<short>(getID<"time">()), t);
  }
}

void ZpTimeSensor::close(VbTime const& t, Run const& run) {
  evaluate(t, run);
  if ((state_ & Active) != 0) sendActive(false);
}

void ZpTimeSensor::scheduleFrom(VbTime const& t) {
  double const interval = interval_.getValue();
  if (interval > 0.0)
    nextCycle_ = t < start_ ? start_ : t - VbTime(std::fmod((t - start_).getValue(), interval));
  if (timeManager_ != nullptr) timeManager_->addTimer(this);
}

VbTime ZpTimeSensor::endTime(bool loop, bool loopTurnedOff, VbTime const& reference) const {
  if (loop) return stop_ > start_ ? stop_ : VbTime::largest();
  VbTime candidate = start_ + interval_;
  if (loopTurnedOff) candidate = nextCycle_ < reference ? nextCycle_ + interval_ : nextCycle_;
  return stop_ > start_ && stop_ < candidate ? stop_ : candidate;
}

void ZpTimeSensor::tick(VbTime const& now) {
  if ((state_ & InactiveOwed) != 0) {
    state_ &= ~InactiveOwed;
    if (timeManager_ != nullptr) timeManager_->removeTimer(this);
    if ((state_ & Active) != 0) sendActive(false);
    return;
  }
  if (now < start_) return;
  if (!get<"enabled">().getValue(getNodeData(), static_cast<short>(getID<"enabled">()))) return;
  VbTime const t = now > end_ ? end_ : now;
  if ((state_ & Active) == 0) sendActive(true);
  evaluate(t);
  if (t >= end_) {
    evaluate(end_);
    // A route carries one event per event time: a FALSE at the time of the TRUE would
    // never arrive and the run would seem to go on for ever. It goes out at the next update.
    if (this->now() == activeSince_) {
      state_ |= InactiveOwed;
      return;
    }
    if (timeManager_ != nullptr) timeManager_->removeTimer(this);
    close(end_, Run{start_, interval_});
  }
}

VbTime ZpTimeSensor::quietUntil(VbTime const& now) {
  if (state_ != (Active | Initialized) || changes_ != 0 || lastTime_ != now || now < start_ || now >= end_) return now;
  ZpNodeData* const data = getNodeData();
  if (!get<"enabled">().getValue(data, static_cast<short>(getID<"enabled">()))) return now;
  // time goes out at every tick and cycleTime at every cycle: nobody may hear them. Nor may
  // anything change the run later: a run ended or turned off reads the cycle it is in, which
  // steps left out leave found at another step.
  if (ZpRouteList const* const routes = data->getRouteList()) {
    for (int const field : {getID<"time">(), getID<"cycleTime">(), getID<"isActive">()})
      if (!routes->hasField(field) || routes->getRouteOuts(field) != nullptr || routes->isObserved(field)) return now;
    for (int field = 0; field < routes->getNumFields(); ++field)
      if (routes->getRouteIns(field) != nullptr) return now;
  }
  return ZpQuietSteps::sendsOnlyOverwrites(data, getID<"fraction_changed">()) ? end_ : now;
}

void ZpTimeSensor::decide(SField<VbTime>& field, short index, VbTime& inEffect, VbTime const& pending,
                          bool accepted) {
  if (!accepted) {
    restore(field, index, inEffect);
  } else if (inEffect == unset()) {
    // The first application takes the field as the world gave it, silently.
    inEffect = field.getValue(getNodeData(), index);
  } else {
    inEffect = pending != unset() ? pending : field.getValue(getNodeData(), index);
    send(field, index, inEffect);
  }
}

void ZpTimeSensor::decideStop(bool forced, bool active, VbTime const& now) {
  auto& field = get<"stopTime">();
  short const index = static_cast<short>(getID<"stopTime">());
  if (!forced) {
    restore(field, index, stop_);
  } else if (stop_ == unset()) {
    stop_ = field.getValue(getNodeData(), index);
  } else {
    VbTime const given = pendingStop_ != unset() ? pendingStop_ : field.getValue(getNodeData(), index);
    // A stop already past ends the run now; the field tells the value given.
    stop_ = active && given < now ? now : given;
    send(field, index, given);
  }
}

void ZpTimeSensor::applyChanges() {
  if (changes_ == 0) return;
  VbTime const now = this->now();
  uint16_t const changes = changes_;
  changes_ = 0;
  // A run still owing its isActive FALSE counts as active and finished below.
  state_ &= ~InactiveOwed;
  ZpNodeData* const data = getNodeData();
  bool const enabled = get<"enabled">().getValue(data, static_cast<short>(getID<"enabled">()));
  bool const loop = get<"loop">().getValue(data, static_cast<short>(getID<"loop">()));
  bool const wasActive = (state_ & Active) != 0;
  if ((changes & EnabledChange) != 0 && wasActive && !enabled) close(now, Run{start_, interval_});
  bool const loopTurnedOff = (changes & LoopChange) != 0 && !loop && wasActive;

  if (timeManager_ != nullptr) timeManager_->removeTimer(this);
  bool const active = (state_ & Active) != 0;
  bool finished = false;
  if (active && (changes & (StartChange | StopChange | IntervalChange)) != 0) {
    VbTime const clock = clockTime();
    finished = endTime(loop, loopTurnedOff, clock) <= clock;
  }

  // The run as it was, for closing it when a later start replaces it.
  Run const before{start_, interval_};
  VbTime const endBefore = end_;
  bool const startChanged = (changes & StartChange) != 0;
  bool const stopChanged = (changes & StopChange) != 0;
  bool acceptStart = false;
  bool forceStop = false;
  if (startChanged && stopChanged) {
    acceptStart = !active || finished || (pendingStop_ <= now && pendingStop_ > start_ && pendingStart_ >= now);
    forceStop = acceptStart || pendingStop_ > start_;
  } else if (startChanged) {
    acceptStart = !active || finished;
  } else if (stopChanged) {
    forceStop = !active || finished || pendingStop_ > start_;
  }
  if (startChanged)
    decide(get<"startTime">(), static_cast<short>(getID<"startTime">()), start_, pendingStart_, acceptStart);
  if (stopChanged) decideStop(forceStop, active, now);
  if ((changes & IntervalChange) != 0)
    decide(get<"cycleInterval">(), static_cast<short>(getID<"cycleInterval">()), interval_, pendingInterval_,
           !active || finished);

  if (!enabled) return;
  end_ = endTime(loop, loopTurnedOff, now);
  if (start_ == end_ && end_ == now) {
    nextCycle_ = now;
    close(now, Run{start_, interval_});
  } else if (start_ <= now && now <= end_) {
    scheduleFrom(now);
    if (now == end_) {
      if (timeManager_ != nullptr) timeManager_->removeTimer(this);
      close(now, Run{start_, interval_});
    } else {
      if ((state_ & Active) == 0) sendActive(true);
      evaluate(now);
    }
  } else if (now < start_ && end_ >= start_) {
    // A run still open ends before the sensor waits for its new start, so the gap
    // reads inactive and the old run's last values go out.
    if ((state_ & Active) != 0) close(endBefore < now ? endBefore : now, before);
    scheduleFrom(now);
  } else if (active) {
    close(end_ < now ? end_ : now, Run{start_, interval_});
    if (timeManager_ != nullptr) timeManager_->removeTimer(this);
  }
}
