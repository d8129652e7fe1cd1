// Writing sound into the mixer's ports, silence, play, stop and the group's start and rewind.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "ZmLog.h"
#include "ZmWin32Mixer.h"
#include "ZptMutex.h"

namespace {

// Feeds sound bytes into the DirectSound buffer of a port, mostly used as a ring, and starts,
// stops and rewinds it. writeFrames blocks until its data is in and judges room from the play
// cursor alone; writeAhead takes what fits, returns at once and relies on byte counters that
// followCursor keeps. writeResidentFrames fills a buffer once from front to back and leaves the
// start to playPort. A stop or a failed lock sets rewindPending, which the next ring writer turns
// into a fresh start at 0. Locks are taken port first, then mixerMutex_, which guards the walk
// over a group.
constexpr float kInaudibleGain = 0.000001f;
constexpr int32_t kLongestWaitMs = 1000;
constexpr int32_t kStoppedWaitMs = 50;
constexpr int32_t kLookEveryMs = 2;

// Milliseconds that bytes take to play at bytesPerSecond and tempo; a stopped tempo looks
// again after a short wait instead of dividing by it.
int32_t playingMs(double bytes, int32_t bytesPerSecond, float tempo) {
    // The negated test also catches a NaN tempo, which would pass a plain tempo <= 0.
    if (!(tempo > 0) || bytesPerSecond <= 0) return kStoppedWaitMs;
    // 88200 bytes at 176400 bytes per second last 500 ms at tempo 1 and 250 ms at tempo 2. Longer
    // spans are cut to kLongestWaitMs before the cast, so a tiny tempo cannot overflow the int.
    double ms = bytes * 1000.0 / (bytesPerSecond * static_cast<double>(tempo));
    return static_cast<int32_t>(std::min<double>(ms, kLongestWaitMs));
}

// Puts bytes of data (silence when null) at offset of record's ring, wrapping to its start.
bool putBytes(ZmWin32AudioPortData* record, int32_t offset, const char* data, int32_t bytes) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    // Lock hands back two pieces when the range crosses the end of the buffer: the second begins
    // at the buffer's start and is null when nothing wraps.
    if (FAILED(record->buffer->Lock(static_cast<DWORD>(offset), static_cast<DWORD>(bytes), &first, &firstBytes,
                                    &second, &secondBytes, 0)))
        return false;
    if (data) {
        std::memcpy(first, data, firstBytes);
        if (second && secondBytes) std::memcpy(second, data + firstBytes, secondBytes);
    } else {
        // 8-bit samples are unsigned with their middle at 0x80, so filling with 0 would be a full
        // negative swing, not silence.
        const int value = record->isSixteenBit() ? 0 : 0x80;
        std::memset(first, value, firstBytes);
        if (second && secondBytes) std::memset(second, value, secondBytes);
    }
    record->buffer->Unlock(first, firstBytes, second, secondBytes);
    return true;
}

// Plays buffer from at on the device's clock when it takes times, else at once.
HRESULT playFrom(IDirectSoundBuffer* buffer, double at, DWORD flags) {
    // -HUGE_VAL marks that no start time is set. A buffer without IID_IZdsBuffer falls through to
    // the plain Play, and the time is then ignored.
    if (at != -HUGE_VAL) {
        void* timed = nullptr;
        if (SUCCEEDED(buffer->QueryInterface(IID_IZdsBuffer, &timed)) && timed) {
            HRESULT hr = static_cast<IZdsBuffer*>(timed)->PlayAt(at, flags);
            // QueryInterface added a reference, so each successful query needs this Release.
            static_cast<IZdsBuffer*>(timed)->Release();
            return hr;
        }
    }
    return buffer->Play(0, 0, flags);
}

