/*
 * Plays the sound of an AudioClip node. startFetch begins the download, fetchBegin builds a player
 * for a file, and fetchComplete waits until handleEvent brings that player's outcome, then hands
 * it times, pitch and loop. Later field events are only marked in eventInChanged and applied
 * together in run(unsigned char); player events travel back to isActive and duration_changed
 * through status_ and run(void*). mutex_ guards the node's state and outcomeLock_ the render
 * outcome; outcomeLock_ may be taken under mutex_, but not the other way round.
 */
#include "ZpAudioClip.h"

#include <chrono>
#include <cmath>

#include "SField.h"
#include "ZmActiveEvent.h"
#include "ZmCatastrophicErrorEvent.h"
#include "ZmDurationChangedEvent.h"
#include "ZmInitializedEvent.h"
#include "ZmManager.h"
#include "ZmPlayer.h"
#include "ZmTimeBase.h"
#include "ZmVrmlSupport.h"
#include "ZpFetchDataSource.h"
#include "ZpFetchRequest.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "ZpTransactionManager.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpAudioClip", &createZpAudioClip};

constexpr uint32_t kStatusOk = 0x20000000u;
// How long a download's completion waits for the player's outcome between looks.
constexpr auto kOutcomePoll = std::chrono::milliseconds(250);

ZmManager* mediaManagerOf(ZpSceneManager* sceneManager) {
  ZpTimeManager* const time = sceneManager != nullptr ? sceneManager->getTimeManager() : nullptr;
  return time != nullptr ? time->getMediaManager() : nullptr;
}

}  // namespace

ZpNode* createZpAudioClip(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpAudioClip::create(data, proto, sceneManager);
}

// Bases are built before members, so getMediaManager() can already be asked when support_ is made.
ZpAudioClip::ZpAudioClip(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder),
      ZpMediaClient(mediaManagerOf(sceneManager)),
      sceneManager_(sceneManager),
      support_(new ZmVrmlSupport(getMediaManager())),
      description_(""),
      baseURLIndex_(sceneManager != nullptr ? sceneManager->getBaseURLIndex() : 0) {}

ZpAudioClip::~ZpAudioClip() {
  // The player reads the source: it goes first.
  forgetPlayer();
  delete source_;
  source_ = nullptr;
  // forgetPlayer works through support_, so support_ may go only after that call.
  delete support_;
  support_ = nullptr;
  abortAll();
}

VbTime ZpAudioClip::eventTime() {
  ZpTimeManager* const time = sceneManager_ != nullptr ? sceneManager_->getTimeManager() : nullptr;
  return time != nullptr ? time->readEventTime() : VbTime();
}

void ZpAudioClip::readDescription() {
  VbString const& text = get<"description">().getValue(getNodeData(), static_cast<short>(getID<"description">()));
  description_ = text;
}

// Answers by value from under the mutex, because the transaction thread may rewrite description_
// meanwhile.
VbString ZpAudioClip::getDescription() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return description_;
}

ZmPlayer* ZpAudioClip::getPlayer() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return player_;
}

bool ZpAudioClip::isInitialized() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return initialised_;
}

bool ZpAudioClip::isActive() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return active_;
}

// The fields are read into the node's copies before startFetch, since fetchComplete uses times_,
// pitch_ and loop_ on the delivering thread. A missing audio system is told about but does not
// hold back the fetch.
void ZpAudioClip::initialize(ZpSceneManager* sceneManager) {
  ZpNode::initialize(sceneManager);
  if (sceneManager != nullptr) sceneManager_ = sceneManager;
  ZpNodeData* const data = getNodeData();
  times_.initialize(timeFields());
  readDescription();
  loop_ = get<"loop">().getValue(data, static_cast<short>(getID<"loop">()));
  readPitch();

  ZmManager* const media = getMediaManager();
  ZmResult const answer = media != nullptr ? media->initSubSystem(ZmManager::kAudio) : ZM_FAIL;
  if (answer != ZM_OK) {
    tellNoSound(answer);
  } else {
    ZpTimeManager* const time = sceneManager_ != nullptr ? sceneManager_->getTimeManager() : nullptr;
    if (time != nullptr && time->claimMediaReport()) logMediaSupport();
  }
  startFetch();
}

