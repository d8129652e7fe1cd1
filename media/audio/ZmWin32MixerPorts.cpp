// The mixer's ports: opening, duplicating, closing, channels and the parameter setters.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "ZmLog.h"
#include "ZmWin32Mixer.h"
#include "ZptMutex.h"

namespace {

// DirectSound counts volume in hundredths of a decibel, from 0 for unchanged down to this floor.
constexpr int32_t kSilentVolume = -10000;
constexpr int32_t kFullPan = 10000;
// Below this the volume would be under the floor anyway (0.000001 gives -12000), and cutting off
// here keeps zero and negative gains away from log10.
constexpr float kInaudibleGain = 0.000001f;

// The floor is tested before the cast, so an infinite or NaN value never reaches the integer
// conversion. -602 stays -602, and -12000 becomes -10000.
int32_t clampVolume(double hundredths) {
    if (!(hundredths > kSilentVolume)) return kSilentVolume;  // also -inf and NaN
    return std::min<int32_t>(0, static_cast<int32_t>(hundredths));
}

// Hundredths of a decibel that the quiet side loses; positive pans right.
int32_t panHundredths(float pan) {
    const double side = pan > 0 ? 1.0 : -1.0;
    const double rest = 1.0 - std::fabs(pan);
    // A pan of 1 or beyond leaves nothing for the quiet side, and log10 has no finite value there,
    // so the answer is the full 10000 with the sign of the side.
    if (!(rest > 0)) return static_cast<int32_t>(side * kFullPan);
    // For pan 0.5, log10(0.5) * 20 is about -6.02 dB; times -2 and 100 that gives 1204, and pan
    // -0.5 gives -1204. Pan 0 gives 0. Values close to 1 pass 10000 and are clamped below: 0.999
    // would give about 12000.
    double value = std::trunc(std::log10(rest) * 20.0 * (-2.0 * side) * 100.0);
    return static_cast<int32_t>(std::clamp(value, -double(kFullPan), double(kFullPan)));
}

// A looping resident buffer plays on: one stopped with its channel plays again from where it
// was. One playing, or waiting in the device for its start, is left alone: played again it
// would start at once, ahead of its time.
void keepLooping(IDirectSoundBuffer* buffer) {
    DWORD status = 0;
    // If the status cannot be read, the buffer is played all the same.
    if (SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0) return;
    buffer->Play(0, 0, DSBPLAY_LOOPING);
}

// Fills in the format only; gain, pan, position and the rest keep the record's own defaults.
// Answers null when memory runs out, which the callers report as ZM_OUT_OF_MEMORY.
ZmWin32AudioPortData* makeRecord(float rate, ZmAudioChannels_s channels, ZmSampleFormat_s format, int32_t bufferSize,
                                 char isStreaming, char isResident) {
    auto* record = new (std::nothrow) ZmWin32AudioPortData;
    if (!record) return nullptr;
    record->rate = rate;
    record->channels = channels;
    record->sampleFormat = format;
    record->bufferSize = bufferSize;
    record->isStreaming = isStreaming;
    record->isResident = isResident;
    // 16-bit stereo gives 2 * 2 = 4 bytes, 8-bit mono 1; a channel value other than stereo counts
    // as mono.
    record->bytesPerSampleFrame =
        static_cast<int16_t>((channels == ZM_CHANNELS_STEREO ? 2 : 1) * (format == ZM_SAMPLE_16BIT ? 2 : 1));
    return record;
}

}  // namespace

// The lowest empty slot is given out, so the number of a closed port can soon name a different
// one.
int16_t ZmWin32Mixer::freeSlot() const {
    if (!ports_) return -1;
    for (int16_t number = 0; number < kPortSlots; ++number)
        if (!ports_[number]) return number;
    return -1;
}

