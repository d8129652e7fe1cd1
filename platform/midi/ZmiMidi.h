#pragma once
// The multimedia MIDI stream services as the media core calls them, with their Windows
// names and values. Our own declarations. A stream plays queued buffers of 12-byte events on
// a scheduler thread of its own, timed by the stream's clock (the steady clock unless the
// caller installs another, below); buffers come back with MOM_DONE on a callback thread of
// the stream, from which midiStreamOut may be called again.
//
// What sounds: HALVORN_MIDI names the output: "null" records (time, message) pairs,
// "fluidsynth" renders General MIDI with the sound font HALVORN_SOUNDFONT (default the
// timgm6mb font) into the PCM output installed in the process. Unset, it is "fluidsynth"
// when HALVORN_AUDIO is "alsa" and "null" otherwise. A fluidsynth choice without the library
// or the font leaves the process without a MIDI device.
#include <cstdint>

#include "ZsWin32Types.h"

struct HMIDISTRM__;
using HMIDISTRM = HMIDISTRM__*;
using LPHMIDISTRM = HMIDISTRM*;
// Stream handles double as output handles, as the services allow.
struct HMIDIOUT__;
using HMIDIOUT = HMIDIOUT__*;
using MMRESULT = UINT;
using LPUINT = UINT*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIDIERR_UNPREPARED = 64;
inline constexpr MMRESULT MIDIERR_STILLPLAYING = 65;

inline constexpr UINT MIDI_MAPPER = static_cast<UINT>(-1);

inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

inline constexpr UINT MOM_OPEN = 0x3C7;
inline constexpr UINT MOM_CLOSE = 0x3C8;
inline constexpr UINT MOM_DONE = 0x3C9;

inline constexpr DWORD MHDR_DONE = 0x00000001;
inline constexpr DWORD MHDR_PREPARED = 0x00000002;
inline constexpr DWORD MHDR_INQUEUE = 0x00000004;
inline constexpr DWORD MHDR_ISSTRM = 0x00000008;

inline constexpr DWORD MIDIPROP_SET = 0x80000000;
inline constexpr DWORD MIDIPROP_GET = 0x40000000;
inline constexpr DWORD MIDIPROP_TIMEDIV = 0x00000001;
inline constexpr DWORD MIDIPROP_TEMPO = 0x00000002;

inline constexpr BYTE MEVT_SHORTMSG = 0x00;
inline constexpr BYTE MEVT_TEMPO = 0x01;
inline constexpr BYTE MEVT_NOP = 0x02;
inline constexpr DWORD MEVT_F_LONG = 0x80000000;
inline constexpr DWORD MEVT_F_CALLBACK = 0x40000000;
constexpr BYTE MEVT_EVENTTYPE(DWORD event) { return static_cast<BYTE>((event >> 24) & 0xFF); }
constexpr DWORD MEVT_EVENTPARM(DWORD event) { return event & 0x00FFFFFF; }

struct MIDIHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    MIDIHDR* lpNext;
    DWORD_PTR reserved;
    DWORD dwOffset;
    DWORD_PTR dwReserved[8];
};
using LPMIDIHDR = MIDIHDR*;

struct MIDIPROPTIMEDIV {
    DWORD cbStruct;
    DWORD dwTimeDiv;
};
struct MIDIPROPTEMPO {
    DWORD cbStruct;
    DWORD dwTempo;
};

// The stream callback: (handle as an output handle, message, instance, parameter 1, 2).
// For MOM_DONE parameter 1 is the header that came back.
using ZmiMidiCallback = void (*)(HMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

extern "C" {
// One stream (cMidi 1) on device MIDI_MAPPER or 0, paused; MMSYSERR_NODRIVER without a
// MIDI device. fdwOpen is CALLBACK_NULL or CALLBACK_FUNCTION (dwCallback a ZmiMidiCallback).
MMRESULT midiStreamOpen(LPHMIDISTRM stream, LPUINT deviceId, DWORD cMidi, DWORD_PTR callback,
                        DWORD_PTR instance, DWORD fdwOpen);
// MIDIERR_STILLPLAYING while buffers are queued; not from the stream's own callback.
MMRESULT midiStreamClose(HMIDISTRM stream);
// MIDIPROP_SET or MIDIPROP_GET with MIDIPROP_TIMEDIV (ticks per quarter note) or
// MIDIPROP_TEMPO (microseconds per quarter note).
MMRESULT midiStreamProperty(HMIDISTRM stream, BYTE* data, DWORD property);
MMRESULT midiStreamOut(HMIDISTRM stream, LPMIDIHDR header, UINT headerSize);
MMRESULT midiStreamRestart(HMIDISTRM stream);
MMRESULT midiStreamPause(HMIDISTRM stream);
// Pauses, turns every note off, gives every queued buffer back (MOM_DONE) and returns the
// stream to its start.
MMRESULT midiStreamStop(HMIDISTRM stream);
MMRESULT midiOutPrepareHeader(HMIDIOUT out, LPMIDIHDR header, UINT headerSize);
// MIDIERR_STILLPLAYING for a queued header.
MMRESULT midiOutUnprepareHeader(HMIDIOUT out, LPMIDIHDR header, UINT headerSize);
// Every note off; queued buffers come back as by midiStreamStop.
MMRESULT midiOutReset(HMIDIOUT out);
// Sent at once, at the stream clock's current time.
MMRESULT midiOutShortMsg(HMIDIOUT out, DWORD message);
UINT midiOutGetNumDevs();
}