void ZpAudioClip::startFetch() {
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // From here until fetchComplete succeeds, validateTimes judges new times as sent to a clip
    // that is not ready.
    initialised_ = false;
  }
  int32_t count = 0;
  VbString const* urls = get<"url">().getValues(getNodeData(), static_cast<short>(getID<"url">()), 0, &count);
  if (sceneManager_ == nullptr) return;
  // source_ is overwritten, so an earlier source must be deleted before this call, as run(unsigned
  // char) does.
  source_ = new ZpFetchDataSource(urls, static_cast<unsigned long>(count), sceneManager_, this, baseURLIndex_);
  source_->setOwner(ownerOf(this));
  // An empty url list gets a source but no download.
  if (count > 0) source_->startFetch();
}

// player_ is taken out under the mutex, but the player is dealt with after releasing it, because
// handleEvent takes the same mutex on the event thread. The listener is removed before the player
// is destroyed. Calling this with no player is allowed.
void ZpAudioClip::forgetPlayer() {
  ZmPlayer* player = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    player = player_;
    player_ = nullptr;
  }
  if (player != nullptr) player->removeEventListener(this);
  support_->destroyPlayer();
}

// Drops the player of an earlier file, builds one that reads source_ and starts listening to it.
// Answers 1 when there is a player to feed, otherwise 0 after telling why.
uint32_t ZpAudioClip::fetchBegin(ZpFetchRequest* request) {
  if (getPlayer() != nullptr) forgetPlayer();
  if (request != nullptr) setFileNameFromUrl(request->getURL());
  ZmPlayer* player = nullptr;
  long const answer = createPlayer(source_, &player);
  {
    // Cleared before the listener is set below; clearing afterwards could wipe out an outcome the
    // player had already sent.
    std::lock_guard<std::mutex> outcome(outcomeLock_);
    outcomeReceived_ = false;
    failed_ = false;
  }
  if (answer == ZM_OK && player != nullptr) {
    {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      playerValid_ = true;
      player_ = player;
    }
    support_->setPlayer(player);
    player->setEventListener(this);
    return 1;
  }
  // ZM_OK without a player is told as ZM_CANNOT_RENDER, since the plain answer would read as
  // success.
  tellCannotPlay(this, answer == ZM_OK ? static_cast<unsigned long>(ZM_CANNOT_RENDER) : static_cast<unsigned long>(answer), false);
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  playerValid_ = false;
  return 0;
}