// Its callers hold the port's mutex and the mixer's. The nulls it leaves make a second call
// harmless and tell acquireChannel to make a new buffer.
void ZmWin32Mixer::releaseBuffers(ZmWin32AudioPortData* record) {
    if (record->buffer3D) {
        record->buffer3D->Release();
        record->buffer3D = nullptr;
    }
    if (record->buffer) {
        record->buffer->Stop();
        record->buffer->Release();
        record->buffer = nullptr;
    }
}

// Makes the device buffer from what the record holds, so volume, pan, tempo and position set while
// there was no buffer take effect here. The caller holds the port's mutex; openPort also holds the
// mixer's, which is then locked again below.
ZmResult ZmWin32Mixer::initSecondarySoundBuffer(ZmWin32AudioPortData* record) {
    bool with3D = false;
    DWORD focus = 0;
    {
        std::lock_guard<ZptMutex> guard(*mixerMutex_);
        if (state_ != READY || !directSound_) return ZM_MIXER_NOT_READY;
        with3D = directSound3D_ && spatializeSounds_;
        // With global focus the port is still heard when another application's window is in front;
        // without it DirectSound mutes the buffer then.
        focus = audibleMode_ != 0 ? DSBCAPS_GLOBALFOCUS : 0;
    }
    if (record->buffer) return ZM_OK;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = record->channels == ZM_CHANNELS_STEREO ? 2 : 1;
    format.wBitsPerSample = record->isSixteenBit() ? 16 : 8;
    format.nSamplesPerSec = static_cast<DWORD>(record->rate);
    format.nBlockAlign = static_cast<WORD>(format.wBitsPerSample / 8 * format.nChannels);
    // At 44100 Hz in 16-bit stereo, 4 bytes a frame make 176400 bytes a second. This is the rate
    // at tempo 1, whatever the record's tempo is.
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // DirectSound does not accept pan control together with 3D control, so a buffer gets one or
    // the other. On a 3D buffer the SetPan below is refused, and its answer is ignored.
    desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | focus | (with3D ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN);
    desc.dwBufferBytes = static_cast<DWORD>(record->bufferSize);
    desc.lpwfxFormat = &format;
    record->bytesPerSecond = static_cast<int32_t>(format.nAvgBytesPerSec);
    if (FAILED(directSound_->CreateSoundBuffer(&desc, &record->buffer, nullptr)) || !record->buffer) {
        ZmLog::postDebug("initSecondarySoundBuffer: the buffer could not be made");
        record->buffer = nullptr;
        return ZM_PORT_BUFFER_CREATE_FAILED;
    }
    record->buffer->SetVolume(record->volume);
    record->buffer->SetPan(record->panHundredths);
    // Tempo scales the playing rate: 1.5 on a 22050 Hz port asks for 33075 Hz. A refusal is only
    // logged and the buffer stays in use.
    if (FAILED(record->buffer->SetFrequency(static_cast<DWORD>(record->tempo * record->rate))))
        ZmLog::postDebug("initSecondarySoundBuffer: the frequency was refused");
    if (with3D) {
        if (FAILED(record->buffer->QueryInterface(IID_IDirectSound3DBuffer,
                                                  reinterpret_cast<void**>(&record->buffer3D))) ||
            !record->buffer3D) {
            record->buffer3D = nullptr;
            return ZM_PORT_3D_UNAVAILABLE;
        }
        record->buffer3D->SetPosition(record->position[0], record->position[1], record->position[2], DS3D_DEFERRED);
        record->buffer3D->SetMode(record->spatialize ? DS3DMODE_NORMAL : DS3DMODE_DISABLE, DS3D_DEFERRED);
        std::lock_guard<ZptMutex> guard(*mixerMutex_);
        // The deferred position and mode wait in DirectSound until the listener commits them.
        if (listener_) listener_->CommitDeferredSettings();
    }
    return ZM_OK;
}

