/*
 * Drives the time manager from a manual clock and makes its effects visible without waiting for
 * media time to pass. TimeScene ties a transaction manager and a time manager together; advancing
 * it moves the clock, lets due timers fire and then flushes the transaction thread. Test nodes
 * record the ticks and routed times that result, and LogLines collects what is logged. Real time
 * serves only to bound hangs and pace polling.
 */
#include "TimeTestSupport.h"

#include <chrono>
#include <thread>

#include "FunctionTransaction.h"
#include "ZmResult.h"
#include "ZmTimeBase.h"
#include "ZpLog.h"
#include "ZpNodeData.h"
#include "ZpSceneClock.h"
#include "ZpSceneEvents.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"
#include "ZpTransactionManager.h"

namespace timetest {

namespace {

// A bound for hangs only; nothing here waits for time to pass.
constexpr auto kHangBound = std::chrono::seconds(20);

// The flag changes under the mutex, so the waiter can't miss the wake-up between testing done and
// going to sleep.
struct Probe {
  std::mutex mutex;
  std::condition_variable fired;
  bool done = false;

  static void callback(uint32_t, void* data) {
    auto* probe = static_cast<Probe*>(data);
    std::lock_guard<std::mutex> guard(probe->mutex);
    probe->done = true;
    probe->fired.notify_all();
  }
};

}  // namespace

// The condition is tested before the first sleep, so one that already holds returns at once. After
// that it is polled about every millisecond on the calling thread.
bool waitUntil(std::function<bool()> const& pred) {
  auto const limit = std::chrono::steady_clock::now() + kHangBound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void settleTimers(ZmTimeBase* timeBase, ZmManualTimeSource* source) {
  ASSERT_NE(timeBase, nullptr);
  Probe probe;
  uint32_t id = 0;
  ASSERT_EQ(timeBase->setTimer(&Probe::callback, ZmTime(), &id, &probe), ZM_OK);
  {
    // The timer thread can miss the probe's arrival when it comes just as the thread
    // turns to a later timer, and then sleeps until that one is due; a clock "change"
    // wakes it again. Waking it changes nothing else.
    auto const limit = std::chrono::steady_clock::now() + kHangBound;
    std::unique_lock<std::mutex> lock(probe.mutex);
    while (!probe.fired.wait_for(lock, std::chrono::milliseconds(10), [&] { return probe.done; })) {
      if (std::chrono::steady_clock::now() > limit) break;
      // The callback needs this mutex, so it is let go while the clock is nudged. Advancing by 0.0
      // wakes the timer thread and leaves the time as it was.
      lock.unlock();
      if (source != nullptr) source->advance(0.0);
      lock.lock();
    }
    EXPECT_TRUE(probe.done) << "timer thread hung";
  }
  // Waits for the callback to have returned before the probe goes away.
  timeBase->killTimer(id);
}

// Body runs behind the work queued earlier, which lets settle() use an empty one as a flush.
// Calling this from the transaction thread itself is not its purpose: it waits for that thread.
void onWorker(ZpTransactionManager* manager, std::function<void()> body) {
  HeldTransaction run(work([body = std::move(body)] {
    body();
    return ZP_SUCCESS;
  }));
  EXPECT_EQ(manager->submitTransaction(run.get(), 1, ZpTransactionManager::kHalt), ZP_TM_RAN);
}

LogLines::LogLines() { ZpLog::create("time-test", &LogLines::collect, this); }

LogLines::~LogLines() { ZpLog::destroy(); }

// Runs on whichever thread posts the line, hence the lock. self is the object handed to
// ZpLog::create.
void LogLines::collect(void* self, ZpLevel, char const* text) {
  auto* lines = static_cast<LogLines*>(self);
  std::lock_guard<std::mutex> guard(lines->mutex_);
  lines->lines_.emplace_back(text);
}

// Counts lines containing text, not occurrences: a line that holds it twice adds one.
int LogLines::count(std::string const& text) {
  std::lock_guard<std::mutex> guard(mutex_);
  int n = 0;
  for (std::string const& line : lines_)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

std::vector<std::string> LogLines::all() {
  std::lock_guard<std::mutex> guard(mutex_);
  return lines_;
}

// Breaks a cycle in construction: the transaction manager wants its clock before the time manager
// exists. While target is null, reads give a default VbTime and advances are dropped.
class TimeScene::Clock : public ZpSceneClock {
public:
  std::atomic<ZpTimeManager*> target{nullptr};
  VbTime readSceneClock() override { return target.load() ? target.load()->readSceneClock() : VbTime(); }
  VbTime readEventTime() override { return target.load() ? target.load()->readEventTime() : VbTime(); }
  void advanceEventTime(VbTime const& stamp) override {
    if (ZpTimeManager* clock = target.load()) clock->advanceEventTime(stamp);
  }
};

TimeScene::TimeScene(double start) : source_(start), stamps_(std::make_unique<Clock>()) {
  transactions_ = std::make_unique<ZpTransactionManager>(nullptr, stamps_.get());
  EXPECT_EQ(transactions_->start(&container_), ZP_TM_DONE);
  // The time manager is given this scene as its host, so the transaction manager is made and
  // started first. Stamps begin to reach the clock once target is set.
  clock_ = std::make_unique<ZpTimeManager>(this, &source_);
  stamps_->target.store(clock_.get());
}

TimeScene::~TimeScene() {
  // The scene's order: the clock stops first, the worker ends before the clock goes.
  clock_->stop();
  transactions_->shutdown();
  // transactions_ still holds a pointer to stamps_, so the link to the clock is cut before the
  // clock is freed.
  stamps_->target.store(nullptr);
  clock_.reset();
  transactions_.reset();
}

uint32_t TimeScene::isRedrawPending() {
  ++redrawChecks_;
  return redrawPending_.load() ? 1u : 0u;
}

ZmTimeBase* TimeScene::timeBase() { return clock_->getMasterTimeBase(); }

void TimeScene::advance(double seconds) {
  source_.advance(seconds);
  settle();
}

// Timers come first because their callbacks may queue transactions, which the empty body then
// waits for. The other way round, that work could still be pending on return.
void TimeScene::settle() {
  settleTimers(timeBase(), &source_);
  onWorker([] {});
}

void TimeScene::onWorker(std::function<void()> body) { timetest::onWorker(transactions_.get(), std::move(body)); }

// Null until a test points it at a vector of its own; set it back to null before that vector goes.
std::vector<std::string>* TestTimer::tickLog = nullptr;

// The tick is recorded before it is sent out, so routes and onTick already find it in ticks. The
// stop check comes last and sees any change onTick made: with stopAfter 2, the second tick brings
// the size to 2 and the timer leaves its clock. A stopAfter of 0 never stops it.
void TestTimer::tick(VbTime const& now) {
  ticks.push_back(now);
  if (tickLog != nullptr) tickLog->push_back(name);
  ZpNodeData* const data = getNodeData();
  get<"time">().setValue(data, static_cast<short>(getID<"time">()), now);
  if (onTick) onTick(*this);
  if (stopAfter > 0 && static_cast<int>(ticks.size()) >= stopAfter && clock != nullptr) clock->removeTimer(this);
}

// clock must be set before the node is initialised, or the timer never joins.
void TestTimer::initialize(ZpSceneManager*) {
  if (clock != nullptr) clock->addTimer(this);
}

// The event time stays a default VbTime when there is no scene events object or it has no current
// time. The lock covers only the append, so it is free again before the base class handles the
// event.
uint32_t TimeRecorder::eventInChanged(short index) {
  VbTime const value = get<"set_time">().getValue(getNodeData(), index);
  VbTime eventTime;
  if (ZpSceneEvents* events = ZpSceneEvents::of(getSceneMgr()))
    if (VbTime const* now = events->getEventTime()) eventTime = *now;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back({value, eventTime});
  }
  return ZpNode::eventInChanged(index);
}

std::vector<TimeRecorder::Event> TimeRecorder::events() {
  std::lock_guard<std::mutex> guard(mutex_);
  return events_;
}

// Both nodes are referenced across the hand-over, so releasing the parsed node can't take the
// built one with it. The caller must unref the result.
ZpNode* build(ZpVProto* proto, ZpSceneManager* sceneManager) {
  ZpNode* const parsed = createUnbuiltNodeData(proto, sceneManager)->getNode();
  parsed->ref();
  ZpNode* const built = parsed->buildTraverse(sceneManager, nullptr);
  built->ref();
  parsed->unref();
  return built;
}

// Each call makes a new prototype, and the returned pointer drops its reference at the end of its
// life.
ProtoPtr timerProto() { return ProtoPtr(nodetest::makeProtoOf("TestTimer", TestTimer::classFields(), &TestTimer::create)); }

ProtoPtr recorderProto() {
  return ProtoPtr(nodetest::makeProtoOf("TimeRecorder", TimeRecorder::classFields(), &TimeRecorder::create));
}

ProtoPtr groupProto() {
  return ProtoPtr(nodetest::makeProtoOf("Group", nodetest::Group::classFields(), &nodetest::Group::create));
}

}  // namespace timetest