// Blocks the delivering thread until the player has told whether it could build the file, then
// gives it the fields and control. Answers 1 only for a file that was built as sound.
uint32_t ZpAudioClip::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  bool valid;
  ZmPlayer* player;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    valid = playerValid_;
    player = player_;
  }
  if (!valid || player == nullptr) {
    forgetPlayer();
    return 0;
  }
  if (failed != 0) {
    std::lock_guard<std::mutex> outcome(outcomeLock_);
    failed_ = false;
    return 0;
  }
  setDataFetched();
  ZmManager* const media = getMediaManager();
  bool ready;
  {
    std::unique_lock<std::mutex> outcome(outcomeLock_);
    // Ends on an outcome, a failed request, a player the manager no longer knows or a cleared
    // playerValid_. Not all of these notify outcomeArrived_, so the wait is cut into 250 ms looks.
    // Leaving without an initialized event makes ready false.
    while (request == nullptr || request->getState() != ZpFetchRequest::kFailed) {
      if (media == nullptr || media->verifyPlayer(player) != ZM_OK) break;
      // The flag alone, not the node mutex: the transaction thread takes this lock under it.
      if (failed_ || outcomeReceived_ || !playerValid_.load()) break;
      outcomeArrived_.wait_for(outcome, kOutcomePoll);
    }
    ready = outcomeReceived_ && !failed_;
  }
  if (!ready) {
    forgetPlayer();
    std::lock_guard<std::mutex> outcome(outcomeLock_);
    failed_ = false;
    return 0;
  }
  {
    // outcomeLock_ has been released by now, which the order of the two locks requires.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    initialised_ = true;
  }
  support_->finishInitializingPlayer();
  ZmTimeBase* const base = media->getMasterTimeBase();
  support_->beginChangingFields(base != nullptr ? base->getRefTime() : ZmTime());
  bool playable;
  {
    // Held over the whole hand-over, so that run(unsigned char) cannot change times, pitch or loop
    // halfway through.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    support_->setStartTime(ZpTimeManager::toMediaTime(times_.getStart()));
    support_->setStopTime(ZpTimeManager::toMediaTime(times_.getStop()));
    playable = std::isfinite(pitch_) && pitch_ > 0.0f;
    if (playable) support_->setRate(pitch_);
    support_->setLoop(loop_ ? 1 : 0);
  }
  support_->doneChangingFields();
  // A pitch that cannot play leaves the player alone; the times wait for a pitch that can.
  if (playable) support_->setPlayerControl(1);
  return 1;
}

// Stores even a pitch that cannot play, because run(unsigned char) later looks at pitch_ to learn
// whether the one before could. NaN and infinity fail isfinite; 0 and negative values fail the
// comparison.
bool ZpAudioClip::readPitch() {
  pitch_ = get<"pitch">().getValue(getNodeData(), static_cast<short>(getID<"pitch">()));
  if (std::isfinite(pitch_) && pitch_ > 0.0f) return true;
  ZpNodeAtWork const atWork(this);
  ZpLog::postWarn(0x800006a5u, "AudioClip pitch %g is not a positive number; the clip does not play",
                  static_cast<double>(pitch_));
  return false;
}

uint32_t ZpAudioClip::fetchMultiFailed() {
  // Each file of the list that could not be fetched or played was told about with its URL.
  ZpLog::postTrace("AudioClip: none of the files of its url field plays\n");
  return 1;
}

// Needs the node mutex, which guards active_. It runs on the event thread, so it sets no field; it
// records the change and gives status_ the means to schedule run(void*), which does.
void ZpAudioClip::reportActive(bool active) {
  active_ = active;
  status_.reportActive(active, [this] {
    if (sceneManager_ != nullptr) ZpTransactionClient::schedule(sceneManager_->getTransactionManager(), nullptr, 0);
  });
}

