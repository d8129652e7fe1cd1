/*
 * Plays the part of a media player whose render outcome is fixed in advance. Registering a
 * listener starts one thread that waits for the source's data and then posts the outcome; the
 * destructor stops and joins it.
 */
#include "ScriptedPlayer.h"

#include <chrono>

#include "ZmPullDataSource.h"
#include "ZmInitializedEvent.h"

ScriptedPlayer::ScriptedPlayer(ZmManager* manager, ZmDataSource* source, ZmResult outcome, ZmTime duration)
    : RecordingPlayer(manager, duration), source_(source), outcome_(outcome) {}

ScriptedPlayer::~ScriptedPlayer() {
  // The flag goes up before the join, so a wait for data ends at once instead of running to its
  // limit.
  leaving_.store(true);
  if (announcer_.joinable()) announcer_.join();
}

ZmResult ScriptedPlayer::setEventListener(ZmEventListener* listener) {
  ZmResult const result = RecordingPlayer::setEventListener(listener);
  // The thread stays joinable after it has finished, so a later registration announces nothing
  // again.
  if (outcome_ == 0 || announcer_.joinable()) return result;
  announcer_ = std::thread([this] {
    // Only bounds a hang: the download ends while the node waits for this.
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto* const pull = dynamic_cast<ZmPullDataSource*>(source_);
    // A source that is no ZmPullDataSource is not waited for.
    while (pull != nullptr && pull->dataAvailable() == 0 && !leaving_.load() &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::yield();
    if (!leaving_.load()) post(new ZmInitializedEvent(this, outcome_));
  });
  return result;
}

void ScriptedPlayer::setLoop(char loop) {
  loop_.store(loop);
  RecordingPlayer::setLoop(loop);
}

void ScriptedPlayer::suspend() { suspended_.store(1); }

void ScriptedPlayer::resume() { suspended_.store(0); }