// A buffer that doesn't offer IID_IZdsBuffer is left as it is: the stop time then has no effect on
// it.
void stopFrom(IDirectSoundBuffer* buffer, double at) {
    void* timed = nullptr;
    if (SUCCEEDED(buffer->QueryInterface(IID_IZdsBuffer, &timed)) && timed) {
        static_cast<IZdsBuffer*>(timed)->StopAt(at);
        static_cast<IZdsBuffer*>(timed)->Release();
    }
}

}  // namespace

// Sleeps in steps of kLookEveryMs until done says so or ms have passed. It doesn't tell which of
// the two ended it, so callers check their condition again. With ms at 0 or below it returns
// without calling done at all.
template <typename Done>
void ZmWin32Mixer::pacedWait(int32_t ms, Done done) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(std::clamp(ms, 0, kLongestWaitMs));
    while (Clock::now() < end) {
        if (done()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
    }
}

// Asks only whether there is a record with a buffer and a channel. Gain and the playing flag are
// not looked at; writeFrames tests those itself.
bool ZmWin32Mixer::stillAudible(const ZmWin32AudioPortData* record) {
    return record && record->buffer && !record->withoutChannel;
}

// Starts the whole group whichever of its ports is passed: the leader is looked up first, and a
// leader that has no record any more is replaced by the port itself.
void ZmWin32Mixer::playAllPorts(ZmWin32AudioPortData* record) {
    if (!record) return;
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    ZmWin32AudioPortData* leader =
        record->groupLeader == ZmWin32AudioPortData::kOwnLeader ? record : portRecord(record->groupLeader);
    if (!leader) leader = record;
    // One time is read for the whole group before any port starts, so the copies are given the
    // same start as their leader.
    const double at = leader->startAt;
    auto play = [at](ZmWin32AudioPortData* port) {
        if (port->buffer) playFrom(port->buffer, at, DSBPLAY_LOOPING);
        port->playing = 1;
    };
    play(leader);
    for (int16_t member : leader->members) {
        // The member list is packed: the first kNoMember ends it, and entries behind a gap would
        // not be reached.
        if (member == ZmWin32AudioPortData::kNoMember) break;
        if (ZmWin32AudioPortData* copy = portRecord(member)) play(copy);
    }
    // The start time serves once. Left in place, it would be used again by the next start after a
    // rewind or stop.
    leader->startAt = -HUGE_VAL;
}

// The start time is only stored and takes effect at the next playPort or playAllPorts. The stop
// time goes to the buffer right away, but only when it differs from the recorded one.
ZmResult ZmWin32Mixer::setPortSchedule(int16_t number, double startAt, double stopAt) {
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    record->startAt = startAt;
    if (record->stopAt != stopAt) {
        record->stopAt = stopAt;
        if (record->buffer) stopFrom(record->buffer, stopAt);
    }
    return ZM_OK;
}

// Moves the play cursors of the leader and its members together so that the copies stay in step.
// The records' writePosition is not touched; a caller that restarts a ring sets it to 0 as well.
void ZmWin32Mixer::setPositionAllPorts(ZmWin32AudioPortData* record, unsigned long position) {
    if (!record) return;
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    ZmWin32AudioPortData* leader =
        record->groupLeader == ZmWin32AudioPortData::kOwnLeader ? record : portRecord(record->groupLeader);
    if (!leader) leader = record;
    if (leader->buffer) leader->buffer->SetCurrentPosition(static_cast<DWORD>(position));
    for (int16_t member : leader->members) {
        if (member == ZmWin32AudioPortData::kNoMember) break;
        ZmWin32AudioPortData* copy = portRecord(member);
        if (copy && copy->buffer) copy->buffer->SetCurrentPosition(static_cast<DWORD>(position));
    }
}

int32_t ZmWin32Mixer::getFillable(int16_t number) {
    PortHold port(*this, number);
    if (port.ready() != ZM_OK) return -1;
    ZmWin32AudioPortData* record = port.record();
    if (!record->buffer) return 0;
    DWORD play = 0;
    if (FAILED(record->buffer->GetCurrentPosition(&play, nullptr))) return 0;
    const int32_t cursor = static_cast<int32_t>(play);
    const int32_t write = record->writePosition;
    // With a ring of 10000 bytes, write at 4000 and the cursor at 1000, 10000 - 4000 + 1000 = 7000
    // bytes are free; with write at 2000 and the cursor at 9000, 7000 again. Equal positions give
    // 0, so an empty ring can't be told from a full one here, and a fresh ring needs rewindPending
    // to be written at all.
    return cursor < write ? record->bufferSize - write + cursor : cursor - write;
}

