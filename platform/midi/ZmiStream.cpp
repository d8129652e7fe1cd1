/*
 * Plays queued buffers of timed MIDI events into a sink. Public calls change the shared state
 * under mutex_ and wake the scheduler thread, whose playDue sends what is due and moves finished
 * buffers into reports_. The callback thread delivers those reports with the lock released, so a
 * callback may call back into the stream. clockMoved and close wait on quietChanged_ for that work
 * to settle. start comes first, and close or the destructor joins both threads.
 */
#include "ZmiStream.h"

#include <chrono>

#include "ZmiMachine.h"

namespace {

// How often a sound-rendering output is brought up to date while the clock runs by itself.
constexpr double kRenderPeriod = 0.01;
constexpr DWORD kEventSize = 12;
// Clock readings are doubles far from their origin: an event is due within this much.
constexpr double kDueSlackMicros = 1.0;

// Builds the word low byte first, so data needs no alignment. The top byte is widened before its
// shift because 0x80 << 24 does not fit a signed int.
DWORD readWord(const char* data) {
    auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

}  // namespace

double ZmiSteadyClock::seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ZmiStream::ZmiStream(std::unique_ptr<ZmiSink> sink, ZmiMidiCallback callback, DWORD_PTR instance)
    : sink_(std::move(sink)), clock_(&steadyClock_), callback_(callback), instance_(instance) {}

// After close the threads are no longer joinable and nothing is left to do; otherwise this ends
// them, once the reports still waiting are delivered.
ZmiStream::~ZmiStream() {
    if (scheduler_.joinable() || callbacks_.joinable()) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            closing_ = true;
        }
        schedulerWake_.notify_all();
        callbackWake_.notify_all();
        if (scheduler_.joinable()) {
            scheduler_.join();
        }
        if (callbacks_.joinable()) {
            callbacks_.join();
        }
    }
}

void ZmiStream::start(HMIDISTRM handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    handle_ = handle;
    sink_->advanceTo(clock_->seconds());
    scheduler_ = std::thread([this] { schedulerLoop(); });
    callbacks_ = std::thread([this] { callbackLoop(); });
    // Both new threads block on mutex_ until start returns, so the id is set before the first
    // callback runs.
    callbackThread_ = callbacks_.get_id();
    post(MOM_OPEN, 0);
}

MMRESULT ZmiStream::close() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // On the callback thread the wait below would never end, as inCallback_ stays true until
        // the callback returns.
        if (std::this_thread::get_id() == callbackThread_) {
            return MMSYSERR_ERROR;
        }
        if (!queue_.empty()) {
            return MIDIERR_STILLPLAYING;
        }
        post(MOM_CLOSE, 0);
        // Every report is delivered before the threads end.
        quietChanged_.wait(lock, [this] { return reports_.empty() && !inCallback_; });
        closing_ = true;
    }
    schedulerWake_.notify_all();
    callbackWake_.notify_all();
    scheduler_.join();
    callbacks_.join();
    return MMSYSERR_NOERROR;
}

MMRESULT ZmiStream::property(BYTE* data, DWORD property) {
    if (!data) {
        return MMSYSERR_INVALPARAM;
    }
    bool set = property & MIDIPROP_SET;
    bool get = property & MIDIPROP_GET;
    DWORD which = property & ~(MIDIPROP_SET | MIDIPROP_GET);
    if (set == get || (which != MIDIPROP_TIMEDIV && which != MIDIPROP_TEMPO)) {
        return MMSYSERR_INVALFLAG;
    }
    // Both property records are a size word and a value word.
    auto* record = reinterpret_cast<MIDIPROPTIMEDIV*>(data);
    if (record->cbStruct < sizeof(MIDIPROPTIMEDIV)) {
        return MMSYSERR_INVALPARAM;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    DWORD& value = which == MIDIPROP_TIMEDIV ? division_ : tempo_;
    if (get) {
        record->dwTimeDiv = value;
        return MMSYSERR_NOERROR;
    }
    // Only ticks per quarter note are played, and a running stream keeps its division.
    if (record->dwTimeDiv == 0 || (which == MIDIPROP_TIMEDIV && (record->dwTimeDiv & 0x8000))) {
        return MMSYSERR_INVALPARAM;
    }
    if (which == MIDIPROP_TIMEDIV && running_) {
        return MMSYSERR_INVALPARAM;
    }
    value = record->dwTimeDiv;
    return MMSYSERR_NOERROR;
}

MMRESULT ZmiStream::out(LPMIDIHDR header, UINT headerSize) {
    if (!header || headerSize < sizeof(MIDIHDR) || !header->lpData ||
        header->dwBytesRecorded > header->dwBufferLength || header->dwBytesRecorded % 4 != 0) {
        return MMSYSERR_INVALPARAM;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (!(header->dwFlags & MHDR_PREPARED)) {
        return MIDIERR_UNPREPARED;
    }
    if (header->dwFlags & MHDR_INQUEUE) {
        return MIDIERR_STILLPLAYING;
    }
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE | MHDR_ISSTRM;
    if (queue_.empty()) {
        headOffset_ = 0;
    }
    queue_.push_back(header);
    // Cleared under the lock, so a wait for quiet lasts until a scheduler pass has seen this
    // buffer.
    schedulerIdle_ = false;
    wake_ = true;
    schedulerWake_.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT ZmiStream::restart() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!running_) {
        running_ = true;
        // Ties the paused position to the clock: paused at 250000 and resumed at 20.25, an event
        // due at 500000 falls at 20.5.
        resumedAt_ = clock_->seconds();
        resumedMicros_ = pausedMicros_;
        schedulerIdle_ = false;
        wake_ = true;
        schedulerWake_.notify_all();
    }
    return MMSYSERR_NOERROR;
}

// As restart, but tied to a given time: with one in the past, events already due play at their
// past times; with one ahead, the music waits for it.
MMRESULT ZmiStream::restartAt(double seconds) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!running_) {
        running_ = true;
        resumedAt_ = seconds;
        resumedMicros_ = pausedMicros_;
        schedulerIdle_ = false;
        wake_ = true;
        schedulerWake_.notify_all();
    }
    return MMSYSERR_NOERROR;
}

