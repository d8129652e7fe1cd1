/*
 * Runs ZmWin32MidiPlayer on the "null" MIDI output with a clock moved by hand, and checks the
 * messages, their times and the open streams that ZmiMachine reports. play() makes a file and
 * waits until the player is past initialising, start() starts it at the clock's present time, and
 * advance() moves the clock and then settles. Reading the record without settling first could miss
 * messages that are due. ZmiMachine's state is shared by the whole process, so the fixture resets
 * it for each test. Files and devices that make the player fail go through failedStart() instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "MidiFileBuilder.h"
#include "ZmCatastrophicErrorEvent.h"
#include "ZmFilenameDataSource.h"
#include "ZmManualTimeSource.h"
#include "ZmTimeBase.h"
#include "ZmWin32MidiPlayer.h"
#include "ZmSoundDeviceProbe.h"
#include "ZmiMachine.h"
#include "support/EventQueue.h"
#include "support/HangLimit.h"
#include "support/TestManager.h"

namespace {

// A file source whose data arrives when the test says, so listeners are in place first.
class HeldFileSource : public ZmFilenameDataSource {
public:
    using ZmFilenameDataSource::ZmFilenameDataSource;
    char dataAvailable() override { return released ? 1 : 0; }
    // Atomic because the test sets it while the player's thread may be asking for data.
    std::atomic<bool> released{false};
};

// Gives the first catastrophic code that is not 0, or 0 when the queue gives no more events. The
// code is read before unref(), since the event may be gone after it.
ZmResult catastrophicCode(EventQueue& events) {
    while (ZmEvent* event = events.next()) {
        ZmResult code = event->getEventType() == ZM_CATASTROPHIC_ERROR_EVENT
                            ? static_cast<ZmCatastrophicErrorEvent*>(event)->getResult()
                            : 0;
        event->unref();
        if (code) {
            return code;
        }
    }
    return 0;
}

// The mask drops the channel's four bits and keeps the message type and controller, so 0x6407B0
// and 0x6407B9 both match as volume 100 on channels 0 and 9.
bool isVolume(const ZmiRecord& r) {
    return r.kind == ZmiRecord::Message && (r.value & 0xFFF0) == (0xB0 | 7 << 8);
}

// Note off is 0x8n and note on is 0x9n; the mask 0xE0 leaves out the bit that tells them apart, so
// both match.
bool isNote(const ZmiRecord& r) {
    return r.kind == ZmiRecord::Message && (r.value & 0xE0) == 0x80;
}

class ZmWin32MidiPlayerTest : public ::testing::Test {
protected:
    ZmWin32MidiPlayerTest() {
        // The output is chosen and the machine reset before the manager exists, and the probe
        // result is cleared so that one test's device does not decide for the next.
        setenv("HALVORN_MIDI", "null", 1);
        ZmiMachine::reset();
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
        manager_ = new TestManager(&time_);
        manager_->initSubSystem(ZmManager::kTimers | ZmManager::kAudio);
    }
    ~ZmWin32MidiPlayerTest() override {
        // The listener goes before the player it listens to, and the player before its manager is
        // closed. file_ and source_ are members, so they outlast the player.
        events_.reset();
        delete player_;
        manager_->closeManager();
        EXPECT_EQ(ZmiMachine::openStreams(), 0);
    }

    // Tempo 500000 at division 480: a quarter note is half a second.
    void play(const Bytes& track) {
        file_ = std::make_unique<TempFile>(midiFile(0, 480, {tempoEvent(0, 500000) + track + kEndOfTrack}));
        source_ = std::make_unique<ZmFilenameDataSource>(file_->path());
        player_ = new ZmWin32MidiPlayer(manager_, source_.get());
        ASSERT_TRUE(waitUntil([&] { return player_->getState() != ZmNode::INITIALIZING &&
                                           player_->getState() != ZmNode::UNINITIALIZED; }));
        events_ = std::make_unique<EventQueue>(player_);
        ASSERT_EQ(player_->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
    }
    void start() {
        ASSERT_EQ(player_->startAtTime(manager_->getMasterTimeBase()->getRefTime()), ZM_OK);
        settle();
    }
    // Lets the player thread finish its pass, then the stream catch up with the clock.
    void settle() {
        player_->getState();
        player_->getState();
        // Moves no time; it is called for the stream, which catches up with the present time when
        // the clock is advanced.
        time_.advance(0.0);
    }
    void advance(double seconds) {
        time_.advance(seconds);
        settle();
    }
    std::vector<ZmiRecord> notes() {
        std::vector<ZmiRecord> found;
        for (const ZmiRecord& r : ZmiMachine::recorded()) {
            if (isNote(r)) {
                found.push_back(r);
            }
        }
        return found;
    }
    std::vector<uint32_t> volumes() {
        std::vector<uint32_t> found;
        for (const ZmiRecord& r : ZmiMachine::recorded()) {
            if (isVolume(r)) {
                // The third byte of the message is the volume.
                found.push_back(r.value >> 16);
            }
        }
        return found;
    }
    // Looks through one drain() of the queue and drops the rest of that batch, so ask for events
    // in the order they are posted.
    bool sawEvent(ZmEventType_s type) {
        for (ZmEventType_s t : events_->drain()) {
            if (t == type) {
                return true;
            }
        }
        return false;
    }

    // The catastrophic code of a player made for bytes.
    ZmResult failedStart(const Bytes& bytes) {
        delete player_;
        file_ = std::make_unique<TempFile>(bytes);
        auto source = std::make_unique<HeldFileSource>(file_->path());
        // The source still holds its data back here, so the failure cannot be posted before the
        // queue below is listening.
        player_ = new ZmWin32MidiPlayer(manager_, source.get());
        EventQueue events(player_);
        source->released = true;
        ZmResult code = catastrophicCode(events);
        // The queue lets go before the player is deleted, and the source, a local, outlives both
        // steps. Clearing player_ keeps the destructor from deleting it again.
        events.detach();
        delete player_;
        player_ = nullptr;
        return code;
    }

    // Declared first, so it is destroyed last: the manager is given its address.
    ZmManualTimeSource time_{1000.0};
    TestManager* manager_;
    std::unique_ptr<TempFile> file_;
    std::unique_ptr<ZmFilenameDataSource> source_;
    ZmWin32MidiPlayer* player_ = nullptr;
    std::unique_ptr<EventQueue> events_;
};

// The delta 83 60 is 3 * 128 + 96 = 480 ticks, one quarter note, so the note lasts half a second
// in a file from play().
const Bytes kOneNote = {0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00};  // off at 480

TEST_F(ZmWin32MidiPlayerTest, AOneBufferFileEndsOnceBothBuffersAreBack) {
    play(kOneNote);
    EXPECT_EQ(player_->getDuration().getValue(), 0.5);
    start();
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_TRUE(sawEvent(ZM_ACTIVE_EVENT));
    // At 0.4 s the note off is not yet due; the next 0.1 s brings the clock to it.
    advance(0.4);
    EXPECT_EQ(player_->getState(), ZmNode::STARTED);
    advance(0.1);
    ASSERT_EQ(notes().size(), 2u);
    EXPECT_DOUBLE_EQ(notes()[1].time - notes()[0].time, 0.5);
    ASSERT_TRUE(waitUntil([&] { return player_->getState() == ZmNode::STOPPED; }));
    EXPECT_TRUE(sawEvent(ZM_END_OF_MEDIA_EVENT));
    EXPECT_EQ(ZmiMachine::openStreams(), 0);
}

TEST_F(ZmWin32MidiPlayerTest, ALoopingPlayerPlaysTheFileAgainFromTheTop) {
    play(kOneNote);
    player_->setLoop(1);
    start();
    advance(0.5);
    // The player starts the next lap on its thread when the last one's buffers are back, which
    // on a busy machine may be after the clock last moved: the stream catches up with the
    // clock at each look.
    ASSERT_TRUE(waitUntil([&] {
        // Settling moves no time, so the count stops at three: on and off from the first lap, and
        // the second lap's note on.
        settle();
        return notes().size() == 3;
    }));
    EXPECT_EQ(notes()[2].value, 0x403C90u);
    EXPECT_EQ(player_->getState(), ZmNode::STARTED);
    EXPECT_EQ(ZmiMachine::openStreams(), 1);
}

TEST_F(ZmWin32MidiPlayerTest, OnlyTheFilesChannelsStartAtFullVolume) {
    play(Bytes{0x00, 0x99, 0x24, 0x40} + kOneNote);
    start();
    // The start sends one volume for each of the 16 channels, in channel order. The file plays on
    // 9 (status 0x99) and 0 (0x90); the others get 0.
    std::vector<uint32_t> expected(16, 0);
    expected[0] = expected[9] = 100;
    EXPECT_EQ(volumes(), expected);
}

TEST_F(ZmWin32MidiPlayerTest, GainIsCheckedKeptAndAppliedToTheVolumes) {
    play(kOneNote);
    // A gain outside 0 to 1 is refused and leaves the old one, here 1, in place.
    EXPECT_EQ(player_->setGain(1.5f), ZM_FAIL);
    EXPECT_EQ(player_->setGain(-0.1f), ZM_FAIL);
    EXPECT_EQ(player_->getGain(), 1.0f);
    EXPECT_EQ(player_->setGain(0.5f), ZM_FAIL) << "not started: kept for the start";
    start();
    EXPECT_EQ(volumes()[0], 50u);
    // Cleared so that the 16 volumes counted below come from the gain change alone: 100 * 0.25 =
    // 25 on channel 0.
    ZmiMachine::clearRecorded();
    EXPECT_EQ(player_->setGain(0.25f), ZM_OK);
    settle();
    auto sent = volumes();
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_EQ(sent[0], 25u);
}

TEST_F(ZmWin32MidiPlayerTest, TheRateScalesTheTempoFromTheNextBuffer) {
    Bytes track;
    for (int i = 0; i < 40; ++i) {
        // 96 ticks are a fifth of a quarter note, 0.1 s at the file's tempo and 0.05 s at rate 2.
        track = track + Bytes{0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00};  // 96 ticks apart
    }
    play(track);
    start();
    float rate = 2.0f;
    ASSERT_EQ(player_->setRate(&rate), ZM_OK);
    advance(3.0);
    bool halved = false;
    for (const ZmiRecord& r : ZmiMachine::recorded()) {
        halved = halved || (r.kind == ZmiRecord::Tempo && r.value == 250000);
    }
    EXPECT_TRUE(halved);
    std::vector<double> noteOns;
    for (const ZmiRecord& r : notes()) {
        if ((r.value & 0xF0) == 0x90) {
            noteOns.push_back(r.time);
        }
    }
    ASSERT_EQ(noteOns.size(), 40u);
    // The first notes were converted before the rate changed and keep their 0.1 s; the last ones
    // come from later buffers, under the tempo of 250000.
    EXPECT_NEAR(noteOns[1] - noteOns[0], 0.1, 1e-6);
    EXPECT_NEAR(noteOns[39] - noteOns[38], 0.05, 1e-6);
}

TEST_F(ZmWin32MidiPlayerTest, AStopRequestClosesTheStreamAndTheNextStartPlaysFromTheTop) {
    play(kOneNote);
    start();
    EXPECT_EQ(ZmiMachine::openStreams(), 1);
    player_->stop();
    EXPECT_EQ(ZmiMachine::openStreams(), 0);
    // Without this the note on from the first start would be counted with the second's.
    ZmiMachine::clearRecorded();
    start();
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_EQ(notes()[0].value, 0x403C90u);
    advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return player_->getState() == ZmNode::STOPPED; }));
    EXPECT_EQ(notes().size(), 2u);
}

TEST_F(ZmWin32MidiPlayerTest, TheStopTimeClosesTheStreamBeforeTheStopEvent) {
    play(kOneNote);
    start();
    // The stop falls 0.2 s in, between the note on at 0 and the note off at 0.5 s, so one note
    // message is recorded.
    ASSERT_EQ(player_->stopAtTime(manager_->getMasterTimeBase()->getRefTime() + ZmTime(0, 200000)), ZM_OK);
    advance(0.3);
    ASSERT_TRUE(waitUntil([&] { return player_->getState() == ZmNode::STOPPED; }));
    EXPECT_EQ(ZmiMachine::openStreams(), 0);
    EXPECT_TRUE(sawEvent(ZM_STOP_AT_TIME_EVENT));
    EXPECT_EQ(notes().size(), 1u);
}

TEST_F(ZmWin32MidiPlayerTest, ThePortSideIsFixed) {
    play(kOneNote);
    ZmAudioOutputPort* port = nullptr;
    EXPECT_EQ(player_->getNewAudioPort(&port), ZM_OK);
    // The player is its own port. The cast matters because the port base may lie at another
    // address than the player.
    EXPECT_EQ(port, static_cast<ZmAudioOutputPort*>(player_));
    EXPECT_EQ(port->getPan(), 0.0f);
    EXPECT_EQ(port->setPan(0.7f), ZM_OK);
    EXPECT_EQ(port->getLocation(), nullptr);
    EXPECT_EQ(port->getSpatialize(), 0);
    EXPECT_EQ(port->getChannelType(), MIDI);
}

TEST_F(ZmWin32MidiPlayerTest, RevokingTheChannelStopsAndAGrantStartsFromTheTop) {
    play(kOneNote);
    start();
    ZmAudioOutputPort* port = player_;
    ASSERT_EQ(port->revokeChannel(), ZM_OK);
    EXPECT_EQ(ZmiMachine::openStreams(), 0);
    // Losing the channel closes the stream but does not stop the player, which is why a grant
    // alone is enough to make it play again.
    EXPECT_EQ(player_->getState(), ZmNode::STARTED);
    ZmiMachine::clearRecorded();
    ASSERT_EQ(port->grantChannel(), ZM_OK);
    time_.advance(0.0);
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_EQ(notes()[0].value, 0x403C90u);
}

TEST(ZmWin32MidiProbeTest, TheProbeOpensAStreamOnlyWhenThereIsADevice) {
    setenv("HALVORN_MIDI", "null", 1);
    for (bool absent : {false, true}) {
        ZmiMachine::reset();
        ZmiMachine::setDeviceAbsent(absent);
        ZmSoundDeviceProbe probe;
        EXPECT_EQ(probe.openAndCloseMidi(), !absent) << absent;
        EXPECT_EQ(ZmiMachine::openStreams(), 0);
    }
    // Brings the device back for the tests that follow.
    ZmiMachine::reset();
}

TEST_F(ZmWin32MidiPlayerTest, WithoutAMidiDeviceThePlayerCannotRender) {
    // The fixture's manager was made with a device present. A new one is needed, made after the
    // device is gone and the probe result cleared; the destructor closes it in place of the first.
    manager_->closeManager();
    ZmiMachine::setDeviceAbsent(true);
    ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
    manager_ = new TestManager(&time_);
    manager_->initSubSystem(ZmManager::kTimers | ZmManager::kAudio);
    EXPECT_EQ(failedStart(midiFile(0, 96, {kOneNote + kEndOfTrack})), ZM_MIDI_UNAVAILABLE);
    ZmiMachine::reset();
    ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
}

TEST_F(ZmWin32MidiPlayerTest, ADamagedFileFailsTheParser) {
    // A data byte with no status before it, then an SMPTE division: both end in the same code.
    EXPECT_EQ(failedStart(midiFile(0, 96, {Bytes{0x00, 0x3C, 0x40}})), ZM_MIDI_FILE_OPEN_FAILED);
    EXPECT_EQ(failedStart(midiFile(0, 0xE728, {kOneNote})), ZM_MIDI_FILE_OPEN_FAILED);
}

}  // namespace
