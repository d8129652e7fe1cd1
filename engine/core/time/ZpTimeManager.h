#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VbRefList.h"
#include "VbTime.h"
#include "ZmTime.h"
#include "ZpSceneClock.h"
#include "ZpTickFootprint.h"
#include "ZpTransactionClient.h"

class ZmManager;
class ZmTimeBase;
class ZmTimeSource;
class ZpNode;
class ZpSceneManager;
class ZpSceneManagerTimeHost;
class ZpSceneTimeHost;
class ZpTimerNode;
class ZptMutex;

// The scene clock of one scene. It owns the scene's media manager and reads scene time
// from its master time base, so sound, movies and animation share one time line. Timer
// nodes (ZpTimerNode) wait in a list ordered by start time and, once started, are ticked
// on every update. Updates come from each drawn frame and, while no frame is pending,
// from a media timer at least every 1/12 s or at the next start time.
//
// Threads: update, addTimer and removeTimer run on the transaction thread; start and stop
// on the user-interface thread; the media timer callback on the media timer thread, where
// it only reads the redraw flag, reschedules, or queues an update.
class ZpTimeManager : public ZpTransactionClient, public ZpSceneClock {
public:
  // Longest wait between updates while no frame is drawn.
  static constexpr double kIdlePeriod = 1.0 / 12.0;
  // How far the media timer is pushed while a frame is pending; that frame re-arms it.
  static constexpr double kRedrawHold = 3600.0;

  // Creates the media manager (timers started) over timeSource (null: the system clock).
  // The source is not owned and must outlive the time manager.
  ZpTimeManager(ZpSceneManager* sceneManager, ZmTimeSource* timeSource = nullptr);
  // The same for a scene given only by what the clock needs of it (tests).
  ZpTimeManager(ZpSceneTimeHost* scene, ZmTimeSource* timeSource = nullptr);
  // Stops the timer, drops pending updates, empties the lists and closes the media
  // manager. Not on the transaction thread.
  ~ZpTimeManager() override;

  // Arms the media timer at 1/12 s; non-zero on success. Once.
  uint32_t start();
  // Stops updating for good: lists emptied, media timer killed. User-interface thread.
  void stop();
  // A run that moves the clock by hand and steps the scene after each move updates it
  // itself: the media timer holds off meanwhile, as it does while a frame is pending.
  void holdForSteps(bool held);
  // Whether such a run steps the scene now: its steps draw no frame. Any thread.
  bool isHeldForSteps() const { return heldForSteps_.load(std::memory_order_relaxed); }
  bool isStopped() const { return stopped_.load(std::memory_order_acquire); }

  // A node whose start time is before the last update joins the active list (once);
  // otherwise it waits, ordered by start time (a node with the start time of waiting
  // ones goes before them). Nodes that are not timer nodes are refused and logged.
  void addTimer(ZpNode* node);
  // Out of the active list, or else out of the waiting list.
  void removeTimer(ZpNode* node);
  // Starts the nodes due by now, ticks the active ones (last to first) and re-arms the
  // media timer. A time not later than the last update only re-arms. A timer a tick
  // removes before its turn is not ticked; one a tick adds, even one it removed just
  // before, ticks from the next update.
  void update(VbTime const& now);

  // The master time base's reference time, as a scene time; 0 without one. Any thread.
  VbTime& getCurrentTime(VbTime& out) const;
  // Refuses, with a trace, a time earlier than the current event time.
  void setEventTime(VbTime const& time);
  // Addresses of the event time and the last update time, to read on the transaction
  // thread; other threads use readEventTime and readUpdateTime.
  VbTime const* getEventTime() const { return &eventTime_; }
  VbTime const* getUpdateTime() const { return &lastUpdate_; }
  VbTime readUpdateTime();
  // The time the scene's steps (sensors, navigation, collision) run at: the last update,
  // or, before the first one, the scene's start, never a time not yet given out.
  VbTime readStepTime();

  ZmManager* getMediaManager() const { return mediaManager_; }
  ZmTimeBase* getMasterTimeBase() const { return timeBase_; }
  // True for the first media node of the scene to ask: it writes the audio/video report.
  bool claimMediaReport() { return !mediaReported_.exchange(true); }