// The record alone makes the port: while the device is not open, initSecondarySoundBuffer answers
// ZM_MIXER_NOT_READY, and the port still keeps its slot and ZM_OK is returned. The port's settings
// can then be stored ahead of its first buffer.
ZmResult ZmWin32Mixer::openPort(ZmWin32AudioPortConfig* config, int16_t* number) {
    if (!config || !number) return ZM_FAIL;
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    if (state_ == CLOSED || !ports_) return ZM_MIXER_WRONG_STATE;
    ZmWin32AudioPortData* record = makeRecord(config->getRate(), config->getChannels(), config->getFormat(),
                                              config->getBufferSize(), config->getIsStreaming(),
                                              config->getIsResident());
    if (!record) {
        *number = -1;
        return ZM_OUT_OF_MEMORY;
    }
    int16_t slot = freeSlot();
    if (slot < 0) {
        delete record;
        *number = -1;
        return ZM_FAIL;
    }
    std::lock_guard<ZptMutex> portGuard(*portMutex(slot));
    ports_[slot] = record;
    *number = slot;
    record->groupLeader = ZmWin32AudioPortData::kOwnLeader;
    // A buffer that cannot be made now is made at the first channel acquisition.
    if (initSecondarySoundBuffer(record) == ZM_OK) adjustPrimaryBuffer(record);
    return ZM_OK;
}

// The duplicate plays from the same sample memory as the source's buffer, so sound written through
// one is heard from both. The caller holds both ports' mutexes and the mixer's, and on failure
// clears away what was made, as duplicatePort does.
ZmResult ZmWin32Mixer::duplicateSoundBuffer(int16_t source, int16_t target) {
    ZmWin32AudioPortData* from = portRecord(source);
    ZmWin32AudioPortData* copy = portRecord(target);
    if (!from || !copy || !directSound_ || !from->buffer) return ZM_FAIL;
    // Copied because initSecondarySoundBuffer, which works this out for other ports, does not run
    // for a duplicate.
    copy->bytesPerSecond = from->bytesPerSecond;
    if (FAILED(directSound_->DuplicateSoundBuffer(from->buffer, &copy->buffer)) || !copy->buffer) {
        ZmLog::postDebug("duplicatePort: DirectSound refused the duplication");
        copy->buffer = nullptr;
        return ZM_FAIL;
    }
    // Buffers made without 3D control have no 3D interface: without 3D sound this fails.
    if (FAILED(copy->buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&copy->buffer3D))) ||
        !copy->buffer3D) {
        copy->buffer3D = nullptr;
        return ZM_PORT_3D_UNAVAILABLE;
    }
    // Position, volume and pan come from the copy's own new record, not from the source, so a
    // caller has to set them on the copy.
    copy->buffer3D->SetPosition(copy->position[0], copy->position[1], copy->position[2], DS3D_DEFERRED);
    copy->buffer->SetVolume(copy->volume);
    copy->buffer->SetPan(copy->panHundredths);
    if (directSound3D_ && spatializeSounds_) {
        copy->buffer3D->SetMode(copy->spatialize ? DS3DMODE_NORMAL : DS3DMODE_DISABLE, DS3D_DEFERRED);
        if (listener_) listener_->CommitDeferredSettings();
    } else {
        copy->buffer3D->Release();
        copy->buffer3D = nullptr;
    }
    return ZM_OK;
}

