// The mixer's ports: opening and the slot table, duplicate groups, the parameters and
// their sentinels, channels, and ports that outlive a closing of DirectSound.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZmWin32AudioOutputPort.h"
#include "ZptMutex.h"
#include "support/HangLimit.h"
#include "support/TestMixer.h"

namespace {

// Drives ports through a mixer and compares up to three views of a setting: the port's getter, the
// mixer's record for the slot, and the DirectSound buffer itself. A test calls open for a mixer of
// a chosen DirectX version, openPort for a slot in its table, and then grantChannel, since the
// buffer exists only from that point. Version 0x200 gives panning but refuses duplicates; 0x501
// gives 3D positions and duplicate groups but refuses panning. The fixture owns the mixer and the
// ports get a plain pointer to it. Live objects are counted only after the mixer has closed.
class ZmWin32AudioOutputPortTest : public ZdsSoundTest {
protected:
    void TearDown() override {
        // Tests that reset the mixer themselves arrive here with none, hence the check. Closing
        // must come before the count below, because an open mixer may still hold buffers.
        if (mixer) mixer->closeMixer();
        mixer.reset();
        EXPECT_EQ(ZdsMachine::liveObjects(), 0) << "every buffer is released";
        ZdsSoundTest::TearDown();
    }

    // An open mixer; DirectX 0x200 has no 3D sound, so ports pan.
    TestMixer& open(unsigned long dxVersion) {
        // The assignment destroys any earlier mixer, and references obtained through record() die
        // with it. Tests that open a second one close the first beforehand.
        mixer = std::make_unique<TestMixer>(nullptr, dxVersion);
        EXPECT_EQ(mixer->initMixer(&window), ZM_OK);
        EXPECT_EQ(mixer->initDirectSound(), ZM_OK);
        return *mixer;
    }

    // A 16-bit stereo 22050 Hz port of one second.
    std::unique_ptr<ZmWin32AudioOutputPort> openPort(char streaming = 1, char resident = 0) {
        auto port = std::make_unique<ZmWin32AudioOutputPort>(mixer.get());
        // One second is 22050 sample frames of 4 bytes, which makes 88200. The port is only opened
        // here; callers ask for a channel themselves when they need a buffer.
        ZmWin32AudioPortConfig config(ZM_CHANNELS_STEREO, ZM_SAMPLE_16BIT, 22050, 88200, streaming, resident);
        EXPECT_EQ(port->openPort(&config), ZM_OK);
        return port;
    }

    // The mixer answers null for a free slot and the result is dereferenced unchecked, so the port
    // must be open. The reference looks into the mixer's own record, so later changes show through
    // it.
    ZmWin32AudioPortData& record(const ZmWin32AudioOutputPort& port) { return *mixer->port(port.getPortNumber()); }

    static LONG volumeOf(ZmWin32AudioPortData& record) {
        // DirectSound volumes run from -10000 to 0, so a 1 left over from a failed call cannot
        // match an expected value. The record needs a buffer, hence a granted channel.
        LONG volume = 1;
        EXPECT_EQ(record.buffer->GetVolume(&volume), DS_OK);
        return volume;
    }
    static LONG panOf(ZmWin32AudioPortData& record) {
        // No test expects a pan of 1, so an untouched variable shows up as a mismatch.
        LONG pan = 1;
        EXPECT_EQ(record.buffer->GetPan(&pan), DS_OK);
        return pan;
    }

