#include "ScriptedPlayer.h"

#include "ZmInitializedEvent.h"

ScriptedPlayer::ScriptedPlayer(ZmManager* manager, ZmResult outcome, ZmTime duration)
    : RecordingPlayer(manager, duration), outcome_(outcome) {}

ZmResult ScriptedPlayer::setEventListener(ZmEventListener* listener) {
  ZmResult const result = RecordingPlayer::setEventListener(listener);
  if (outcome_ != 0) post(new ZmInitializedEvent(this, outcome_));
  return result;
}

void ScriptedPlayer::setLoop(char loop) {
  loop_.store(loop);
  RecordingPlayer::setLoop(loop);
}

void ScriptedPlayer::suspend() { suspended_.store(1); }

void ScriptedPlayer::resume() { suspended_.store(0); }