// The source must have a buffer at this moment: one that lost it through releaseChannel answers
// ZM_FAIL until acquireChannel makes it anew. The new record is put in its slot before the
// duplication, because duplicateSoundBuffer finds both records by number.
ZmResult ZmWin32Mixer::duplicatePort(int16_t source, int16_t* number) {
    if (!number) return ZM_FAIL;
    *number = -1;
    ZptMutex* sourceMutex = portMutex(source);
    if (!sourceMutex) return ZM_PORT_INVALID;
    // The source's mutex before the mixer's, the order acquire, release and close use.
    std::lock_guard<ZptMutex> sourceGuard(*sourceMutex);
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    if (state_ == CLOSED || !ports_) return ZM_MIXER_WRONG_STATE;
    ZmWin32AudioPortData* from = portRecord(source);
    if (!from) return ZM_PORT_INVALID;
    if (!from->buffer) return ZM_FAIL;
    ZmWin32AudioPortData* record =
        makeRecord(from->rate, from->channels, from->sampleFormat, from->bufferSize, from->isStreaming, from->isResident);
    if (!record) return ZM_OUT_OF_MEMORY;
    int16_t slot = freeSlot();
    if (slot < 0) {
        delete record;
        return ZM_FAIL;
    }
    std::lock_guard<ZptMutex> portGuard(*portMutex(slot));
    ports_[slot] = record;
    ZmResult result = duplicateSoundBuffer(source, slot);
    if (result != ZM_OK) {
        // A copy that is not wholly made would play on unseen in its leader's group.
        releaseBuffers(record);
        delete record;
        ports_[slot] = nullptr;
        return result;
    }
    record->groupLeader = source;
    // The list is kept packed, with its used entries in front, so the first empty entry is its
    // end; closePort relies on this when it stops reading there.
    for (int16_t& member : from->members) {
        if (member == ZmWin32AudioPortData::kNoMember) {
            member = slot;
            break;
        }
    }
    *number = slot;
    return ZM_OK;
}

// Closing an empty slot or a bad number answers ZM_OK, so a port may be closed twice. The record
// is deleted with the port's mutex held, so an operation that waited for the slot looks it up
// again and finds null.
ZmResult ZmWin32Mixer::closePort(int16_t number) {
    ZptMutex* slot = portMutex(number);
    if (!slot) return ZM_OK;
    std::lock_guard<ZptMutex> portGuard(*slot);
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    ZmWin32AudioPortData* record = portRecord(number);
    if (state_ == CLOSED || !record) return ZM_OK;
    releaseBuffers(record);
    // Group lists change only under the mixer mutex, so a slot given out again is never
    // taken for a member of an old group.
    if (record->groupLeader != ZmWin32AudioPortData::kOwnLeader) {
        if (ZmWin32AudioPortData* leader = portRecord(record->groupLeader)) {
            // Closing port 7 in the list 4, 7, 9 moves 9 forward and refills the tail with
            // kNoMember, which leaves 4, 9.
            auto* end = std::remove(std::begin(leader->members), std::end(leader->members), number);
            std::fill(end, std::end(leader->members), ZmWin32AudioPortData::kNoMember);
        }
    }
    for (int16_t member : record->members) {
        if (member == ZmWin32AudioPortData::kNoMember) break;
        // The copies keep their buffers and play on, each now leading itself; a leader number left
        // in them would later point at whichever port gets this slot.
        if (ZmWin32AudioPortData* copy = portRecord(member)) copy->groupLeader = ZmWin32AudioPortData::kOwnLeader;
    }
    delete record;
    ports_[number] = nullptr;
    return ZM_OK;
}

// Gives the port its channel back, making a buffer only if none is left. A looping resident clip
// resumes from here; other ports wait for a write or a play call.
ZmResult ZmWin32Mixer::acquireChannel(int16_t number) {
    PortHold port(*this, number);
    if (!port.valid()) return ZM_PORT_INVALID;
    {
        std::lock_guard<ZptMutex> guard(*mixerMutex_);
        if (state_ == CLOSED) return ZM_MIXER_WRONG_STATE;
    }
    ZmWin32AudioPortData* record = port.record();
    if (!record) return ZM_PORT_INVALID;
    record->withoutChannel = 0;
    if (record->buffer) {
        // A streaming port is not resumed, since its ring may hold sound that has already been
        // heard.
        if (record->isResident && record->looping) keepLooping(record->buffer);
        return ZM_OK;
    }
    ZmResult made = initSecondarySoundBuffer(record);
    if (made != ZM_OK) return made;
    adjustPrimaryBuffer(record);
    return ZM_OK;
}

