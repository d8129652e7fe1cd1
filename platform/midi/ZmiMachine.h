#pragma once
// The MIDI device the layer pretends to have, configured by tests in the process: an absent
// device, failures forced on chosen calls, and what the "null" output recorded. Shared by
// every thread.
#include <string>
#include <vector>

#include "ZmiMidi.h"

// A failure forced on a call: the first `after` calls pass, the next `times` fail with
// `result`, later ones pass again.
struct ZmiForcedFailure {
    std::string call;  // the entry point's name: "midiStreamOpen", "midiStreamOut", ...
    int after = 0;
    int times = 1;
    MMRESULT result = MMSYSERR_ERROR;
};

// One thing the "null" output was given.
struct ZmiRecord {
    enum Kind { Message, Tempo };
    double time;
    Kind kind;
    uint32_t value;  // the message, or microseconds per quarter note
};

class ZmiMachine {
public:
    // ---- set by tests ----
    // Back to the default: a present device, no forced failures, nothing recorded.
    static void reset();
    static void setDeviceAbsent(bool absent);
    static void forceFailure(const ZmiForcedFailure& failure);

    // ---- read by tests ----
    static std::vector<ZmiRecord> recorded();
    static void clearRecorded();
    static int openStreams();

    // ---- used by the layer ----
    static bool deviceAbsent();
    // MMSYSERR_NOERROR, or the result a forced failure gives this call.
    static MMRESULT forcedResult(const char* call);
    static void record(const ZmiRecord& record);
    static void streamOpened();
    static void streamClosed();
};
