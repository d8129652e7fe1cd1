/*
 * Keeps the levels and settings of a Sound node and passes them to the port its source clip lends
 * it. Setters store their value under lock_ whether or not a port is held, so setAudioPort can
 * send stored values to a port that arrives later. The gain depends on the state and on the count
 * of active holders, and gainLocked works it out from both. setIntensity only stores; applyGain or
 * the next setLevels carries the new value to the port.
 */
#include "ZpSoundPort.h"

#include "ZmAudioOutputPort.h"
#include "ZmResult.h"
#include "ZpLog.h"

void ZpSoundPort::setAudioPort(ZmAudioOutputPort* port) {
  std::lock_guard<std::mutex> guard(lock_);
  // Null means the clip's player has gone, so the old port gets no last call and its pointer is
  // only forgotten.
  if (port == nullptr) {
    port_ = nullptr;
    state_ = WaitingForPort;
    return;
  }
  port_ = port;
  state_ = HoldingPort;
  // The centring pan doubles as a probe: its answer sets panMode_, which sendLevelsLocked reads
  // just below.
  panMode_ = port->setPan(0.0f) != ZM_PORT_PAN_UNAVAILABLE;
  // Until setLevels has run, attenuation_ still holds its initial 1, which would play at the full
  // intensity, so the new port is held at 0.
  if (computed_ && activeCount_ > 0)
    sendLevelsLocked();
  else
    port->setGain(0.0f);
  port->setPriority(priority_);
  port->setSpatialize(spatialize_ ? 1 : 0);
  if (locationPending_) port->setSoundLocation(location_.getValue());
}

void ZpSoundPort::setSourceFound(bool found) {
  std::lock_guard<std::mutex> guard(lock_);
  // Silenced before the pointer is dropped, because nothing here could reach the port afterwards.
  if (port_ != nullptr) port_->setGain(0.0f);
  port_ = nullptr;
  state_ = found ? WaitingForPort : NoSource;
}

ZpSoundPort::Activity ZpSoundPort::activate(bool entering) {
  std::lock_guard<std::mutex> guard(lock_);
  if (entering) {
    if (activeCount_++ != 0) return Activity::Unchanged;
    if (port_ != nullptr) port_->setGain(gainLocked());
    return Activity::Entered;
  }
  // An exit without an entry stops at the first test, so the count never goes below 0. Enter,
  // enter, leave, leave answers Entered, Unchanged, Unchanged, Left.
  if (activeCount_ <= 0 || --activeCount_ != 0) return Activity::Unchanged;
  if (port_ != nullptr) port_->setGain(0.0f);
  return Activity::Left;
}

bool ZpSoundPort::setIntensity(float intensity) {
  float clamped = intensity;
  if (clamped > 1.0f) clamped = 1.0f;
  if (clamped < 0.0f) clamped = 0.0f;
  std::lock_guard<std::mutex> guard(lock_);
  intensity_ = clamped;
  // 1.5 is stored as 1 and answers false; 0.4 is stored as given and answers true.
  return clamped == intensity;
}

void ZpSoundPort::setPriority(float priority) {
  std::lock_guard<std::mutex> guard(lock_);
  priority_ = priority;
  if (state_ == HoldingPort) port_->setPriority(priority);
}

void ZpSoundPort::setSpatialize(bool spatialize) {
  std::lock_guard<std::mutex> guard(lock_);
  spatialize_ = spatialize;
  if (state_ == HoldingPort) port_->setSpatialize(spatialize ? 1 : 0);
}

void ZpSoundPort::setLocation(ZptVec3f const& world) {
  std::lock_guard<std::mutex> guard(lock_);
  location_ = world;
  if (state_ == HoldingPort)
    port_->setSoundLocation(world.getValue());
  else if (state_ == WaitingForPort)
    locationPending_ = true;
}

void ZpSoundPort::setLevels(float attenuation, float pan) {
  std::lock_guard<std::mutex> guard(lock_);
  attenuation_ = attenuation;
  pan_ = pan;
  computed_ = true;
  if (state_ == HoldingPort && activeCount_ > 0) sendLevelsLocked();
}

void ZpSoundPort::applyGain() {
  std::lock_guard<std::mutex> guard(lock_);
  if (port_ != nullptr) port_->setGain(gainLocked());
}

float ZpSoundPort::gainLocked() const {
  return state_ == HoldingPort && activeCount_ > 0 ? attenuation_ * intensity_ : 0.0f;
}

void ZpSoundPort::sendLevelsLocked() {
  // A node that does not spatialize stays in the centre even on a panning port.
  if (panMode_) port_->setPan(spatialize_ ? pan_ : 0.0f);
  port_->setGain(gainLocked());
}

ZpSoundPort::State ZpSoundPort::getState() {
  std::lock_guard<std::mutex> guard(lock_);
  return state_;
}

bool ZpSoundPort::isPanning() {
  std::lock_guard<std::mutex> guard(lock_);
  return panMode_;
}

float ZpSoundPort::getIntensity() {
  std::lock_guard<std::mutex> guard(lock_);
  return intensity_;
}

float ZpSoundPort::currentGain() {
  std::lock_guard<std::mutex> guard(lock_);
  return gainLocked();
}

bool ZpSoundPort::isInActiveGraph() {
  std::lock_guard<std::mutex> guard(lock_);
  return activeCount_ > 0;
}