  // The lists as they stand, without references (diagnostics and tests).
  std::vector<ZpNode*> getActiveNodes();
  std::vector<ZpNode*> getWaitingNodes();
  VbTime getNextStartTime();
  // After an update at now: the time before which no waiting timer starts and every
  // running one only overwrites what it sent (ZpTimerNode::quietUntil); now when some
  // timer cannot tell. Transaction thread.
  VbTime quietUntil(VbTime const& now);

  // ZpSceneClock: what the scene's transaction manager stamps and sets. Any thread.
  VbTime readSceneClock() override;
  VbTime readEventTime() override;
  void advanceEventTime(VbTime const& stamp) override { setEventTime(stamp); }

  // A media-clock reading as a scene time: exact in microseconds, the rest rounded to
  // 64 units of 1e-8 s; readings beyond the scene time range clamp to its ends.
  static VbTime toSceneTime(ZmTime const& reading);
  // The scene time in media time, to the nearest microsecond.
  static ZmTime toMediaTime(VbTime const& time);

protected:
  // The queued update: update(event time).
  uint32_t run(void* arg) override;

private:
  void createMediaManager(ZmTimeSource* timeSource);
  static void timerCallback(uint32_t id, void* data);
  void timerFired(uint32_t id);
  // The following run with lock_ held.
  void activate(ZpNode* node, ZpTimerNode* timer);
  void clearActive();
  void insertWaiting(ZpNode* node, VbTime const& start);
  // Takes node out of the waiting nodes, giving back their reference; false when it
  // was not there.
  bool dropWaiting(ZpNode* node);
  void clearWaiting();
  void refreshNextStart();
  void startDueNodes(VbTime const& now);
  void tickActive(VbTime const& now);
  void rearm();

  std::atomic<bool> stopped_{false};
  std::atomic<bool> heldForSteps_{false};
  ZmManager* mediaManager_ = nullptr;
  ZmTimeBase* timeBase_ = nullptr;
  VbRefList active_;
  // The nodes of active_, so that a tick over thousands of timers asks in constant time
  // whether one is still active.
  std::unordered_set<ZpNode*> activeSet_;
  // The timer side of each node of active_, at the same position: found once, when it
  // joins, rather than cast on every tick.
  std::vector<ZpTimerNode*> activeTimers_;
  // Where each timer of active_ ticked, at the same position: the walk fetches the
  // footprints of the timers kFetchAhead places ahead of the one ticking.
  std::vector<ZpTickFootprint> footprints_;
  static constexpr size_t kFetchAhead = 4;
  static constexpr size_t kRetakeMask = 127;
  size_t updates_ = 0;
  // Position of the node being ticked in active_, -1 outside tickActive.
  int32_t tickCursor_ = -1;
  // Timers that left active_ during the walk, kept alive until it ends: the one being
  // ticked may be among them, and no tick then needs a reference of its own.
  VbRefList leaving_;
  // The waiting nodes by start time, each holding a reference, and where each stands:
  // a hundred thousand timers join, leave and start in time proportional to their number.
  std::multimap<VbTime, ZpNode*> waiting_;
  std::unordered_map<ZpNode*, std::multimap<VbTime, ZpNode*>::iterator> waitingAt_;
  std::atomic<uint32_t> timerId_{0};
  std::atomic<bool> timerSet_{false};
  std::atomic<bool> mediaReported_{false};
  // Set when made for a scene manager: what the clock needs of it.
  std::unique_ptr<ZpSceneManagerTimeHost> sceneManagerHost_;
  ZpSceneTimeHost* scene_;
  // Event time and last update are written on the transaction thread and read anywhere;
  // a leaf lock of their own keeps stamping free of the list lock, which is held while
  // nodes tick.
  std::mutex timesMutex_;
  VbTime eventTime_;
  VbTime lastUpdate_;
  // The clock when the scene started; steps before the first update run at it.
  VbTime startTime_;
  bool updated_ = false;
  VbTime nextStart_;
  // Recursive: a tick adds and removes timers on the same thread.
  ZptMutex* lock_;
};