    int window = 0;
    std::unique_ptr<TestMixer> mixer;
};

TEST_F(ZmWin32AudioOutputPortTest, GainBecomesClampedHundredthsOfADecibel) {
    open(0x200);
    auto port = openPort();
    ASSERT_EQ(port->grantChannel(), ZM_OK);
    // Volume is 2000 * log10(gain), held within -10000 to 0: 0.5 gives -602, while 5e-6 would give
    // about -10602 and is cut to -10000. Only a gain outside 0 to 1 changes the stored value and
    // the answer; the cut at the quiet end leaves both alone.
    const struct {
        float gain;
        ZmResult answer;
        float stored;
        LONG volume;
    } cases[] = {
        {0.0f, ZM_OK, 0.0f, -10000},
        {-0.5f, ZM_PORT_GAIN_CLAMPED, 0.0f, -10000},
        {2.0f, ZM_PORT_GAIN_CLAMPED, 1.0f, 0},
        {0.5f, ZM_OK, 0.5f, -602},
        {1.0f, ZM_OK, 1.0f, 0},
        {5e-6f, ZM_OK, 5e-6f, -10000},  // below what the buffer takes: clamped, not kept
    };
    for (const auto& c : cases) {
        ASSERT_EQ(port->playPort(1), ZM_OK);
        // Starting each case from 0.5 makes sure that the values read below come from this case
        // and not from the one before, since neighbouring cases share a volume.
        ASSERT_EQ(port->setGain(0.5f), ZM_OK);
        EXPECT_EQ(port->setGain(c.gain), c.answer) << c.gain;
        EXPECT_FLOAT_EQ(port->getGain(), c.stored) << c.gain;
        EXPECT_EQ(record(*port).volume, c.volume) << c.gain;
        EXPECT_EQ(volumeOf(record(*port)), c.volume) << c.gain << ": the buffer has it too";
        EXPECT_EQ(record(*port).playing, 1) << c.gain << ": a muted voice plays on unheard";
    }
}

// A muted voice keeps time with its clip: unmuted, it is heard where the clip has got to.
TEST_F(ZmWin32AudioOutputPortTest, MutingStopsNoPort) {
    // The copy below needs 3D sound, which this version has; with 0x200 duplicatePort would refuse
    // it.
    open(0x501);
    auto resident = openPort(0, 1);
    auto leader = openPort();
    ZmWin32AudioOutputPort copy(mixer.get());
    ASSERT_EQ(leader->duplicatePort(&copy), ZM_OK);
    // Covers a resident port, a streaming leader and a member of its group, so that none of the
    // three kinds is stopped by a gain of zero.
    for (auto* port : {resident.get(), leader.get(), &copy}) {
        ASSERT_EQ(port->grantChannel(), ZM_OK);
        ASSERT_EQ(port->playPort(1), ZM_OK);
        EXPECT_EQ(port->setGain(0.0f), ZM_OK);
        EXPECT_EQ(record(*port).playing, 1) << "port " << port->getPortNumber();
    }
}

TEST_F(ZmWin32AudioOutputPortTest, PanIsHundredthsOfADecibelOnTheQuietSideAndAbsentWith3D) {
    open(0x200);
    auto port = openPort();
    ASSERT_EQ(port->grantChannel(), ZM_OK);
    // The size is -4000 * log10(1 - |pan|) and the sign is that of the pan: 0.5 gives 1204. At 1.0
    // the logarithm has no finite value, and 0.9999999 would give well over 20000, so both end at
    // the limit of 10000.
    const struct {
        float pan;
        LONG hundredths;
    } cases[] = {{0.5f, 1204}, {-0.5f, -1204}, {0.0f, 0}, {1.0f, 10000}, {-1.0f, -10000}, {0.9999999f, 10000}};
    for (const auto& c : cases) {
        EXPECT_EQ(port->setPan(c.pan), ZM_OK) << c.pan;
        EXPECT_FLOAT_EQ(port->getPan(), c.pan);
        EXPECT_EQ(record(*port).panHundredths, c.hundredths) << c.pan;
        EXPECT_EQ(panOf(record(*port)), c.hundredths) << c.pan;
    }

    mixer->closeMixer();
    open(0x501);
    auto placed = openPort();
    EXPECT_EQ(placed->setPan(0.5f), ZM_PORT_PAN_UNAVAILABLE);
    // Even the centre position is refused, so the answer depends on 3D being in use and not on the
    // value.
    EXPECT_EQ(placed->setPan(0.0f), ZM_PORT_PAN_UNAVAILABLE);
    EXPECT_EQ(record(*placed).pan, 0.0f) << "nothing stored";
    EXPECT_EQ(record(*placed).panHundredths, 0);
}

TEST_F(ZmWin32AudioOutputPortTest, TempoZeroStopsAndForgetsLoopingWhileOthersSetTheFrequency) {
    open(0x501);
    auto port = openPort();
    ASSERT_EQ(port->grantChannel(), ZM_OK);
    ASSERT_EQ(port->playPort(1), ZM_OK);
    EXPECT_EQ(port->setTempo(2.0f), ZM_OK);
    DWORD frequency = 0;
    ASSERT_EQ(record(*port).buffer->GetFrequency(&frequency), DS_OK);
    // Tempo scales the port's own rate: 2.0 * 22050 = 44100.
    EXPECT_EQ(frequency, 44100u);
    EXPECT_EQ(record(*port).playing, 1);
    // Zero cannot be passed on as a frequency, because DirectSound takes 0 to mean the buffer's
    // original rate. The voice has to be stopped instead.
    EXPECT_EQ(port->setTempo(0.0f), ZM_OK);
    EXPECT_EQ(record(*port).playing, 0);
    EXPECT_EQ(record(*port).looping, 0);
    // Zero is kept as a real tempo and differs from -1, the answer of a port that has none to
    // give.
    EXPECT_EQ(port->getTempo(), 0.0f);
}

TEST_F(ZmWin32AudioOutputPortTest, DuplicatesJoinTheGroupOnlyWith3DAndLeaveItWhenClosed) {
    open(0x200);
    auto master = openPort();
    ZmWin32AudioOutputPort copy(mixer.get());
    // The refusal has to undo everything: the copy keeps number -1, the leader's list stays empty
    // and slot 1 can be handed out again.
    EXPECT_EQ(master->duplicatePort(&copy), ZM_PORT_3D_UNAVAILABLE);
    EXPECT_EQ(copy.getPortNumber(), -1);
    EXPECT_EQ(record(*master).members[0], ZmWin32AudioPortData::kNoMember) << "no ghost in the group";
    EXPECT_EQ(mixer->port(1), nullptr) << "the copy's slot is free again";
    EXPECT_EQ(openPort()->getPortNumber(), 1);

    mixer->closeMixer();
    open(0x501);
    master = openPort();
    std::vector<std::unique_ptr<ZmWin32AudioOutputPort>> copies;
    for (int i = 0; i < 3; ++i) {
        copies.push_back(std::make_unique<ZmWin32AudioOutputPort>(mixer.get()));
        ASSERT_EQ(master->duplicatePort(copies.back().get()), ZM_OK);
        EXPECT_EQ(record(*copies.back()).groupLeader, master->getPortNumber());
    }
    // A reference into the leader's record, so the checks after closePort see the list as the
    // mixer has changed it in place.
    const auto& members = record(*master).members;
    EXPECT_EQ(members[0], 1);
    EXPECT_EQ(members[1], 2);
    EXPECT_EQ(members[2], 3);
    // Removes the middle member, the case in which a gap could be left: 1, 2, 3 must become 1, 3
    // and then the end mark.
    EXPECT_EQ(mixer->closePort(2), ZM_OK);
    EXPECT_EQ(members[0], 1);
    EXPECT_EQ(members[1], 3) << "the list closes up";
    EXPECT_EQ(members[2], ZmWin32AudioPortData::kNoMember);
    // The freed slot goes to a port of its own; the old group must not play it.
    auto stranger = openPort();
    EXPECT_EQ(stranger->getPortNumber(), 2);
    ASSERT_EQ(master->grantChannel(), ZM_OK);
    // The stranger gets a channel too, so a missing channel cannot be the reason why it stays
    // silent when the group is played.
    ASSERT_EQ(stranger->grantChannel(), ZM_OK);
    mixer->playAllPorts(&record(*master));
    EXPECT_EQ(record(*copies[0]).playing, 1);
    EXPECT_EQ(record(*stranger).playing, 0);

    // Members survive their leader and become leaders of their own, so no record keeps pointing at
    // a slot that may soon belong to another port.
    EXPECT_EQ(mixer->closePort(master->getPortNumber()), ZM_OK);
    EXPECT_EQ(record(*copies[0]).groupLeader, ZmWin32AudioPortData::kOwnLeader) << "members of a closed leader";
}

TEST_F(ZmWin32AudioOutputPortTest, TheTableHolds256PortsAndGivesClosedSlotsAgain) {
    open(0x501);
    std::vector<std::unique_ptr<ZmWin32AudioOutputPort>> ports;
    // Fills slots 0 to 255, so that the next opening and the next duplication both find no room.
    for (int i = 0; i < ZmWin32Mixer::kPortSlots; ++i) ports.push_back(openPort());
    EXPECT_EQ(ports.back()->getPortNumber(), 255);
    ZmWin32AudioOutputPort extra(mixer.get());
    ZmWin32AudioPortConfig config(ZM_CHANNELS_MONO, ZM_SAMPLE_8BIT, 11025, 1000, 1, 0);
    EXPECT_EQ(extra.openPort(&config), ZM_FAIL);
    EXPECT_EQ(extra.getPortNumber(), -1);
    ZmWin32AudioOutputPort copy(mixer.get());
    EXPECT_EQ(ports[0]->duplicatePort(&copy), ZM_FAIL) << "no slot for a copy either";
    EXPECT_EQ(record(*ports[0]).members[0], ZmWin32AudioPortData::kNoMember);
    EXPECT_EQ(mixer->closePort(17), ZM_OK);
    // The port object that was refused is used again: a failed opening leaves it at -1 and able to
    // open later, here in slot 17, the only free one.
    EXPECT_EQ(extra.openPort(&config), ZM_OK);
    EXPECT_EQ(extra.getPortNumber(), 17);
}

TEST_F(ZmWin32AudioOutputPortTest, GettersAnswerSentinelsWhenClosedOrNotReadyOrWithoutPort) {
    // Built by hand because open() would also start DirectSound, and the first two checks need a
    // mixer that is not ready.
    mixer = std::make_unique<TestMixer>(nullptr, 0x501);
    ASSERT_EQ(mixer->initMixer(&window), ZM_OK);
    auto port = openPort();  // UNINITIALIZED: opened without buffer
    ZmWin32AudioOutputPort none(mixer.get());
    // Slot 200 was never opened, so this object has a number in range with no port behind it.
    none.setPortNumber(200);
    // One row of expected answers. Gain and pan come from the record even while the mixer is not
    // ready, but priority, tempo, spatialize and location need a ready mixer. Priority tells the
    // two failures apart: 996 for a mixer that is not ready, 995 for a missing port, with the
    // mixer's state checked first.
    struct Expect {
        const char* when;
        ZmWin32AudioOutputPort* port;
        float gain, pan, priority, tempo;
        char spatialize;
        bool location;
    };
    auto check = [](const Expect& e) {
        EXPECT_FLOAT_EQ(e.port->getGain(), e.gain) << e.when;
        EXPECT_FLOAT_EQ(e.port->getPan(), e.pan) << e.when;
        EXPECT_FLOAT_EQ(e.port->getPriority(), e.priority) << e.when;
        EXPECT_FLOAT_EQ(e.port->getTempo(), e.tempo) << e.when;
        EXPECT_EQ(e.port->getSpatialize(), e.spatialize) << e.when;
        EXPECT_EQ(e.port->getLocation() != nullptr, e.location) << e.when;
    };
    check({"not ready", port.get(), 1.0f, 0.0f, 996.0f, -1.0f, 0, false});
    check({"no port, not ready", &none, -1.0f, -69.0f, 996.0f, -1.0f, 0, false});
    ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
    check({"ready", port.get(), 1.0f, 0.0f, 0.0f, 1.0f, 1, true});
    check({"no port", &none, -1.0f, -69.0f, 995.0f, -1.0f, 0, false});
    EXPECT_EQ(port->getFillable(), 0) << "no buffer until a channel";
    EXPECT_EQ(none.getFillable(), -1);
    mixer->closeMixer();
    // After the mixer has closed, the port that was opened answers gain and pan just as one that
    // never was.
    check({"closed", port.get(), -1.0f, -69.0f, 996.0f, -1.0f, 0, false});
    EXPECT_EQ(port->setPan(0.5f), ZM_PORT_PAN_UNAVAILABLE) << "3D was in use";
    EXPECT_EQ(port->setGain(0.5f), ZM_PORT_INVALID);
    EXPECT_EQ(port->grantChannel(), ZM_MIXER_WRONG_STATE);
    EXPECT_FALSE(port->hasChannel());
    ZmWin32AudioPortConfig config(ZM_CHANNELS_MONO, ZM_SAMPLE_8BIT, 11025, 1000, 1, 0);
    EXPECT_EQ(ZmWin32AudioOutputPort(mixer.get()).openPort(&config), ZM_MIXER_WRONG_STATE);
}

TEST_F(ZmWin32AudioOutputPortTest, PortsGetNewBuffersWithTheirStoredSettingsAfterDirectSoundReopens) {
    // Both versions run the same steps, since the settings to be restored differ: a pan with
    // 0x200, a position with 0x501.
    for (unsigned long dx : {0x200ul, 0x501ul}) {
        open(dx);
        auto port = openPort();
        ASSERT_EQ(port->grantChannel(), ZM_OK);
        ASSERT_EQ(mixer->closeDirectSound(0), ZM_OK);
        EXPECT_EQ(record(*port).buffer, nullptr);
        const float at[3] = {1, 2, 3};
        // The setters report that the mixer is not ready, yet the values are stored. The checks
        // after the next grantChannel depend on that.
        EXPECT_EQ(port->setGain(0.5f), ZM_MIXER_NOT_READY);
        EXPECT_EQ(port->setPan(-0.5f), dx < 0x300 ? ZM_MIXER_NOT_READY : ZM_PORT_PAN_UNAVAILABLE);
        EXPECT_EQ(port->setTempo(0.5f), ZM_MIXER_NOT_READY);
        EXPECT_EQ(port->setSoundLocation(at), ZM_MIXER_NOT_READY);
        ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
        EXPECT_EQ(record(*port).buffer, nullptr) << "made at the next acquisition";
        ASSERT_EQ(port->grantChannel(), ZM_OK);
        ASSERT_NE(record(*port).buffer, nullptr);
        EXPECT_EQ(volumeOf(record(*port)), -602) << dx;
        DWORD frequency = 0;
        ASSERT_EQ(record(*port).buffer->GetFrequency(&frequency), DS_OK);
        // The stored tempo of 0.5 on 22050 Hz gives 11025.
        EXPECT_EQ(frequency, 11025u) << dx;
        if (dx < 0x300) {
            EXPECT_EQ(panOf(record(*port)), -1204);
        } else {
            ASSERT_NE(record(*port).buffer3D, nullptr);
            D3DVECTOR position{};
            ASSERT_EQ(record(*port).buffer3D->GetPosition(&position), DS_OK);
            EXPECT_FLOAT_EQ(position.x, 1);
            EXPECT_FLOAT_EQ(position.y, 2);
            EXPECT_FLOAT_EQ(position.z, -3) << "z turned round";
        }
        mixer->closeMixer();
        mixer.reset();
    }
}

TEST_F(ZmWin32AudioOutputPortTest, DuplicatingWhileChannelsComeAndGo) {
    open(0x501);
    auto master = openPort();
    ASSERT_EQ(master->grantChannel(), ZM_OK);
    std::atomic<bool> done{false};
    std::thread channels([&] {
        // Keeps taking the leader's channel away and giving it back while the main thread
        // duplicates that port. Results are ignored here, because they depend on how the two
        // threads interleave.
        while (!done) {
            master->revokeChannel();
            master->grantChannel();
            mixer->setGain(master->getPortNumber(), 0.25f);
        }
    });
    for (int round = 0; round < 20; ++round) {
        std::vector<int16_t> made;
        for (int i = 0; i < 8; ++i) {
            int16_t number = -1;
            // A duplication may fail when it meets a revoked channel, so only the successful ones
            // are remembered and closed.
            if (mixer->duplicatePort(master->getPortNumber(), &number) == ZM_OK) made.push_back(number);
        }
        for (auto it = made.rbegin(); it != made.rend(); ++it) EXPECT_EQ(mixer->closePort(*it), ZM_OK);
    }
    done = true;
    // Joined before the record is read, so that nothing writes to it during the last check.
    channels.join();
    EXPECT_EQ(record(*master).members[0], ZmWin32AudioPortData::kNoMember);
}

}  // namespace