bool ZmiStream::sounding() {
    std::lock_guard<std::mutex> guard(mutex_);
    return sink_->sounding();
}

MMRESULT ZmiStream::pause() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (running_) {
        double now = clock_->seconds();
        // Before running_ is cleared: playDue sends nothing for a paused stream, and streamMicros
        // would give the old paused position.
        playDue();
        pausedMicros_ = streamMicros(now);
        running_ = false;
    }
    return MMSYSERR_NOERROR;
}

// Rewinds to zero, also from pause, so the next buffer counts its deltas from the start. Notes are
// silenced after the due events, which may have begun some.
MMRESULT ZmiStream::stop() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (running_) {
        playDue();
    }
    running_ = false;
    pausedMicros_ = 0.0;
    lastEventMicros_ = 0.0;
    allNotesOff(clock_->seconds());
    giveAllBack();
    return MMSYSERR_NOERROR;
}

// Unlike stop, keeps the position and lastEventMicros_, so later buffers go on counting from the
// last event played.
MMRESULT ZmiStream::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    double now = clock_->seconds();
    if (running_) {
        playDue();
        pausedMicros_ = streamMicros(now);
        running_ = false;
    }
    allNotesOff(now);
    giveAllBack();
    return MMSYSERR_NOERROR;
}

MMRESULT ZmiStream::shortMessage(DWORD message) {
    if (!(message & 0x80)) {
        return MMSYSERR_INVALPARAM;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    sink_->message(clock_->seconds(), message & 0xFFFFFF);
    return MMSYSERR_NOERROR;
}

// The pointer is kept, so the clock must outlive its use here; null returns to the steady clock.
MMRESULT ZmiStream::setClock(ZmiClock* clock) {
    std::lock_guard<std::mutex> guard(mutex_);
    ZmiClock* next = clock ? clock : &steadyClock_;
    if (next == clock_) {
        return MMSYSERR_NOERROR;
    }
    // Carries the position over: at 2000000 with the new clock reading 50.0, an event due at
    // 2500000 falls at 50.5. A paused stream needs nothing, as restart reads the clock then.
    if (running_) {
        playDue();
        resumedMicros_ = streamMicros(clock_->seconds());
        resumedAt_ = next->seconds();
    }
    clock_ = next;
    sink_->clockChanged(clock_->seconds());
    wake_ = true;
    schedulerWake_.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT ZmiStream::clockMoved() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() == callbackThread_) {
        // The callback cannot wait for itself: the scheduler catches up alone.
        schedulerIdle_ = false;
        wake_ = true;
        schedulerWake_.notify_all();
        return MMSYSERR_NOERROR;
    }
    // An earlier pass must not satisfy the wait, so the flag is cleared first. The call returns
    // once due events are played and their reports delivered, refills from the callback included.
    schedulerIdle_ = false;
    wake_ = true;
    schedulerWake_.notify_all();
    quietChanged_.wait(lock, [this] { return quiet() || closing_; });
    return MMSYSERR_NOERROR;
}

bool ZmiStream::rendersSound() {
    std::lock_guard<std::mutex> guard(mutex_);
    return sink_->rendersSound();
}

MMRESULT ZmiStream::setPcmOutput(std::unique_ptr<ZmiPcmOutput> output) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!sink_->rendersSound()) {
        return MMSYSERR_NOTSUPPORTED;
    }
    // What was rendered so far ends now: the new output starts with the clock's present.
    sink_->advanceTo(clock_->seconds());
    sink_->setPcmOutput(std::move(output));
    return MMSYSERR_NOERROR;
}

// inCallback_ covers a report already taken from reports_ whose callback has not returned.
bool ZmiStream::quiet() const {
    return schedulerIdle_ && reports_.empty() && !inCallback_;
}

double ZmiStream::streamMicros(double now) const {
    if (!running_) {
        return pausedMicros_;
    }
    return resumedMicros_ + (now - resumedAt_) * 1e6;
}

double ZmiStream::clockTimeOf(double micros) const {
    return resumedAt_ + (micros - resumedMicros_) / 1e6;
}