int32_t ZmWin32Mixer::getFilled(int16_t number) {
    PortHold port(*this, number);
    // The port stays held across this call, so the free count and the bufferSize below belong to
    // the same record.
    int32_t fillable = getFillable(number);
    if (fillable < 0) return -1;
    return port.record()->bufferSize - fillable;
}

ZmResult ZmWin32Mixer::discardFrames(int16_t number) {
    return PortHold(*this, number).ready();
}

// Copies all frames into the ring and blocks while there is no room, letting go of the port during
// each wait. It returns once the last piece is in the ring, not once it has played.
ZmResult ZmWin32Mixer::writeFrames(int16_t number, char* data, int32_t byteOffset, int32_t frames) {
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    std::unique_lock<ZptMutex>& portLock = port.lock();
    ZptMutex* slot = port.slot();
    if (!data || frames <= 0) return ZM_OK;
    const char* next = data + byteOffset;
    int32_t remaining = frames * record->bytesPerSampleFrame;
    const int32_t perSecond =
        record->bytesPerSecond > 0 ? record->bytesPerSecond
                                   : static_cast<int32_t>(record->rate) * record->bytesPerSampleFrame;

    // Nobody hears this port: the data only takes its time.
    if (record->members[0] == ZmWin32AudioPortData::kNoMember &&
        (record->gain <= kInaudibleGain || !stillAudible(record))) {
        const int32_t ms = playingMs(remaining, perSecond, record->tempo);
        portLock.unlock();
        pacedWait(ms, [] { return false; });
        return ZM_OK;
    }

    const int32_t size = record->bufferSize;
    // For a ring that isn't streaming, writing pauses above three quarters full. With 100000 bytes
    // the mark is 75000; a level of 90000 waits for 15000 bytes to play, about 85 ms at 176400
    // bytes per second.
    const int32_t highWater = static_cast<int32_t>(size * 0.75);
    // Lets go of the port for up to ms, until done; then the port must still be heard, and
    // still playing: a stop while the ring waits for room drops the rest of the data.
    auto waitUnlocked = [&](int32_t ms, auto done) {
        portLock.unlock();
        pacedWait(ms, [&] {
            std::lock_guard<ZptMutex> look(*slot);
            ZmWin32AudioPortData* now = portRecord(number);
            return !stillAudible(now) || !now->playing || done(now);
        });
        // Everything may have changed while the port was free, so the record is fetched anew and
        // its state tested again under the lock. The assignment also renews the record that the
        // loop below uses.
        portLock.lock();
        record = portRecord(number);
        return getState() == READY && stillAudible(record) && record->playing;
    };

    while (remaining > 0) {
        int32_t fillable = getFillable(number);
        if (fillable < 0) return ZM_PORT_WRITE_FAILED;
        const int32_t level = size - fillable;
        if (record->isStreaming) {
            // More than half a second queued: the play cursor has overtaken the writer.
            if (level > perSecond * 0.5) record->rewindPending = 1;
        } else if (level > highWater && !record->rewindPending) {
            const int32_t ms = playingMs(level - highWater, perSecond, record->tempo);
            if (ms > 0 && !waitUnlocked(ms, [&](ZmWin32AudioPortData*) {
                    int32_t now = getFillable(number);
                    return now >= 0 && size - now <= highWater;
                }))
                return ZM_PORT_WRITE_FAILED;
            // At a stopped tempo nothing drains, so the loop measures again rather than writing
            // above the mark.
            if (!(record->tempo > 0)) continue;
        }
        if (record->rewindPending) {
            record->writePosition = 0;
            // Both positions are 0 now, which getFillable would report as full; the whole ring is
            // free, so the count is set by hand.
            fillable = size;
            setPositionAllPorts(record, 0);
            record->rewindPending = 0;
        }
        if (fillable == 0) {
            // A full ring: the port is let go while waiting, so a revoke is never held up.
            if (!waitUnlocked(kStoppedWaitMs, [&](ZmWin32AudioPortData*) { return getFillable(number) != 0; }))
                return ZM_PORT_WRITE_FAILED;
            continue;
        }
        const int32_t chunk = std::min(remaining, fillable);
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0;
        DWORD secondBytes = 0;
        HRESULT locked = record->buffer->Lock(static_cast<DWORD>(record->writePosition), static_cast<DWORD>(chunk),
                                              &first, &firstBytes, &second, &secondBytes, 0);
        if (FAILED(locked)) {
            ZmLog::postDebug(locked == DSERR_BUFFERLOST ? "writeFrames: the buffer was lost"
                                                        : "writeFrames: the buffer could not be locked");
            // Nothing was written: the next write starts the ring again, or a fresh ring
            // would look full for ever.
            record->rewindPending = 1;
            return ZM_FAIL;
        }
        std::memcpy(first, next, firstBytes);
        if (second && secondBytes) std::memcpy(second, next + firstBytes, secondBytes);
        record->buffer->Unlock(first, firstBytes, second, secondBytes);
        const int32_t written = static_cast<int32_t>(firstBytes + secondBytes);
        // Started only after the data is in and unlocked, so that the cursor doesn't run over old
        // contents first.
        if (!record->playing) playAllPorts(record);
        record->writePosition = (record->writePosition + written) % size;
        remaining -= written;
        next += written;
        if (remaining > 0) {
            // Wake shortly before what was just written has played.
            const int32_t ms = std::max(0, playingMs(written, perSecond, record->tempo) - 50);
            const double soon = 0.05 * perSecond * std::max(record->tempo, 0.0f);
            if (!waitUnlocked(ms, [&](ZmWin32AudioPortData*) {
                    int32_t now = getFillable(number);
                    return now >= 0 && size - now <= soon;
                }))
                return ZM_PORT_WRITE_FAILED;
        }
    }
    return ZM_OK;
}