// Active, stop and end events report only when they differ from active_, so a repeated event sends
// nothing.
void ZpAudioClip::handleEvent(ZmEvent* event) {
  if (event == nullptr) return;
  switch (event->getEventType()) {
    case ZM_END_OF_MEDIA_EVENT: {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      // A looping player goes on after the end of its media, so the clip then stays active.
      if (active_ && (player_ == nullptr || player_->getLoop() == 0)) reportActive(false);
      break;
    }
    case ZM_DURATION_CHANGED_EVENT: {
      auto* const changed = static_cast<ZmDurationChangedEvent*>(event);
      // Joins whole seconds and microseconds: 2 and 500000 give 2.5.
      VbTime const duration(double(changed->newDuration.sec()) + double(changed->newDuration.usec()) * 1e-6);
      status_.reportDuration(duration, [this] {
        if (sceneManager_ != nullptr) ZpTransactionClient::schedule(sceneManager_->getTransactionManager(), nullptr, 0);
      });
      break;
    }
    case ZM_ACTIVE_EVENT: {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      if (!active_) reportActive(true);
      break;
    }
    case ZM_STOP_AT_TIME_EVENT: {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      if (active_) reportActive(false);
      break;
    }
    case ZM_INITIALIZED_EVENT: {
      // Control stays off until fetchComplete has handed over times, pitch and loop and turns it
      // on.
      support_->setPlayerControl(0);
      ZmResult const result = static_cast<ZmInitializedEvent*>(event)->result;
      // A file with pictures alone, say: nothing of it is a sound.
      if (result != ZM_BUILT_AUDIO && result != ZM_BUILT_BOTH) tellCannotPlay(this, static_cast<unsigned long>(result), false);
      // Both flags are set under the lock fetchComplete waits with, so it cannot see an outcome
      // without its failure.
      std::lock_guard<std::mutex> outcome(outcomeLock_);
      if (result != ZM_BUILT_AUDIO && result != ZM_BUILT_BOTH) failed_ = true;
      outcomeReceived_ = true;
      outcomeArrived_.notify_all();
      break;
    }
    case ZM_CATASTROPHIC_ERROR_EVENT: {
      auto const* const failure = static_cast<ZmCatastrophicErrorEvent*>(event);
      tellCannotPlay(this, static_cast<unsigned long>(failure->result), failure->told);
      {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        // From now on eventInChanged drops every event but a new url, which may bring a file that
        // plays.
        playerValid_ = false;
      }
      std::lock_guard<std::mutex> outcome(outcomeLock_);
      failed_ = true;
      outcomeArrived_.notify_all();
      break;
    }
    default:
      break;
  }
}

// Takes the recorded changes and sends an eventOut only if its bit is set.
uint32_t ZpAudioClip::run(void*) {
  ZpMediaStatus::Changes const changes = status_.take();
  ZpNodeData* const data = getNodeData();
  if (changes.changed & ZpMediaStatus::kActiveChanged)
    get<"isActive">().setValue(data, static_cast<short>(getID<"isActive">()), changes.active);
  if (changes.changed & ZpMediaStatus::kDurationChanged)
    get<"duration_changed">().setValue(data, static_cast<short>(getID<"duration_changed">()), changes.duration);
  return 1;
}

ZpMediaTimeFields::Fields ZpAudioClip::timeFields() {
  return {getNodeData(), get<"startTime">(), static_cast<short>(getID<"startTime">()), get<"stopTime">(),
          static_cast<short>(getID<"stopTime">())};
}

void ZpAudioClip::eventInAboutToChange(short index) { times_.aboutToChange(timeFields(), index); }

// Changes nothing in the player; it marks the field and leaves the work to run(unsigned char), so
// several events of one cascade are applied together. startTime and stopTime are tracked by times_
// and answer 0, other fields 1.
uint32_t ZpAudioClip::eventInChanged(short index) {
  uint32_t answer = 1;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!playerValid_ && index != getID<"url">()) return 1;
    if (times_.changed(timeFields(), index)) {
      answer = 0;
    } else if (index == getID<"pitch">()) {
      changes_ |= PitchChange;
    } else if (index == getID<"loop">()) {
      changes_ |= LoopChange;
    } else if (index == getID<"url">()) {
      changes_ |= UrlChange;
    } else if (index == getID<"description">()) {
      changes_ |= DescriptionChange;
    } else {
      return 1;
    }
  }
  // One pending callback serves all the changes marked until it runs.
  if (!isScheduled() && sceneManager_ != nullptr) ZpPostCascadeCallback::schedule(sceneManager_->getTransactionManager(), kApplyPriority);
  return answer;
}

ZpMediaTimeFields::Result ZpAudioClip::validateTimes(VbTime const& now) {
  static constexpr ZpMediaTimeFields::Messages messages{
      0x4000069fu, "startTime sent to an active AudioClip.  This event will be ignored.",
      0x400006a0u, 0x400006a0u,
      "stopTime which is <= startTime sent to an active AudioClip.  This event will be ignored.",
      0x400006a1u,
      "startTime sent to an AudioClip which hasn't been initialized yet.  Maybe you need to wait until it "
      "finishes downloading?"};
  return times_.decide(timeFields(), active_, initialised_, now, this, messages);
}