// From here on setters such as setGain and setTempo only store their values, because they test
// withoutChannel before they touch the buffer. Destroyed buffers are made anew by acquireChannel
// from those stored values.
ZmResult ZmWin32Mixer::releaseChannel(int16_t number, char destroyBuffers) {
    PortHold port(*this, number);
    if (!port.valid()) return ZM_PORT_INVALID;
    // Held throughout: a group's play and rewind reach this record's buffers under it.
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    if (state_ == CLOSED) return ZM_MIXER_WRONG_STATE;
    ZmWin32AudioPortData* record = port.record();
    if (!record) return ZM_PORT_INVALID;
    record->withoutChannel = 1;
    if (destroyBuffers)
        releaseBuffers(record);
    else if (record->buffer)
        stopPort(number, 0);
    // Set here for both cases, as releaseBuffers changes neither field.
    record->playing = 0;
    record->rewindPending = 1;
    return ZM_OK;
}

// Stores the gain and its volume first and touches the device only afterwards, so a value given
// before the device opens is used when the buffer is made. A gain outside 0 to 1 is brought to the
// nearer end and answered with ZM_PORT_GAIN_CLAMPED.
ZmResult ZmWin32Mixer::setGain(int16_t number, float gain) {
    PortHold port(*this, number);
    // Read once, so the tests below agree even if the mixer changes state during the call.
    const int32_t state = port.state();
    ZmWin32AudioPortData* record = port.record();
    if (state == CLOSED || !record) return ZM_PORT_INVALID;
    ZmResult result = ZM_OK;
    if (gain < kInaudibleGain) {
        record->gain = 0.0f;
        record->volume = kSilentVolume;
        if (gain < 0) result = ZM_PORT_GAIN_CLAMPED;
        // A muted voice plays on unheard: its sound keeps time with the clip, and is heard
        // again where the clip is when the gain comes back.
    } else if (gain > 1.0f) {
        record->gain = 1.0f;
        record->volume = 0;
        result = ZM_PORT_GAIN_CLAMPED;
    } else {
        record->gain = gain;
        // A gain of 0.5 gives log10(0.5) * 2000, cut to -602, about 6 dB down. A gain of 0.00001
        // reaches the floor of -10000.
        record->volume = clampVolume(std::trunc(std::log10(gain) * 20.0 * 100.0));
    }
    // This answer takes the place of a clamp result; the gain is stored all the same.
    if (state != READY) return ZM_MIXER_NOT_READY;
    if (!record->withoutChannel && record->buffer) {
        if (FAILED(record->buffer->SetVolume(record->volume))) ZmLog::postDebug("setGain: the volume was refused");
        // Only a clip the mixer has started and that has no stop time: one written but not yet
        // started would sound ahead of its start, one the device stopped at its stop time past it.
        if (record->isResident && record->looping && record->playing && record->stopAt == HUGE_VAL)
            keepLooping(record->buffer);
    }
    return result;
}

float ZmWin32Mixer::getGain(int16_t number) {
    PortHold port(*this, number);
    ZmWin32AudioPortData* record = port.record();
    // Cannot be mistaken for a gain, as setGain stores nothing below 0.
    if (port.state() == CLOSED || !record) return -1.0f;
    return record->gain;
}

ZmResult ZmWin32Mixer::setPan(int16_t number, float pan) {
    // Sound nodes ask setPan(0) to learn that DirectSound 3D places their voice.
    if (isDirectSound3D()) return ZM_PORT_PAN_UNAVAILABLE;
    PortHold port(*this, number);
    if (!port.valid()) return ZM_PORT_INVALID;
    const int32_t state = port.state();
    if (state == CLOSED) return ZM_MIXER_WRONG_STATE;
    ZmWin32AudioPortData* record = port.record();
    if (!record) return ZM_PORT_INVALID;
    // The pan is kept as given, so getPan answers 1.5 for 1.5, while the device value stops at
    // 10000.
    record->pan = pan;
    record->panHundredths = panHundredths(pan);
    if (state != READY) return ZM_MIXER_NOT_READY;
    if (record->buffer && !record->withoutChannel && FAILED(record->buffer->SetPan(record->panHundredths)))
        ZmLog::postDebug("setPan: the pan was refused");
    return ZM_OK;
}