// Puts both positions and the counters back to 0 together: followCursor derives the queue from
// them, and one left behind would count bytes that aren't in the ring.
void ZmWin32Mixer::restartRing(ZmWin32AudioPortData* record) {
    record->writePosition = 0;
    setPositionAllPorts(record, 0);
    record->rewindPending = 0;
    record->bytesWritten = 0;
    record->bytesPlayed = 0;
    record->lastCursor = 0;
    // What the ring held before is never heard again.
    if (record->buffer && record->bufferSize > 0 && !putBytes(record, 0, nullptr, record->bufferSize))
        ZmLog::postDebug("restartRing: the buffer could not be locked");
}

// Brings bytesPlayed up to the play cursor and returns the bytes still queued, never below 0. It
// has to run at least once per round of the ring, because a full round looks like no movement.
int64_t ZmWin32Mixer::followCursor(ZmWin32AudioPortData* record) {
    const int32_t size = record->bufferSize;
    DWORD play = 0;
    if (record->buffer && record->playing && size > 0 && SUCCEEDED(record->buffer->GetCurrentPosition(&play, nullptr))) {
        const int32_t cursor = static_cast<int32_t>(play % static_cast<DWORD>(size));
        // Adding size handles the wrap: in a ring of 1000, from 900 to 100 gives (100 - 900 +
        // 1000) % 1000 = 200.
        const int32_t moved = (cursor - record->lastCursor + size) % size;
        if (moved > 0) {
            // Played: silence from now on, for a cursor that comes round again unfed.
            putBytes(record, record->lastCursor, nullptr, moved);
            record->bytesPlayed += static_cast<uint64_t>(moved);
            record->lastCursor = cursor;
        }
    }
    // With 1000 written and 1200 played, bytesWritten becomes 1200, the queue is 0 and the next
    // write lands at the cursor, not 200 bytes behind it.
    if (record->bytesPlayed > record->bytesWritten) {
        // The cursor ran past the last write and played silence: writing goes on ahead of it.
        record->bytesWritten = record->bytesPlayed;
        record->writePosition = record->lastCursor;
    }
    return static_cast<int64_t>(record->bytesWritten - record->bytesPlayed);
}

