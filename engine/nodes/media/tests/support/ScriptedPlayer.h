#pragma once
// A player the media nodes' tests script: it announces its render outcome once a listener
// has registered and its source has the data (as a real player does once it has opened
// it), and the test posts its other events; calls are recorded as RecordingPlayer records
// them, suspension and resumption too.
#include <atomic>
#include <thread>

#include "support/RecordingPlayer.h"

class ZmDataSource;
class ZmEvent;

class ScriptedPlayer : public RecordingPlayer {
public:
  // outcome 0 announces nothing.
  ScriptedPlayer(ZmManager* manager, ZmDataSource* source, ZmResult outcome, ZmTime duration);
  ~ScriptedPlayer() override;

  ZmResult setEventListener(ZmEventListener* listener) override;
  using RecordingPlayer::setEventListener;
  void setLoop(char loop) override;
  char getLoop() override { return loop_.load(); }
  void suspend() override;
  void resume() override;
  char isSuspended() override { return suspended_.load(); }
  void prefetch() override {}

  // Hands event to the listeners on the player's event thread.
  void post(ZmEvent* event) { postEvent(event); }

private:
  ZmDataSource* source_;
  ZmResult outcome_;
  std::atomic<bool> leaving_{false};
  // Waits for the source's data, then announces the outcome.
  std::thread announcer_;
  std::atomic<char> loop_{0};
  std::atomic<char> suspended_{0};
};
