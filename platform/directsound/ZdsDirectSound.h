#pragma once
// DirectSound 5 as the media core calls it: the device object, primary and secondary sound
// buffers, 3D buffers and the listener, with DirectSound 5's names and numbers. Our own
// declarations, laid out for this build. The library is libDSOUND.so, loaded by name as
// "DSOUND.DLL"; the class CLSID_DirectSound is registered in the process while it is loaded.
//
// What plays: every playing secondary buffer is mixed into one output of 44100 Hz, 16-bit
// stereo, whatever format the primary buffer is given (it is stored and reported). The
// output goes where HALVORN_AUDIO says: "null" (the default; frames are only counted),
// "wav:FILE" (a WAVE file) or "alsa" (libasound2's "default" device).
//
// Pace: with "alsa" the card's; otherwise the device clock, the steady clock unless the
// caller installs one through IZdsDevice (below). The mixer thread starts at the first Play.
#include <cstdint>

#include "ZcUnknown.h"
#include "ZsWaveFormat.h"
#include "ZsWin32Types.h"
#include "ZxDirectXTypes.h"

// ---- identifiers -----------------------------------------------------------------------
inline constexpr CLSID CLSID_DirectSound{0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr IID IID_IDirectSound{0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectSoundBuffer{0x279AFA85, 0x4981, 0x11CE,
                                            {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectSound3DListener{0x279AFA84, 0x4981, 0x11CE,
                                                {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectSound3DBuffer{0x279AFA86, 0x4981, 0x11CE,
                                              {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// Ours: the device clock of a DirectSound object (IZdsDevice), and the times on it at which
// a secondary buffer starts and stops sounding (IZdsBuffer).
inline constexpr IID IID_IZdsDevice{0x5A0D5C01, 0x7E2B, 0x4C11, {0x9A, 0x47, 0x2F, 0x6B, 0x1D, 0x0E, 0x8C, 0x31}};
inline constexpr IID IID_IZdsBuffer{0x5A0D5C02, 0x7E2B, 0x4C11, {0x9A, 0x47, 0x2F, 0x6B, 0x1D, 0x0E, 0x8C, 0x31}};

// ---- result codes ----------------------------------------------------------------------
constexpr HRESULT zdsResult(uint32_t code) { return static_cast<HRESULT>(0x88780000u | code); }

inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_ALLOCATED = zdsResult(10);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = zdsResult(30);
inline constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DSERR_INVALIDCALL = zdsResult(50);
inline constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = zdsResult(70);
inline constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DSERR_BADFORMAT = zdsResult(100);
inline constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DSERR_NODRIVER = zdsResult(120);
inline constexpr HRESULT DSERR_ALREADYINITIALIZED = zdsResult(130);
inline constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT DSERR_BUFFERLOST = zdsResult(150);
inline constexpr HRESULT DSERR_OTHERAPPHASPRIO = zdsResult(160);
inline constexpr HRESULT DSERR_UNINITIALIZED = zdsResult(170);
inline constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// ---- flags and limits ------------------------------------------------------------------
inline constexpr DWORD DSCAPS_PRIMARYMONO = 0x00000001;
inline constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x00000002;
inline constexpr DWORD DSCAPS_PRIMARY8BIT = 0x00000004;
inline constexpr DWORD DSCAPS_PRIMARY16BIT = 0x00000008;
inline constexpr DWORD DSCAPS_CONTINUOUSRATE = 0x00000010;
inline constexpr DWORD DSCAPS_EMULDRIVER = 0x00000020;
inline constexpr DWORD DSCAPS_CERTIFIED = 0x00000040;
inline constexpr DWORD DSCAPS_SECONDARYMONO = 0x00000100;
inline constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x00000200;
inline constexpr DWORD DSCAPS_SECONDARY8BIT = 0x00000400;
inline constexpr DWORD DSCAPS_SECONDARY16BIT = 0x00000800;

inline constexpr DWORD DSSCL_NORMAL = 0x00000001;
inline constexpr DWORD DSSCL_PRIORITY = 0x00000002;
inline constexpr DWORD DSSCL_EXCLUSIVE = 0x00000003;
inline constexpr DWORD DSSCL_WRITEPRIMARY = 0x00000004;

inline constexpr DWORD DSSPEAKER_HEADPHONE = 0x00000001;
inline constexpr DWORD DSSPEAKER_MONO = 0x00000002;
inline constexpr DWORD DSSPEAKER_QUAD = 0x00000003;
inline constexpr DWORD DSSPEAKER_STEREO = 0x00000004;
inline constexpr DWORD DSSPEAKER_SURROUND = 0x00000005;

inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr DWORD DSBCAPS_STATIC = 0x00000002;
inline constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
inline constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
inline constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
inline constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
inline constexpr DWORD DSBCAPS_CTRLDEFAULT = 0x000000E0;
inline constexpr DWORD DSBCAPS_CTRLALL = 0x000001F0;
inline constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
inline constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
inline constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;

inline constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

inline constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
inline constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

inline constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

inline constexpr DWORD DSBFREQUENCY_MIN = 100;
inline constexpr DWORD DSBFREQUENCY_MAX = 100000;
inline constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;

inline constexpr LONG DSBPAN_LEFT = -10000;
inline constexpr LONG DSBPAN_CENTER = 0;
inline constexpr LONG DSBPAN_RIGHT = 10000;

inline constexpr LONG DSBVOLUME_MIN = -10000;
inline constexpr LONG DSBVOLUME_MAX = 0;

inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

inline constexpr DWORD DS3DMODE_NORMAL = 0x00000000;
inline constexpr DWORD DS3DMODE_HEADRELATIVE = 0x00000001;
inline constexpr DWORD DS3DMODE_DISABLE = 0x00000002;

inline constexpr DWORD DS3D_IMMEDIATE = 0x00000000;
inline constexpr DWORD DS3D_DEFERRED = 0x00000001;

inline constexpr D3DVALUE DS3D_MINDISTANCEFACTOR = 0.0f;
inline constexpr D3DVALUE DS3D_DEFAULTDISTANCEFACTOR = 1.0f;
inline constexpr D3DVALUE DS3D_MINROLLOFFFACTOR = 0.0f;
inline constexpr D3DVALUE DS3D_MAXROLLOFFFACTOR = 10.0f;
inline constexpr D3DVALUE DS3D_DEFAULTROLLOFFFACTOR = 1.0f;
inline constexpr D3DVALUE DS3D_MINDOPPLERFACTOR = 0.0f;
inline constexpr D3DVALUE DS3D_MAXDOPPLERFACTOR = 10.0f;
inline constexpr D3DVALUE DS3D_DEFAULTDOPPLERFACTOR = 1.0f;
inline constexpr D3DVALUE DS3D_DEFAULTMINDISTANCE = 1.0f;
inline constexpr D3DVALUE DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;
inline constexpr DWORD DS3D_MINCONEANGLE = 0;
inline constexpr DWORD DS3D_MAXCONEANGLE = 360;
inline constexpr DWORD DS3D_DEFAULTCONEANGLE = 360;
inline constexpr LONG DS3D_DEFAULTCONEOUTSIDEVOLUME = 0;

// ---- structures ------------------------------------------------------------------------
struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
using LPDSCAPS = DSCAPS*;

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
using LPDSBCAPS = DSBCAPS*;

// The description with the 3D algorithm field; the older form without it is accepted too.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
struct DSBUFFERDESC1 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
};
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    D3DVALUE flMinDistance;
    D3DVALUE flMaxDistance;
    DWORD dwMode;
};
using LPDS3DBUFFER = DS3DBUFFER*;
using LPCDS3DBUFFER = const DS3DBUFFER*;

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    D3DVALUE flDistanceFactor;
    D3DVALUE flRolloffFactor;
    D3DVALUE flDopplerFactor;
};
using LPDS3DLISTENER = DS3DLISTENER*;
using LPCDS3DLISTENER = const DS3DLISTENER*;

// ---- interfaces ------------------------------------------------------------------------
class IDirectSoundBuffer;

class IDirectSound : public IUnknown {
public:
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out, IUnknown* outer) = 0;
    virtual HRESULT GetCaps(LPDSCAPS caps) = 0;
    // A buffer sharing the original's sound data, with its own cursor, volume, pan and
    // frequency (copied), stopped at position 0.
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT Compact() = 0;
    virtual HRESULT GetSpeakerConfig(LPDWORD config) = 0;
    virtual HRESULT SetSpeakerConfig(DWORD config) = 0;
    // Opens the device of an object made through CoCreateInstance (null: the default one).
    virtual HRESULT Initialize(const GUID* device) = 0;
};
using LPDIRECTSOUND = IDirectSound*;

class IDirectSoundBuffer : public IUnknown {
public:
    virtual HRESULT GetCaps(LPDSBCAPS caps) = 0;
    // Byte offsets: the play cursor and the write cursor ahead of it.
    virtual HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) = 0;
    virtual HRESULT GetVolume(LPLONG volume) = 0;
    virtual HRESULT GetPan(LPLONG pan) = 0;
    virtual HRESULT GetFrequency(LPDWORD frequency) = 0;
    virtual HRESULT GetStatus(LPDWORD status) = 0;
    virtual HRESULT Initialize(IDirectSound* sound, LPCDSBUFFERDESC desc) = 0;
    // bytes from offset, given as two regions when they run across the ring's end (the
    // second from byte 0, null and 0 otherwise).
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
                         LPDWORD secondBytes, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
    // Hundredths of a decibel, DSBVOLUME_MIN (silence) to DSBVOLUME_MAX.
    virtual HRESULT SetVolume(LONG volume) = 0;
    // Hundredths of a decibel taken off the other side: negative attenuates the right.
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) = 0;
    virtual HRESULT Restore() = 0;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

// Answered by the primary buffer when the device has 3D sound.
class IDirectSound3DListener : public IUnknown {
public:
    virtual HRESULT GetAllParameters(LPDS3DLISTENER parameters) = 0;
    virtual HRESULT GetDistanceFactor(D3DVALUE* factor) = 0;
    virtual HRESULT GetDopplerFactor(D3DVALUE* factor) = 0;
    virtual HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetRolloffFactor(D3DVALUE* factor) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetAllParameters(LPCDS3DLISTENER parameters, DWORD apply) = 0;
    virtual HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT SetOrientation(D3DVALUE frontX, D3DVALUE frontY, D3DVALUE frontZ, D3DVALUE topX,
                                   D3DVALUE topY, D3DVALUE topZ, DWORD apply) = 0;
    virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    // Applies every DS3D_DEFERRED setting of the listener and of the device's 3D buffers.
    virtual HRESULT CommitDeferredSettings() = 0;
};
using LPDIRECTSOUND3DLISTENER = IDirectSound3DListener*;

// Answered by secondary buffers made with DSBCAPS_CTRL3D.
class IDirectSound3DBuffer : public IUnknown {
public:
    virtual HRESULT GetAllParameters(LPDS3DBUFFER parameters) = 0;
    virtual HRESULT GetConeAngles(LPDWORD inside, LPDWORD outside) = 0;
    virtual HRESULT GetConeOrientation(D3DVECTOR* orientation) = 0;
    virtual HRESULT GetConeOutsideVolume(LPLONG volume) = 0;
    virtual HRESULT GetMaxDistance(D3DVALUE* distance) = 0;
    virtual HRESULT GetMinDistance(D3DVALUE* distance) = 0;
    virtual HRESULT GetMode(LPDWORD mode) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply) = 0;
    virtual HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) = 0;
    virtual HRESULT SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
};
using LPDIRECTSOUND3DBUFFER = IDirectSound3DBuffer*;

// ---- our device clock ------------------------------------------------------------------
// The time a device mixes by: seconds on any fixed origin, never going back. A clock that
// does not follow real time moves only when its owner says so, through ClockMoved.
class ZdsDeviceClock {
public:
    virtual double seconds() = 0;
    virtual bool followsRealTime() = 0;

protected:
    ~ZdsDeviceClock() = default;
};

// Answered by a DirectSound object for IID_IZdsDevice.
class IZdsDevice : public IUnknown {
public:
    // Mixes by clock from now on (null: the steady clock); the caller keeps the clock alive
    // until it installs another or releases the device. With "alsa" the card sets the pace
    // and the clock is not read.
    virtual HRESULT SetClock(ZdsDeviceClock* clock) = 0;
    // Mixes, on the calling thread, all that is due on the clock now.
    virtual HRESULT ClockMoved() = 0;
    // Output frames mixed since the device opened.
    virtual HRESULT GetMixedFrames(uint64_t* frames) = 0;
};

// Answered by a secondary buffer for IID_IZdsBuffer. Times are seconds of the device clock;
// each falls on the output frame nearest to it, so a sound starts and stops there to the
// sample, however the mix is cut into pieces.
class IZdsBuffer : public IUnknown {
public:
    // Play, silent until seconds: the play cursor stays where it is until then (a time
    // already mixed starts it at once).
    virtual HRESULT PlayAt(double seconds, DWORD flags) = 0;
    // Stops the buffer at seconds, as Stop would then; infinity takes a stop back. Stop, and
    // reaching the time, clear it.
    virtual HRESULT StopAt(double seconds) = 0;
};

// ---- entry points ----------------------------------------------------------------------
using LPDSENUMCALLBACKA = BOOL (*)(GUID* device, LPCSTR description, LPCSTR module, LPVOID context);

// The default device (device null); DSERR_NODRIVER when the output cannot be opened.
extern "C" HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* out, IUnknown* outer);
// "Primary Sound Driver" with a null identifier, then the one output device; the callback
// returns FALSE to stop.
extern "C" HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);
using ZdsDirectSoundCreateEntry = HRESULT (*)(const GUID*, LPDIRECTSOUND*, IUnknown*);
using ZdsDirectSoundEnumerateEntry = HRESULT (*)(LPDSENUMCALLBACKA, LPVOID);

// The identifier the enumeration gives the output device.
inline constexpr GUID ZDS_OUTPUT_DEVICE{0x5A0D5C02, 0x7E2B, 0x4C11, {0x9A, 0x47, 0x2F, 0x6B, 0x1D, 0x0E, 0x8C, 0x31}};