// Not a plain read: followCursor also silences what has played and moves the counters. Among the
// writers only writeAhead adds to bytesWritten, so the result speaks for sound queued that way.
int32_t ZmWin32Mixer::getQueued(int16_t number) {
    PortHold port(*this, number);
    if (port.ready() != ZM_OK) return -1;
    ZmWin32AudioPortData* record = port.record();
    // A ring to be started again holds nothing that will play.
    if (!record->buffer || record->rewindPending) return 0;
    return static_cast<int32_t>(followCursor(record));
}

// Queues at most limit bytes ahead of the cursor and never waits. ZM_OK with 0 written means there
// was no room yet, so the caller goes by written. Null data queues silence.
ZmResult ZmWin32Mixer::writeAhead(int16_t number, const char* data, int32_t bytes, int32_t limit, int32_t* written) {
    if (written) *written = 0;
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    if (record->withoutChannel) return ZM_PORT_INVALID;
    if (!record->buffer || record->bufferSize <= 0) return ZM_PORT_WRITE_FAILED;
    if (record->rewindPending) restartRing(record);
    const int64_t queued = followCursor(record);
    const int32_t block = std::max<int32_t>(1, record->bytesPerSampleFrame);
    const int64_t room = std::min<int64_t>(limit, record->bufferSize) - queued;
    int32_t chunk = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(bytes, room)));
    // Cut to whole frames, or the next write would swap the channels. With limit 40000, 35001
    // queued and 4-byte frames, the room of 4999 becomes 4996. A limit below what is queued gives
    // a chunk of 0.
    chunk -= chunk % block;
    if (chunk <= 0) return ZM_OK;
    if (!putBytes(record, record->writePosition, data, chunk)) {
        ZmLog::postDebug("writeAhead: the buffer could not be locked");
        return ZM_FAIL;
    }
    record->writePosition = (record->writePosition + chunk) % record->bufferSize;
    record->bytesWritten += static_cast<uint64_t>(chunk);
    if (!record->playing) playAllPorts(record);
    if (written) *written = chunk;
    return ZM_OK;
}

// Appends to a clip that lies in the buffer once. writePosition isn't wrapped: it rests at
// bufferSize when the clip is whole, and from then on each call returns ZM_PORT_BUFFER_FULL, even
// one without data.
ZmResult ZmWin32Mixer::writeResidentFrames(int16_t number, char* data, int32_t byteOffset, int32_t frames) {
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    if (record->writePosition >= record->bufferSize || !record->buffer) return ZM_PORT_BUFFER_FULL;
    if (!data || frames <= 0) return ZM_OK;
    // What would wrap to the start of the clip is dropped.
    const int32_t bytes = std::min(frames * record->bytesPerSampleFrame, record->bufferSize - record->writePosition);
    void* first = nullptr;
    DWORD firstBytes = 0;
    HRESULT locked = record->buffer->Lock(static_cast<DWORD>(record->writePosition), static_cast<DWORD>(bytes),
                                          &first, &firstBytes, nullptr, nullptr, 0);
    if (locked == DSERR_BUFFERLOST) {
        ZmLog::postDebug("writeResidentFrames: the buffer was lost");
        return ZM_FAIL;
    }
    if (FAILED(locked)) {
        ZmLog::postDebug("writeResidentFrames: the buffer could not be locked");
        return ZM_PORT_BUFFER_FULL;
    }
    std::memcpy(first, data + byteOffset, firstBytes);
    record->buffer->Unlock(first, firstBytes, nullptr, 0);
    record->writePosition += static_cast<int32_t>(firstBytes);
    return ZM_OK;
}