// Sends each due event at its own due time rather than now, so a late pass does not shift the
// music. Stops at the first event still ahead and leaves it for the next pass.
void ZmiStream::playDue() {
    double now = clock_->seconds();
    while (running_ && !queue_.empty()) {
        LPMIDIHDR head = queue_.front();
        DWORD length = head->dwBytesRecorded;
        if (headOffset_ + kEventSize > length) {
            // Also a buffer without events, or one ending in a partial event.
            finishHead();
            continue;
        }
        const char* event = head->lpData + headOffset_;
        DWORD delta = readWord(event);
        DWORD word = readWord(event + 8);
        // 480 ticks at tempo 500000 and division 480 make 500000 microseconds.
        double due = lastEventMicros_ + static_cast<double>(delta) * tempo_ / division_;
        if (due > streamMicros(now) + kDueSlackMicros) {
            break;
        }
        double at = clockTimeOf(due);
        lastEventMicros_ = due;
        DWORD size = kEventSize;
        // A long event of 5 bytes takes 12 + 8 and is stepped over; nothing of it reaches the
        // sink, but its delta still counts.
        if (word & MEVT_F_LONG) {
            // Long events carry their parameters after the word, padded to whole words.
            size += (MEVT_EVENTPARM(word) + 3) & ~3u;
        } else {
            switch (MEVT_EVENTTYPE(word & ~MEVT_F_CALLBACK)) {
                case MEVT_SHORTMSG:
                    sink_->message(at, MEVT_EVENTPARM(word));
                    break;
                case MEVT_TEMPO:
                    if (MEVT_EVENTPARM(word) != 0) {
                        tempo_ = MEVT_EVENTPARM(word);
                        sink_->tempo(at, tempo_);
                    }
                    break;
                default:
                    break;
            }
        }
        headOffset_ += size;
        // Hands the buffer back with its last event, not when the next buffer's first one is due.
        if (headOffset_ >= length) {
            finishHead();
        }
    }
    // Also while paused, so notes still sounding can go on being rendered, and after the messages
    // due before now.
    sink_->advanceTo(now);
}

// Leaves lastEventMicros_ alone, so the next buffer's first delta counts from this one's last
// event. The flags change before the report, so the callback may queue the buffer again.
void ZmiStream::finishHead() {
    LPMIDIHDR head = queue_.front();
    queue_.pop_front();
    headOffset_ = 0;
    head->dwFlags = (head->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    post(MOM_DONE, reinterpret_cast<DWORD_PTR>(head));
}

void ZmiStream::giveAllBack() {
    while (!queue_.empty()) {
        finishHead();
    }
}

// Sends controller 123 with value 0 on each channel; for channel 2 the message is 0x7BB2.
void ZmiStream::allNotesOff(double time) {
    for (DWORD channel = 0; channel < 16; ++channel) {
        sink_->message(time, 0xB0 | channel | 123 << 8);
    }
}

void ZmiStream::post(UINT message, DWORD_PTR parameter) {
    if (!callback_) {
        return;
    }
    reports_.push_back({message, parameter});
    callbackWake_.notify_all();
}

void ZmiStream::schedulerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closing_) {
        wake_ = false;
        playDue();
        bool realTime = clock_->followsRealTime();
        double next = -1.0;
        if (realTime && running_ && !queue_.empty()) {
            const LPMIDIHDR head = queue_.front();
            if (headOffset_ + kEventSize <= head->dwBytesRecorded) {
                DWORD delta = readWord(head->lpData + headOffset_);
                next = clockTimeOf(lastEventMicros_ + static_cast<double>(delta) * tempo_ / division_);
            }
        }
        schedulerIdle_ = true;
        quietChanged_.notify_all();
        if (wake_) {
            continue;
        }
        // A clock moved by hand gives no time to sleep for, so only a wake or closing ends the
        // wait.
        if (!realTime) {
            schedulerWake_.wait(lock, [this] { return wake_ || closing_; });
            continue;
        }
        double now = clock_->seconds();
        // With no event waiting it looks again after a second, else when the next one is due; a
        // time already past gives another pass at once.
        double wait = next < 0 ? 1.0 : next - now;
        if (sink_->rendersSound()) {
            wait = std::min(wait, kRenderPeriod);
        }
        if (wait > 0) {
            schedulerWake_.wait_for(lock, std::chrono::duration<double>(wait),
                                    [this] { return wake_ || closing_; });
        }
    }
}

void ZmiStream::callbackLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        callbackWake_.wait(lock, [this] { return !reports_.empty() || closing_; });
        // Woken without a report means closing; pending reports are delivered first.
        if (reports_.empty()) {
            break;
        }
        Report report = reports_.front();
        reports_.pop_front();
        // Set before the lock goes, so quiet() cannot hold between taking a report and delivering
        // it.
        inCallback_ = true;
        lock.unlock();
        callback_(reinterpret_cast<HMIDIOUT>(handle_), report.message, instance_, report.parameter, 0);
        lock.lock();
        inCallback_ = false;
        quietChanged_.notify_all();
    }
}