// Applies the marked changes. A new url replaces source and player and merely stores the other
// values, which fetchComplete gives to the new player. Otherwise they go to the present player as
// one batch between beginChangingFields and doneChangingFields.
uint32_t ZpAudioClip::run(unsigned char) {
  std::unique_lock<std::recursive_mutex> guard(mutex_);
  ZpNodeData* const data = getNodeData();
  VbTime const now = eventTime();
  if (changes_ & DescriptionChange) readDescription();
  if (changes_ & UrlChange) {
    // Both are taken out of the members under the mutex and let go without it, because player
    // events and download callbacks take it on other threads.
    ZpFetchDataSource* const old = source_;
    source_ = nullptr;
    ZmPlayer* const player = player_;
    player_ = nullptr;
    guard.unlock();
    if (player != nullptr) player->removeEventListener(this);
    support_->destroyPlayer();
    delete old;
    guard.lock();
    // Comes before active_ is cleared, so new times are judged by the state of the clip being
    // replaced.
    validateTimes(now);
    if (changes_ & PitchChange) readPitch();
    if (changes_ & LoopChange) loop_ = get<"loop">().getValue(data, static_cast<short>(getID<"loop">()));
    playerValid_ = true;
    active_ = false;
    changes_ = 0;
    {
      std::lock_guard<std::mutex> outcome(outcomeLock_);
      failed_ = false;
    }
    // Released before the download starts, so its callbacks can take the mutex.
    guard.unlock();
    startFetch();
    return kStatusOk;
  }
  ZmTime const batch = ZpTimeManager::toMediaTime(now);
  support_->beginChangingFields(batch);
  ZpMediaTimeFields::Result const times = validateTimes(now);
  if (times.restart && player_ != nullptr && initialised_) player_->stop();
  if (times.startAccepted) support_->setStartTime(ZpTimeManager::toMediaTime(times_.getStart()));
  if (times.stopAccepted) support_->setStopTime(ZpTimeManager::toMediaTime(times_.getStop()));
  bool regained = false;
  if (changes_ & PitchChange) {
    // Tells whether the old pitch could play. From 0 to 1.5 sets regained and control returns
    // below; from 1.5 to 0 stops the clip and takes control away; from 0 to -1 only warns again.
    bool const was = std::isfinite(pitch_) && pitch_ > 0.0f;
    if (readPitch()) {
      support_->setRate(pitch_);
      regained = !was;
    } else if (was) {
      // The clip stops, and its times wait for a pitch that can play.
      support_->stop();
      support_->setPlayerControl(0);
    }
  }
  if (changes_ & LoopChange) {
    loop_ = get<"loop">().getValue(data, static_cast<short>(getID<"loop">()));
    support_->setLoop(loop_ ? 1 : 0);
  }
  support_->doneChangingFields();
  // Control returns only after the batch is closed, so the new rate is in place. Before
  // initialization it is left to fetchComplete.
  if (regained && initialised_) support_->setPlayerControl(1);
  changes_ = 0;
  return kStatusOk;
}

// Counts the active graphs that hold the clip: the first to enter resumes a suspended player and
// the last to leave suspends it. With two entered, one leaving gives 1 and the sound goes on.
// Leaving at 0 is ignored, so the count cannot go negative.
void ZpAudioClip::activateTraverse(uint32_t entering) {
  ZmPlayer* const player = getPlayer();
  if (entering != 0) {
    if (activeGraphs_++ == 0 && player != nullptr && player->isSuspended()) player->resume();
  } else if (activeGraphs_ > 0) {
    if (--activeGraphs_ == 0 && player != nullptr) player->suspend();
  }
}