float ZmWin32Mixer::getPan(int16_t number) {
    PortHold port(*this, number);
    ZmWin32AudioPortData* record = port.record();
    if (port.state() == CLOSED || !record) return -69.0f;
    return record->pan;
}

// Unlike setGain, it stores nothing unless the mixer is READY. The priority stays in the record
// and no device call is made.
ZmResult ZmWin32Mixer::setPriority(int16_t number, float priority) {
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    record->priority = priority;
    return ZM_OK;
}

float ZmWin32Mixer::getPriority(int16_t number) {
    PortHold port(*this, number);
    ZmResult code = port.ready();
    // An error comes back as its code in the place of a priority, so a caller has to know the
    // range it uses to tell them apart.
    return code == ZM_OK ? port.record()->priority : static_cast<float>(code);
}

ZmResult ZmWin32Mixer::setSpatialize(int16_t number, char spatialize) {
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    record->spatialize = spatialize;
    // Without a 3D interface the choice is only stored, and initSecondarySoundBuffer applies it
    // when it makes one.
    if (record->buffer3D &&
        FAILED(record->buffer3D->SetMode(spatialize ? DS3DMODE_NORMAL : DS3DMODE_DISABLE, DS3D_IMMEDIATE)))
        return ZM_FAIL;
    return ZM_OK;
}

char ZmWin32Mixer::getSpatialize(int16_t number) {
    PortHold port(*this, number);
    // 0 stands both for a port that is not spatialized and for one that cannot be asked.
    return port.ready() == ZM_OK ? port.record()->spatialize : 0;
}

// The tempo is stored in any state of the mixer. On a 22050 Hz port a tempo of 2 asks the device
// for 44100 Hz.
ZmResult ZmWin32Mixer::setTempo(int16_t number, float tempo) {
    PortHold port(*this, number);
    ZmWin32AudioPortData* record = port.record();
    if (!record) return ZM_PORT_INVALID;
    record->tempo = tempo;
    if (port.state() != READY) return ZM_MIXER_NOT_READY;
    if (!record->buffer || record->withoutChannel) return ZM_OK;
    // A frequency of 0 means the original rate to DirectSound, so a tempo of 0 must not reach
    // SetFrequency. The port is stopped instead, and a later positive tempo sets the rate without
    // starting it again.
    if (tempo <= 0) return stopPort(number, 1);
    if (FAILED(record->buffer->SetFrequency(static_cast<DWORD>(tempo * record->rate)))) {
        ZmLog::postDebug("setTempo: the frequency was refused");
        return ZM_FAIL;
    }
    return ZM_OK;
}

float ZmWin32Mixer::getTempo(int16_t number) {
    PortHold port(*this, number);
    return port.ready() == ZM_OK ? port.record()->tempo : -1.0f;
}

ZmResult ZmWin32Mixer::setSoundLocation(int16_t number, const float* xyz) {
    if (!xyz) return ZM_FAIL;
    PortHold port(*this, number);
    ZmWin32AudioPortData* record = port.record();
    if (!record) return ZM_PORT_INVALID;
    record->position[0] = xyz[0];
    record->position[1] = xyz[1];
    // (1, 2, 3) in the scene is stored as (1, 2, -3), the left-handed form in which DirectSound
    // takes it.
    record->position[2] = -xyz[2];
    if (port.state() != READY) return ZM_MIXER_NOT_READY;
    if (record->buffer3D && !record->withoutChannel &&
        FAILED(record->buffer3D->SetPosition(record->position[0], record->position[1], record->position[2],
                                             DS3D_IMMEDIATE)))
        return ZM_FAIL;
    return ZM_OK;
}

// The pointer leads into the record itself, and the port's mutex is free again once this returns.
// A later setSoundLocation changes the values behind it and closePort ends its life, so callers
// should copy what they need at once.
const float* ZmWin32Mixer::getLocation(int16_t number) {
    PortHold port(*this, number);
    return port.ready() == ZM_OK ? port.record()->position : nullptr;
}
