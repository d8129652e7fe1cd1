/*
 * Turns each voice operation into a call on the mixer, passing number_ to say which port is meant.
 * Settings and queue levels are read back from the mixer; what is kept here is the port number and
 * hasChannel_. Without a mixer, operations return ZM_PORT_INVALID and getters return fixed
 * fallback values.
 */
#include "ZmWin32AudioOutputPort.h"

#include "ZmWin32Mixer.h"

ZmResult ZmWin32AudioOutputPort::openPort(ZmWin32AudioPortConfig* config) {
    if (!mixer_) return ZM_PORT_INVALID;
    // The mixer gets the address of number_ to fill in; later calls pass that number, which starts
    // as -1.
    return mixer_->openPort(config, &number_);
}

ZmResult ZmWin32AudioOutputPort::duplicatePort(ZmWin32AudioOutputPort* copy) {
    if (!mixer_ || !copy) return ZM_PORT_INVALID;
    // A local number keeps copy unchanged on failure. Only the number is handed over, so copy must
    // already have been built with the same mixer.
    int16_t number = -1;
    ZmResult result = mixer_->duplicatePort(number_, &number);
    if (result == ZM_OK) copy->number_ = number;
    return result;
}

ZmResult ZmWin32AudioOutputPort::setSoundLocation(const float* xyz) {
    return mixer_ ? mixer_->setSoundLocation(number_, xyz) : ZM_PORT_INVALID;
}

const float* ZmWin32AudioOutputPort::getLocation() const { return mixer_ ? mixer_->getLocation(number_) : nullptr; }

ZmResult ZmWin32AudioOutputPort::setGain(float gain) {
    return mixer_ ? mixer_->setGain(number_, gain) : ZM_PORT_INVALID;
}

ZmResult ZmWin32AudioOutputPort::setPan(float pan) { return mixer_ ? mixer_->setPan(number_, pan) : ZM_PORT_INVALID; }

// Here -69 means there is no mixer to ask, not a pan that was set.
float ZmWin32AudioOutputPort::getPan() const { return mixer_ ? mixer_->getPan(number_) : -69.0f; }

float ZmWin32AudioOutputPort::getGain() const { return mixer_ ? mixer_->getGain(number_) : -1.0f; }

ZmResult ZmWin32AudioOutputPort::setPriority(float priority) {
    return mixer_ ? mixer_->setPriority(number_, priority) : ZM_PORT_INVALID;
}

float ZmWin32AudioOutputPort::getPriority() const { return mixer_ ? mixer_->getPriority(number_) : 995.0f; }

ZmResult ZmWin32AudioOutputPort::setSpatialize(char spatialize) {
    return mixer_ ? mixer_->setSpatialize(number_, spatialize) : ZM_PORT_INVALID;
}

char ZmWin32AudioOutputPort::getSpatialize() const { return mixer_ ? mixer_->getSpatialize(number_) : 0; }

ZmResult ZmWin32AudioOutputPort::grantChannel() {
    if (!mixer_) return ZM_PORT_INVALID;
    ZmResult result = mixer_->acquireChannel(number_);
    // A refused grant leaves the flag as it was; the renderer's heard() reads it to decide whether
    // sound goes to the mixer.
    if (result == ZM_OK) hasChannel_ = 1;
    return result;
}

ZmResult ZmWin32AudioOutputPort::revokeChannel() {
    if (!mixer_) return ZM_PORT_INVALID;
    ZmResult result = mixer_->releaseChannel(number_, 0);
    if (result == ZM_OK) hasChannel_ = 0;
    return result;
}

ZmResult ZmWin32AudioOutputPort::setTempo(float tempo) {
    return mixer_ ? mixer_->setTempo(number_, tempo) : ZM_PORT_INVALID;
}

float ZmWin32AudioOutputPort::getTempo() const { return mixer_ ? mixer_->getTempo(number_) : -1.0f; }

ZmResult ZmWin32AudioOutputPort::writeFrames(char* data, int32_t byteOffset, int32_t frames) {
    return mixer_ ? mixer_->writeFrames(number_, data, byteOffset, frames) : ZM_PORT_INVALID;
}

ZmResult ZmWin32AudioOutputPort::writeResidentFrames(char* data, int32_t byteOffset, int32_t frames) {
    // The result passes through unchanged, as the renderer takes ZM_PORT_BUFFER_FULL to mean the
    // clip is complete.
    return mixer_ ? mixer_->writeResidentFrames(number_, data, byteOffset, frames) : ZM_PORT_INVALID;
}

ZmResult ZmWin32AudioOutputPort::fillSilence(int32_t frames) {
    return mixer_ ? mixer_->fillSilence(number_, frames) : ZM_PORT_INVALID;
}

ZmResult ZmWin32AudioOutputPort::fillSilence(const ZmTime& duration) {
    return mixer_ ? mixer_->fillSilence(number_, duration) : ZM_PORT_INVALID;
}

// The renderer calls this again while started to change looping.
ZmResult ZmWin32AudioOutputPort::playPort(char loop) {
    return mixer_ ? mixer_->playPort(number_, loop) : ZM_PORT_INVALID;
}

ZmResult ZmWin32AudioOutputPort::stopPort() { return mixer_ ? mixer_->stopPort(number_, 1) : ZM_PORT_INVALID; }

ZmResult ZmWin32AudioOutputPort::discardFrames() {
    return mixer_ ? mixer_->discardFrames(number_) : ZM_PORT_INVALID;
}

int32_t ZmWin32AudioOutputPort::getFillable() const { return mixer_ ? mixer_->getFillable(number_) : -1; }

// A missing mixer gives -1, which an empty queue's 0 does not; the renderer clamps it to 0.
int32_t ZmWin32AudioOutputPort::getQueued() const { return mixer_ ? mixer_->getQueued(number_) : -1; }

int32_t ZmWin32AudioOutputPort::getFilled() const { return mixer_ ? mixer_->getFilled(number_) : -1; }
