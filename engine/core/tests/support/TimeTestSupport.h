#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SField.h"
#include "ThreadOnlyContainer.h"
#include "VbTime.h"
#include "ZmManualTimeSource.h"
#include "ZpNodeClass.h"
#include "ZpSceneTimeHost.h"
#include "ZpTimerNode.h"
#include "support/NodeTestSupport.h"

class ZmTimeBase;
class ZpTimeManager;
class ZpTransactionManager;

namespace timetest {

// Waits, without a clock, until pred holds; false after a generous real-time bound so a
// hang fails the test instead of blocking the suite.
bool waitUntil(std::function<bool()> const& pred);

// Returns once every media timer due by now on timeBase has fired and its callback has
// returned: a probe timer due now is serviced after them on the one timer thread.
// source, the time base's manual clock, is used to wake the timer thread.
void settleTimers(ZmTimeBase* timeBase, ZmManualTimeSource* source);
// Runs body on the transaction thread and returns once it has run; everything queued
// before it at priority 14 or lower has run by then.
void onWorker(ZpTransactionManager* manager, std::function<void()> body);

// Every trace and message posted while it lives, from any thread. Installs its own log;
// not for tests that run an application, which makes its own.
class LogLines {
public:
  LogLines();
  ~LogLines();
  LogLines(LogLines const&) = delete;
  LogLines& operator=(LogLines const&) = delete;
  int count(std::string const& text);
  std::vector<std::string> all();

private:
  static void collect(void* self, ZpLevel level, char const* text);
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The scene the clocks serve: a transaction manager stamped by the time manager, a
// redraw flag the test sets, and a root. The time manager is made on a manual clock.
class TimeScene : public ZpSceneTimeHost {
public:
  explicit TimeScene(double start = 1000.0);
  ~TimeScene();

  ZpTransactionManager* getTransactionManager() override { return transactions_.get(); }
  uint32_t isRedrawPending() override;
  ZpNode* getSceneRoot() override { return root_; }

  void setRedrawPending(bool pending) { redrawPending_.store(pending); }
  // How often the media timer asked for the redraw flag.
  int redrawChecks() const { return redrawChecks_.load(); }
  // The root as the loop timer sees it; not referenced here.
  void setRoot(ZpNode* root) { root_ = root; }

  ZpTimeManager& clock() { return *clock_; }
  ZmManualTimeSource& source() { return source_; }
  ZmTimeBase* timeBase();
  // Advances the manual clock, then lets due timers fire and queued work run.
  void advance(double seconds);
  // Lets due timers fire and queued work run.
  void settle();
  // Runs body on the transaction thread, as a drawn frame's work runs.
  void onWorker(std::function<void()> body);

private:
  // Forwards stamps to the time manager once it exists.
  class Clock;
  ZmManualTimeSource source_;
  ThreadOnlyContainer container_;
  std::unique_ptr<Clock> stamps_;
  std::unique_ptr<ZpTransactionManager> transactions_;
  std::unique_ptr<ZpTimeManager> clock_;
  std::atomic<bool> redrawPending_{false};
  std::atomic<int> redrawChecks_{0};
  ZpNode* root_ = nullptr;
};

// A timer node: ticks are recorded and sent out of its "time" eventOut. It joins the
// time manager given to it when initialised; after stopAfter ticks (when set) it leaves
// it again.
class TestTimer : public ZpNodeClass<TestTimer, ZpNode>, public ZpTimerNode {
public:
  static constexpr ZptGUID typeGUID{0x7e573000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 10, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"startTime", ZpField::SFTime, ZpField::ExposedField, "0"},
      {"time", ZpField::SFTime, ZpField::EventOut},
  };
  using ZpNodeClass::ZpNodeClass;

  VbTime getStartTime() override { return get<"startTime">().getLocalValue(); }
  void tick(VbTime const& now) override;
  // Joins its clock, as a TimeSensor does when the world starts.
  void initialize(ZpSceneManager*) override;

  void setStart(double seconds) { get<"startTime">().setLocalValue(VbTime(seconds)); }

  ZpTimeManager* clock = nullptr;
  int stopAfter = 0;
  // Runs inside each tick, after it is recorded.
  std::function<void(TestTimer&)> onTick;
  std::vector<VbTime> ticks;
  // Ticks of every TestTimer, by name, in the order they happened.
  static std::vector<std::string>* tickLog;
  std::string name;

private:
  nodetest::LiveCount count_;
};

// Records each time value routed into it with the event time it arrived at.
class TimeRecorder : public ZpNodeClass<TimeRecorder, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e573000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 10, 2};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_time", ZpField::SFTime, ZpField::EventIn},
  };
  using ZpNodeClass::ZpNodeClass;

  uint32_t eventInChanged(short index) override;

  struct Event {
    VbTime value;
    VbTime eventTime;
  };
  std::vector<Event> events();

private:
  std::mutex mutex_;
  std::vector<Event> events_;
  nodetest::LiveCount count_;
};

// A built node of proto with one reference, the caller's.
ZpNode* build(ZpVProto* proto, ZpSceneManager* sceneManager = nullptr);

struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

ProtoPtr timerProto();
ProtoPtr recorderProto();
ProtoPtr groupProto();

}  // namespace timetest