namespace {

// A port operation holds its port and then wants the mixer; closing DirectSound meanwhile
// must not hold the mixer while it waits for that port.
TEST_F(ZmWin32AudioOutputPortTest, ClosingDirectSoundLetsPortOperationsThrough) {
    open(0x501);
    auto first = openPort();
    auto second = openPort();
    ASSERT_EQ(first->grantChannel(), ZM_OK);
    ASSERT_EQ(second->grantChannel(), ZM_OK);
    // Taken before the closing starts: finding a slot's mutex takes the mixer's.
    ZptMutex& firstSlot = *mixer->portMutex(first->getPortNumber());
    ZptMutex& held = *mixer->portMutex(second->getPortNumber());
    ZmWin32AudioPortData& firstRecord = record(*first);
    ZmWin32AudioPortData& secondRecord = record(*second);
    // Takes the slot's mutex for the read, because the closing thread changes the record. It
    // therefore waits for as long as someone else holds that slot.
    auto released = [](ZptMutex& slot, ZmWin32AudioPortData& data) {
        std::lock_guard<ZptMutex> hold(slot);
        return data.withoutChannel == 1;
    };

    held.lock();
    std::thread closing([&] { mixer->closeDirectSound(0); });
    // The closing has let the first port go and now waits for the second, held here.
    EXPECT_TRUE(waitUntil([&] { return released(firstSlot, firstRecord); }));
    // Tried repeatedly, as the closing may hold the mixer for a moment; what counts is that it
    // lets go while still waiting for the second port. Each success unlocks at once, or the
    // closing could not go on.
    const bool mixerFree = waitUntil([&] {
        if (!mixer->mixerMutex().tryLock()) return false;
        mixer->mixerMutex().unlock();
        return true;
    });
    EXPECT_TRUE(mixerFree) << "the closing holds the mixer while it waits for a port";
    // Must come before the join, since the closing cannot finish while this slot is held.
    held.unlock();
    closing.join();
    EXPECT_TRUE(released(held, secondRecord));
    EXPECT_EQ(mixer->getState(), ZmWin32Mixer::UNINITIALIZED);
    EXPECT_EQ(record(*second).buffer, nullptr);
}

}  // namespace