ZmResult ZmWin32Mixer::fillSilence(int16_t number, int32_t frames) {
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    if (record->withoutChannel) return ZM_PORT_INVALID;
    return doFillSilence(number, frames * record->bytesPerSampleFrame);
}

ZmResult ZmWin32Mixer::fillSilence(int16_t number, const ZmTime& duration) {
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    if (record->withoutChannel) return ZM_PORT_INVALID;
    // A quarter of a second, 250000 usec, at 176400 bytes per second comes to 44100 bytes.
    const double seconds = static_cast<double>(duration.sec()) + duration.usec() * 0.000001;
    return doFillSilence(number, static_cast<int32_t>(seconds * record->bytesPerSecond));
}

// Expects the caller to hold the port. It writes at writePosition without asking how much is free
// or waiting for room, and starts the group if it isn't playing.
ZmResult ZmWin32Mixer::doFillSilence(int16_t number, int32_t bytes) {
    if (bytes <= 0) return ZM_OK;
    ZmWin32AudioPortData* record = portRecord(number);
    if (!record) return ZM_PORT_INVALID;
    if (!record->buffer) return ZM_PORT_WRITE_FAILED;
    const int value = record->isSixteenBit() ? 0 : 0x80;
    if (record->rewindPending) {
        record->writePosition = 0;
        setPositionAllPorts(record, 0);
        record->rewindPending = 0;
    }
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    if (FAILED(record->buffer->Lock(static_cast<DWORD>(record->writePosition), static_cast<DWORD>(bytes), &first,
                                    &firstBytes, &second, &secondBytes, 0))) {
        ZmLog::postDebug("fillSilence: the buffer could not be locked");
        // As in writeFrames, a failed lock makes the next write start the ring again.
        record->rewindPending = 1;
        return ZM_FAIL;
    }
    std::memset(first, value, firstBytes);
    if (second && secondBytes) std::memset(second, value, secondBytes);
    record->buffer->Unlock(first, firstBytes, second, secondBytes);
    record->writePosition = (record->writePosition + bytes) % record->bufferSize;
    if (!record->playing) playAllPorts(record);
    return ZM_OK;
}

ZmResult ZmWin32Mixer::playPort(int16_t number, char loop) {
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    if (record->withoutChannel || !record->buffer) return ZM_PORT_INVALID;
    // Only a port at rest goes back to its beginning and uses startAt. One that is already playing
    // keeps its place, and Play merely gives it the new loop flag.
    if (!record->playing) record->buffer->SetCurrentPosition(0);
    if (FAILED(playFrom(record->buffer, record->playing ? -HUGE_VAL : record->startAt, loop ? DSBPLAY_LOOPING : 0)))
        ZmLog::postDebug("playPort: Play was refused");
    record->startAt = -HUGE_VAL;
    record->playing = 1;
    record->looping = loop;
    return ZM_OK;
}

// Clearing playing also ends a writeFrames that is waiting on this port: its wait sees the flag,
// and the rest of its data is dropped. Without clearLooping, the looping flag outlasts the stop.
ZmResult ZmWin32Mixer::stopPort(int16_t number, char clearLooping) {
    PortHold port(*this, number);
    if (ZmResult code = port.ready(); code != ZM_OK) return code;
    ZmWin32AudioPortData* record = port.record();
    if (clearLooping) record->looping = 0;
    if (record->buffer) record->buffer->Stop();
    // A stopped buffer forgets its times (Stop does), and so does its record.
    record->startAt = -HUGE_VAL;
    // Resetting the recorded time also lets setPortSchedule pass the same stop time to the buffer
    // again, since it skips a time equal to the record's.
    record->stopAt = HUGE_VAL;
    record->playing = 0;
    record->rewindPending = 1;
    return ZM_OK;
}
