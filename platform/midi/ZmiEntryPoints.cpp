// The exported calls: handles are checked against the open streams, so a stale or foreign
// handle answers MMSYSERR_INVALHANDLE instead of touching freed memory.
#include <map>
#include <memory>
#include <mutex>

#include "ZmiClock.h"
#include "ZmiMachine.h"
#include "ZmiMidi.h"
#include "ZmiFluidSynthSink.h"
#include "ZmiOutputChoice.h"
#include "ZmiPcmOutput.h"
#include "ZmiStream.h"

namespace {

// Guards the table alone and is let go before a stream is called, so a stream's callback can enter
// these functions again without blocking on it.
std::mutex streamsMutex;
// Never destroyed, so a call arriving while the process tears down its statics still finds the
// table.
std::map<void*, std::shared_ptr<ZmiStream>>& streams() {
    static auto* table = new std::map<void*, std::shared_ptr<ZmiStream>>();
    return *table;
}

// The handle is only a key here and is not dereferenced. The returned reference keeps the stream
// alive while the caller works, even if another thread closes it and erases its entry meanwhile.
std::shared_ptr<ZmiStream> find(void* handle) {
    std::lock_guard<std::mutex> guard(streamsMutex);
    auto it = streams().find(handle);
    return it == streams().end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

// Arguments are checked before forced failures, so a badly formed call does not use up one of a
// test's counted failures. Once stream is known to be non-null, *stream is null on every failing
// return.
MMRESULT midiStreamOpen(LPHMIDISTRM stream, LPUINT deviceId, DWORD cMidi, DWORD_PTR callback,
                        DWORD_PTR instance, DWORD fdwOpen) {
    if (!stream) {
        return MMSYSERR_INVALPARAM;
    }
    *stream = nullptr;
    if (!deviceId || cMidi != 1) {
        return MMSYSERR_INVALPARAM;
    }
    if (*deviceId != MIDI_MAPPER && *deviceId != 0) {
        return MMSYSERR_BADDEVICEID;
    }
    // Only the callback-type bits count: 0x00030008 is taken as CALLBACK_FUNCTION, while
    // 0x00010000 answers MMSYSERR_INVALFLAG.
    DWORD kind = fdwOpen & 0x00070000;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) {
        return MMSYSERR_INVALFLAG;
    }
    if (kind == CALLBACK_FUNCTION && !callback) {
        return MMSYSERR_INVALPARAM;
    }
    if (MMRESULT forced = ZmiMachine::forcedResult("midiStreamOpen")) {
        return forced;
    }
    if (ZmiMachine::deviceAbsent()) {
        return MMSYSERR_NODRIVER;
    }
    std::unique_ptr<ZmiSink> sink = ZmiOutputChoice::current().open();
    if (!sink) {
        return MMSYSERR_NODRIVER;
    }
    auto* function = kind == CALLBACK_FUNCTION ? reinterpret_cast<ZmiMidiCallback>(callback) : nullptr;
    auto made = std::make_shared<ZmiStream>(std::move(sink), function, instance);
    auto handle = reinterpret_cast<HMIDISTRM>(made.get());
    {
        // Entered before start() gets the handle, so anything start() sets going can already be
        // looked up by it.
        std::lock_guard<std::mutex> guard(streamsMutex);
        streams()[made.get()] = made;
    }
    made->start(handle);
    ZmiMachine::streamOpened();
    *stream = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT midiStreamClose(HMIDISTRM stream) {
    std::shared_ptr<ZmiStream> found = find(stream);
    if (!found) {
        return MMSYSERR_INVALHANDLE;
    }
    if (MMRESULT forced = ZmiMachine::forcedResult("midiStreamClose")) {
        return forced;
    }
    // A refused close, such as MIDIERR_STILLPLAYING, leaves the entry in place and the handle
    // usable. After a successful one, found still holds the object past the erase, until this
    // function returns.
    MMRESULT result = found->close();
    if (result == MMSYSERR_NOERROR) {
        std::lock_guard<std::mutex> guard(streamsMutex);
        streams().erase(stream);
        ZmiMachine::streamClosed();
    }
    return result;
}

// Ends in a return, so it must be the last statement of its function. The call expression names
// found, which the macro declares, and is evaluated only after both checks pass. A bad handle does
// not count towards a forced failure.
#define ZMI_STREAM_CALL(name, handle, ...)                     \
    std::shared_ptr<ZmiStream> found = find(handle);           \
    if (!found) {                                              \
        return MMSYSERR_INVALHANDLE;                           \
    }                                                          \
    if (MMRESULT forced = ZmiMachine::forcedResult(name)) {    \
        return forced;                                         \
    }                                                          \
    return __VA_ARGS__

MMRESULT midiStreamProperty(HMIDISTRM stream, BYTE* data, DWORD property) {
    ZMI_STREAM_CALL("midiStreamProperty", stream, found->property(data, property));
}

MMRESULT midiStreamOut(HMIDISTRM stream, LPMIDIHDR header, UINT headerSize) {
    ZMI_STREAM_CALL("midiStreamOut", stream, found->out(header, headerSize));
}

MMRESULT midiStreamRestart(HMIDISTRM stream) {
    ZMI_STREAM_CALL("midiStreamRestart", stream, found->restart());
}

MMRESULT midiStreamPause(HMIDISTRM stream) {
    ZMI_STREAM_CALL("midiStreamPause", stream, found->pause());
}

MMRESULT midiStreamStop(HMIDISTRM stream) {
    ZMI_STREAM_CALL("midiStreamStop", stream, found->stop());
}

MMRESULT midiOutReset(HMIDIOUT out) {
    ZMI_STREAM_CALL("midiOutReset", out, found->reset());
}

MMRESULT midiOutShortMsg(HMIDIOUT out, DWORD message) {
    ZMI_STREAM_CALL("midiOutShortMsg", out, found->shortMessage(message));
}

MMRESULT midiOutPrepareHeader(HMIDIOUT out, LPMIDIHDR header, UINT headerSize) {
    if (!find(out)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!header || headerSize < sizeof(MIDIHDR) || !header->lpData) {
        return MMSYSERR_INVALPARAM;
    }
    if (MMRESULT forced = ZmiMachine::forcedResult("midiOutPrepareHeader")) {
        return forced;
    }
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT out, LPMIDIHDR header, UINT headerSize) {
    if (!find(out)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!header || headerSize < sizeof(MIDIHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    // A queued header is still in use by the stream, so its flags stay untouched until it comes
    // back.
    if (header->dwFlags & MHDR_INQUEUE) {
        return MIDIERR_STILLPLAYING;
    }
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

UINT midiOutGetNumDevs() {
    if (ZmiMachine::deviceAbsent()) {
        return 0;
    }
    // A silent output still counts as a device, so a choice of null answers 1.
    ZmiOutputChoice choice = ZmiOutputChoice::current();
    if (choice.kind() == ZmiOutputChoice::Kind::FluidSynth &&
        !ZmiFluidSynthSink::available(ZmiOutputChoice::soundFont())) {
        return 0;
    }
    return 1;
}

}  // extern "C"

// This call and the ones below ask for no forced result, so a test cannot make them fail through
// ZmiMachine.
MMRESULT ZmiStreamSetClock(HMIDISTRM stream, ZmiClock* clock) {
    std::shared_ptr<ZmiStream> found = find(stream);
    return found ? found->setClock(clock) : MMSYSERR_INVALHANDLE;
}

MMRESULT ZmiStreamClockMoved(HMIDISTRM stream) {
    std::shared_ptr<ZmiStream> found = find(stream);
    return found ? found->clockMoved() : MMSYSERR_INVALHANDLE;
}

MMRESULT ZmiStreamRestartAt(HMIDISTRM stream, double seconds) {
    std::shared_ptr<ZmiStream> found = find(stream);
    return found ? found->restartAt(seconds) : MMSYSERR_INVALHANDLE;
}

// A closed or unknown handle answers false, so waiting for silence ends with the stream.
bool ZmiStreamSounding(HMIDISTRM stream) {
    std::shared_ptr<ZmiStream> found = find(stream);
    return found && found->sounding();
}

bool ZmiStreamRendersSound(HMIDISTRM stream) {
    std::shared_ptr<ZmiStream> found = find(stream);
    return found && found->rendersSound();
}

// Takes ownership either way: for an unknown handle the output is destroyed on return.
MMRESULT ZmiStreamSetPcmOutput(HMIDISTRM stream, std::unique_ptr<ZmiPcmOutput> output) {
    std::shared_ptr<ZmiStream> found = find(stream);
    return found ? found->setPcmOutput(std::move(output)) : MMSYSERR_INVALHANDLE;
}
