/*
 * Tests streams end to end through the midiStream calls, on a clock that moves only when a test
 * moves it. The fixture opens a stream with the null output at division 480, and its helpers queue
 * buffers and advance the clock. Each advance waits for the stream's threads to come to rest, so a
 * test can then read the recorded messages and finished buffers without sleeping. Two further
 * tests open devices without the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "ZmiClock.h"
#include "ZmiMachine.h"
#include "ZmiMidi.h"

namespace {

// now is atomic because the stream's scheduler reads it while the test moves it. As the clock
// follows no real time, the scheduler sleeps until a call wakes it.
class StepClock : public ZmiClock {
public:
    double seconds() override { return now.load(); }
    bool followsRealTime() override { return false; }
    std::atomic<double> now{10.0};
};

// What the callback was given, and an optional refill it runs on MOM_DONE.
struct Callbacks {
    std::mutex mutex;
    std::vector<UINT> messages;
    std::vector<LPMIDIHDR> done;
    std::function<void(HMIDIOUT, LPMIDIHDR)> onDone;
};

// Runs on the stream's callback thread. The refill is copied and called with the mutex released,
// so it may use helpers that take it.
void CALLBACK_proc(HMIDIOUT out, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* calls = reinterpret_cast<Callbacks*>(instance);
    std::function<void(HMIDIOUT, LPMIDIHDR)> refill;
    {
        std::lock_guard<std::mutex> guard(calls->mutex);
        calls->messages.push_back(message);
        if (message == MOM_DONE) {
            calls->done.push_back(reinterpret_cast<LPMIDIHDR>(p1));
            refill = calls->onDone;
        }
    }
    if (refill) {
        refill(out, reinterpret_cast<LPMIDIHDR>(p1));
    }
}

// lpData points into this object's own data, so a copy would still point at the original's.
struct Buffer {
    std::vector<char> data = std::vector<char>(1024);
    MIDIHDR header{};
    Buffer() {
        header.lpData = data.data();
        header.dwBufferLength = 1024;
    }
    // Appends a 12-byte event; the 1024 bytes hold at most 85 of them.
    void add(DWORD delta, DWORD word) {
        DWORD words[3] = {delta, 0, word};
        std::memcpy(data.data() + header.dwBytesRecorded, words, 12);
        header.dwBytesRecorded += 12;
    }
};

class ZmiStreamTest : public ::testing::Test {
protected:
    ZmiStreamTest() {
        ZmiMachine::reset();
        setenv("HALVORN_MIDI", "null", 1);
        UINT device = MIDI_MAPPER;
        EXPECT_EQ(midiStreamOpen(&stream_, &device, 1, reinterpret_cast<DWORD_PTR>(&CALLBACK_proc),
                                 reinterpret_cast<DWORD_PTR>(&calls_), CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        ZmiStreamSetClock(stream_, &clock_);
        MIDIPROPTIMEDIV division{sizeof(MIDIPROPTIMEDIV), 480};
        EXPECT_EQ(midiStreamProperty(stream_, reinterpret_cast<BYTE*>(&division),
                                     MIDIPROP_SET | MIDIPROP_TIMEDIV),
                  MMSYSERR_NOERROR);
    }
    ~ZmiStreamTest() override {
        // Stop empties the queue, which close requires, and the clock call waits until the
        // buffers' reports are delivered.
        midiStreamStop(stream_);
        ZmiStreamClockMoved(stream_);
        EXPECT_EQ(midiStreamClose(stream_), MMSYSERR_NOERROR);
        EXPECT_EQ(ZmiMachine::openStreams(), 0);
    }
    HMIDIOUT out() { return reinterpret_cast<HMIDIOUT>(stream_); }
    void queue(Buffer& buffer) {
        ASSERT_EQ(midiOutPrepareHeader(out(), &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(midiStreamOut(stream_, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    // Zero seconds is useful too: it only waits for due events and callbacks.
    void advance(double seconds) {
        clock_.now = clock_.now + seconds;
        ZmiStreamClockMoved(stream_);
    }
    std::vector<std::pair<double, uint32_t>> messages() {
        std::vector<std::pair<double, uint32_t>> found;
        for (const ZmiRecord& r : ZmiMachine::recorded()) {
            // Leaves out all-notes-off on any channel: 0x7BB5 & 0xFFF0 is 0x7BB0.
            if (r.kind == ZmiRecord::Message && (r.value & 0xFFF0) != (0xB0 | 123 << 8)) {
                found.emplace_back(r.time, r.value);
            }
        }
        return found;
    }
    size_t doneCount() {
        std::lock_guard<std::mutex> guard(calls_.mutex);
        return calls_.done.size();
    }

    StepClock clock_;
    Callbacks calls_;
    HMIDISTRM stream_ = nullptr;
};

TEST_F(ZmiStreamTest, EventsPlayAtTheDivisionAndTempoOnTheClock) {
    Buffer buffer;
    buffer.add(0, 0x403C90);
    buffer.add(480, 0x003C80);                          // one quarter at 500000: 0.5 s
    buffer.add(0, static_cast<DWORD>(MEVT_TEMPO) << 24 | 250000);
    buffer.add(480, 0x403E90);                          // one quarter at 250000: 0.25 s
    queue(buffer);
    advance(5.0);
    EXPECT_TRUE(messages().empty()) << "a stream opens paused";
    // The clock stands at 15.0 here, which becomes the start of the music.
    ASSERT_EQ(midiStreamRestart(stream_), MMSYSERR_NOERROR);
    advance(0.0);
    advance(0.49);
    // At 15.49 the music is at 490000, short of the second note's 500000.
    ASSERT_EQ(messages().size(), 1u);
    advance(0.25);
    // At 15.74 the second note has played, but the last event, due at 750000, keeps the buffer
    // queued.
    EXPECT_EQ(doneCount(), 0u);
    advance(0.01);
    auto played = messages();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_DOUBLE_EQ(played[0].first, 15.0);
    EXPECT_DOUBLE_EQ(played[1].first, 15.5);
    EXPECT_DOUBLE_EQ(played[2].first, 15.75);
    EXPECT_EQ(played[2].second, 0x403E90u);
    ASSERT_EQ(doneCount(), 1u);
    EXPECT_EQ(buffer.header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
}

TEST_F(ZmiStreamTest, PauseHoldsTheMusicAndRestartGoesOnFromThere) {
    Buffer buffer;
    buffer.add(480, 0x403C90);
    queue(buffer);
    midiStreamRestart(stream_);
    advance(0.25);
    midiStreamPause(stream_);
    advance(10.0);
    EXPECT_TRUE(messages().empty());
    midiStreamRestart(stream_);
    advance(0.25);
    auto played = messages();
    ASSERT_EQ(played.size(), 1u);
    // Paused at 10.25 with half the delta played and resumed at 20.25, the other 0.25 s ends at
    // 20.5.
    EXPECT_DOUBLE_EQ(played[0].first, 20.5);
}

TEST_F(ZmiStreamTest, TheCallbackRefillsFromItsOwnThreadAndEmptyBuffersComeBack) {
    Buffer a, b;
    a.add(0, 0x403C90);
    queue(a);
    queue(b);  // no events
    std::atomic<int> refills{0};
    calls_.onDone = [&](HMIDIOUT out, LPMIDIHDR header) {
        if (refills++ == 0) {
            header->dwBytesRecorded = 0;
            Buffer* mine = header == &a.header ? &a : &b;
            mine->add(96, 0x403D90);
            EXPECT_EQ(midiStreamOut(reinterpret_cast<HMIDISTRM>(out), header, sizeof(MIDIHDR)),
                      MMSYSERR_NOERROR);
        }
    };
    midiStreamRestart(stream_);
    advance(0.0);
    // Both buffers are back although b has no events; the refilled one is queued again and not yet
    // due.
    EXPECT_EQ(doneCount(), 2u);
    // 96 ticks last 0.1 s. In doubles 10.1 - 10.0 falls just short of 0.1, which the stream's
    // one-microsecond slack makes up for.
    advance(0.1);
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(doneCount(), 3u);
    // The callback refers to locals of this test, so the stream is brought to rest before they go.
    midiStreamStop(stream_);
    advance(0.0);
}

TEST_F(ZmiStreamTest, StopGivesEveryBufferBackAndSilencesAllChannels) {
    Buffer a, b;
    // 4800 ticks are 5 s, so with the clock standing still both buffers stay queued until the
    // stop.
    a.add(4800, 0x403C90);
    queue(a);
    queue(b);
    midiStreamRestart(stream_);
    EXPECT_EQ(midiStreamClose(stream_), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midiOutUnprepareHeader(out(), &a.header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    ASSERT_EQ(midiStreamStop(stream_), MMSYSERR_NOERROR);
    advance(0.0);
    EXPECT_EQ(doneCount(), 2u);
    int notesOff = 0;
    for (const ZmiRecord& r : ZmiMachine::recorded()) {
        notesOff += (r.value & 0xFFF0) == (0xB0 | 123 << 8);
    }
    EXPECT_EQ(notesOff, 16);
    EXPECT_EQ(midiOutUnprepareHeader(out(), &a.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
}

TEST_F(ZmiStreamTest, MisusedCallsAreRefused) {
    Buffer buffer;
    buffer.add(0, 0x403C90);
    EXPECT_EQ(midiStreamOut(stream_, &buffer.header, sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
    // Prepared from here on, so the next two refusals come from the sizes alone.
    midiOutPrepareHeader(out(), &buffer.header, sizeof(MIDIHDR));
    EXPECT_EQ(midiStreamOut(stream_, &buffer.header, sizeof(MIDIHDR) - 1), MMSYSERR_INVALPARAM);
    // More than the 1024 bytes of the buffer, yet a multiple of 4, so only the length check can
    // refuse it.
    buffer.header.dwBytesRecorded = 2000;
    EXPECT_EQ(midiStreamOut(stream_, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
    // Its address was never given out as a stream handle.
    int stale = 0;
    EXPECT_EQ(midiStreamRestart(reinterpret_cast<HMIDISTRM>(&stale)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutShortMsg(reinterpret_cast<HMIDIOUT>(&stale), 0x90), MMSYSERR_INVALHANDLE);
    // Bit 0x8000 is set, which marks a division that is not in ticks per quarter note.
    MIDIPROPTIMEDIV smpte{sizeof(MIDIPROPTIMEDIV), 0xE728};
    EXPECT_EQ(midiStreamProperty(stream_, reinterpret_cast<BYTE*>(&smpte), MIDIPROP_SET | MIDIPROP_TIMEDIV),
              MMSYSERR_INVALPARAM);
    MIDIPROPTEMPO zero{sizeof(MIDIPROPTEMPO), 0};
    EXPECT_EQ(midiStreamProperty(stream_, reinterpret_cast<BYTE*>(&zero), MIDIPROP_SET | MIDIPROP_TEMPO),
              MMSYSERR_INVALPARAM);
}

TEST(ZmiDeviceTest, WithoutADeviceNothingOpens) {
    ZmiMachine::reset();
    ZmiMachine::setDeviceAbsent(true);
    // Not null to begin with, to show that a failed open clears it.
    HMIDISTRM stream = reinterpret_cast<HMIDISTRM>(1);
    UINT device = MIDI_MAPPER;
    EXPECT_EQ(midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
    ZmiMachine::reset();
}

// A font the setting names that is not there is the setting's fault: MIDI still plays, in
// time and silently, as with null.
TEST(ZmiDeviceTest, FluidSynthWithoutItsFontPlaysSilently) {
    ZmiMachine::reset();
    setenv("HALVORN_MIDI", "fluidsynth", 1);
    setenv("HALVORN_SOUNDFONT", "/nonexistent/font.sf2", 1);
    HMIDISTRM stream = nullptr;
    UINT device = MIDI_MAPPER;
    EXPECT_EQ(midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_NE(stream, nullptr);
    if (stream) midiStreamClose(stream);
    EXPECT_EQ(midiOutGetNumDevs(), 1u);
    // Removed so that later tests do not inherit them.
    unsetenv("HALVORN_SOUNDFONT");
    unsetenv("HALVORN_MIDI");
}

}  // namespace
