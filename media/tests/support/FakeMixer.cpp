/*
 * Stores settings and answers calls without opening a device. Closing and deleting the mixer are
 * also written to an optional journal, where a test can check their order against other teardown
 * steps.
 */
#include "FakeMixer.h"

FakeMixer::~FakeMixer() {
    // Written during destruction, so a journal that was passed in must outlive the mixer.
    note("delete mixer");
}

void FakeMixer::note(const char* what) {
    if (journal_) {
        journal_->push_back(what);
    }
}

ZmResult FakeMixer::initMixer(void* hwnd) {
    // The window is kept even when initAnswer is a failure code.
    window = hwnd;
    return initAnswer;
}

ZmResult FakeMixer::closeMixer() {
    note("close mixer");
    return ZM_OK;
}

ZmResult FakeMixer::initDirectSound() {
    ++deviceOpens;
    return ZM_OK;
}

ZmResult FakeMixer::closeDirectSound(char) {
    return ZM_OK;
}

ZmResult FakeMixer::setAudibleMode(ZmAudibleMode_s value) {
    mode = value;
    return ZM_OK;
}

ZmResult FakeMixer::setSpatializeSounds(char value) {
    spatialize = value;
    return ZM_OK;
}

ZmResult FakeMixer::setSpeakerConfig(ZmSpeakerConfiguration config) {
    speakers = config;
    return ZM_OK;
}

// Copies the whole stored report, including the MIDI flag last given to setMidiCapable.
ZmResult FakeMixer::getDiagnostics(ZmDiagnostics& copy) {
    copy = report;
    return ZM_OK;
}

ZmResult FakeMixer::setListenerLocation(const float*, const float*, const float*) {
    ++listenerUpdates;
    return ZM_OK;
}
