/*
 * Pins down how a manager shares a limited number of channels among the ports of each type, RAW
 * and MIDI. A port is requested, then updated as its wish to play changes, and at last released;
 * after such calls the tests read the type's active, waiting and inactive lists, the ports' own
 * hasChannel() and a log of type starts and stops. Single scenarios fix the ranking and the
 * hand-over rules, with and without types that exclude each other. The last test makes seeded
 * random calls and checks after each step that lists, counts and ports still agree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ZmChannelInfo.h"
#include "ZmPortRecord.h"
#include "support/ChannelTestManager.h"
#include "support/FakeChannelPort.h"

namespace {

using Ports = std::vector<const ZmAudioOutputPort*>;

// Reduces the records to their ports but keeps the list's order, so that one comparison checks
// both who is in a list and in which order.
Ports portsOf(const ZmChannelInfo::Records& list) {
    Ports ports;
    for (const ZmPortRecord& record : list) {
        ports.push_back(record.port);
    }
    return ports;
}

class ZmChannelAllocationTest : public ::testing::Test {
protected:
    // This body runs before ports_ is destroyed, so the manager is closed while the ports that its
    // records point to still exist.
    ~ZmChannelAllocationTest() override { manager_->closeManager(); }

    // The fixture owns the port. Each one sits behind its own unique_ptr, so the returned pointer
    // stays valid when the vector grows with later calls.
    FakeChannelPort* port(ZmAudioChannelType_s type = RAW, float priority = 0.3f,
                          float gain = 1.0f) {
        ports_.push_back(std::make_unique<FakeChannelPort>(type, priority, gain));
        return ports_.back().get();
    }
    ZmChannelInfo& raw() { return manager_->channelInfo(RAW); }
    ZmChannelInfo& midi() { return manager_->channelInfo(MIDI); }

    ChannelTestManager* manager_ = new ChannelTestManager();
    std::vector<std::unique_ptr<FakeChannelPort>> ports_;
};

// The records are written in the order port, priority, time, gain, wish to play (1 or 0). No port
// is needed, because the ranking works on the other four values.
struct RankCase {
    const char* name;
    ZmPortRecord a;
    ZmPortRecord b;
    bool aOutranksB;
};

// A wish to play decides first, then the higher priority. At equal priority the louder record
// wins, and above 0.5 being newer is enough to win as well.
TEST(ZmPortRecordTest, OutranksByWishThenPriorityThenNewerAboveOneHalfThenGain) {
    const ZmTime early(10, 0);
    const ZmTime late(20, 0);
    // Newer and louder are two separate ways to win, not a tie-break in sequence. "0.8 newer" and
    // "0.8 older but louder" are the same pair with the sides swapped, and both answer true, so
    // two records can outrank each other. The relation is therefore no strict ordering that a
    // standard sort could rely on. Equal records answer false both ways.
    const RankCase cases[] = {
        {"wanting beats priority", {nullptr, 0.1f, early, 0.1f, 1}, {nullptr, 0.9f, late, 1.0f, 0}, true},
        {"not wanting loses", {nullptr, 0.9f, late, 1.0f, 0}, {nullptr, 0.1f, early, 0.1f, 1}, false},
        {"higher priority", {nullptr, 0.6f, early, 0.1f, 0}, {nullptr, 0.4f, late, 1.0f, 0}, true},
        {"lower priority", {nullptr, 0.4f, late, 1.0f, 0}, {nullptr, 0.6f, early, 0.1f, 0}, false},
        {"0.8 newer", {nullptr, 0.8f, late, 0.2f, 1}, {nullptr, 0.8f, early, 0.9f, 1}, true},
        {"0.8 older but louder", {nullptr, 0.8f, early, 0.9f, 1}, {nullptr, 0.8f, late, 0.2f, 1}, true},
        {"0.8 older and quieter", {nullptr, 0.8f, early, 0.2f, 1}, {nullptr, 0.8f, late, 0.9f, 1}, false},
        {"0.8 same time louder", {nullptr, 0.8f, early, 0.9f, 1}, {nullptr, 0.8f, early, 0.2f, 1}, true},
        {"0.8 same time quieter", {nullptr, 0.8f, early, 0.2f, 1}, {nullptr, 0.8f, early, 0.9f, 1}, false},
        {"0.5 newer does not count", {nullptr, 0.5f, late, 0.2f, 1}, {nullptr, 0.5f, early, 0.9f, 1}, false},
        {"0.5 louder", {nullptr, 0.5f, early, 0.9f, 1}, {nullptr, 0.5f, late, 0.2f, 1}, true},
        {"0.3 newer does not count", {nullptr, 0.3f, late, 0.5f, 0}, {nullptr, 0.3f, early, 0.5f, 0}, false},
        {"equal records", {nullptr, 0.8f, early, 0.5f, 1}, {nullptr, 0.8f, early, 0.5f, 1}, false},
    };
    for (const RankCase& c : cases) {
        EXPECT_EQ(c.a.outranks(c.b), c.aOutranksB) << c.name;
    }
}

TEST_F(ZmChannelAllocationTest, AWaitingPortIsServedWhenTheHolderStops) {
    // The arguments are the RAW limit, the MIDI limit and whether the two types exclude each
    // other.
    manager_->setUp(1, 1, false);
    FakeChannelPort* first = port(RAW, 0.3f, 1.0f);
    FakeChannelPort* second = port(RAW, 0.3f, 1.0f);
    ASSERT_EQ(manager_->requestPortChannel(first, ZmTime::zero()), ZM_OK);
    // The only channel is taken, yet the request still answers ZM_OK: success means that the port
    // is recorded, not that it has a channel. Hence the single "start RAW" in the log.
    ASSERT_EQ(manager_->requestPortChannel(second, ZmTime::zero()), ZM_OK);
    EXPECT_EQ(manager_->calls, (std::vector<std::string>{"start RAW"}));
    manager_->updatePortChannel(first, ZmTime(1, 0), 1);
    EXPECT_EQ(portsOf(raw().inactivePorts), Ports{second});

    // Priority and gain are equal, and at 0.3 the later time does not count, so the second port
    // does not outrank the holder and has to wait.
    manager_->updatePortChannel(second, ZmTime(2, 0), 1);
    EXPECT_FALSE(second->hasChannel());
    EXPECT_EQ(portsOf(raw().waitingPorts), Ports{second});

    // Dropping the wish to play while another port waits costs the holder its channel. It moves to
    // the inactive list, not the waiting one, since it no longer asks to play.
    manager_->updatePortChannel(first, ZmTime(3, 0), 0);
    EXPECT_FALSE(first->hasChannel());
    EXPECT_TRUE(second->hasChannel());
    EXPECT_EQ(portsOf(raw().activePorts), Ports{second});
    EXPECT_EQ(portsOf(raw().inactivePorts), Ports{first});

    // Nothing waits: stopping keeps the channel.
    manager_->updatePortChannel(second, ZmTime(4, 0), 0);
    EXPECT_TRUE(second->hasChannel());
    EXPECT_EQ(raw().count, 1);
}

// An equal record does not outrank the ones already queued, so it goes in behind them and equal
// ports are served in order of arrival.
TEST_F(ZmChannelAllocationTest, AnEqualRecordQueuesBehindTheWaitingOnes) {
    manager_->setUp(1, 1, false);
    FakeChannelPort* holder = port(RAW, 0.9f);
    FakeChannelPort* a = port();
    FakeChannelPort* b = port();
    FakeChannelPort* c = port();
    for (FakeChannelPort* p : {holder, a, b, c}) {
        manager_->requestPortChannel(p, ZmTime::zero());
    }
    // The holder plays at 0.9 against 0.3, which keeps the one channel occupied while the other
    // three queue.
    manager_->updatePortChannel(holder, ZmTime::zero(), 1);
    for (FakeChannelPort* p : {a, b, c}) {
        manager_->updatePortChannel(p, ZmTime::zero(), 1);
    }
    EXPECT_EQ(portsOf(raw().waitingPorts), (Ports{a, b, c}));
}

TEST_F(ZmChannelAllocationTest, TheMaximumRevokesTheWeakestAndServesTheWaitingInOrder) {
    manager_->setUp(8, 1, false);
    std::vector<FakeChannelPort*> p;
    for (int i = 0; i < 5; ++i) {
        // The priorities run from 0.9 down to 0.5 in steps of 0.1 and the times are all equal, so
        // priority alone sets the expected order. Each port plays before the next one is made.
        p.push_back(port(RAW, 0.9f - 0.1f * i));
        manager_->requestPortChannel(p.back(), ZmTime::zero());
        manager_->updatePortChannel(p.back(), ZmTime::zero(), 1);
    }
    EXPECT_EQ(portsOf(raw().activePorts), (Ports{p[0], p[1], p[2], p[3], p[4]}));

    // Five holders against a maximum of 2: the three weakest lose their channels. They still wish
    // to play, so they land in the waiting list, strongest first.
    manager_->setMaxAudioChannels(2);
    manager_->updateChannelInfo();
    EXPECT_EQ(raw().limit, 2);
    EXPECT_EQ(portsOf(raw().activePorts), (Ports{p[0], p[1]}));
    EXPECT_EQ(portsOf(raw().waitingPorts), (Ports{p[2], p[3], p[4]}));
    EXPECT_EQ(p[4]->revokes, 1);

    // Two more places open up, and the head of the waiting list fills them: 0.7 and 0.6 get
    // channels while 0.5 goes on waiting.
    manager_->setMaxAudioChannels(4);
    manager_->updateChannelInfo();
    EXPECT_EQ(portsOf(raw().activePorts), (Ports{p[0], p[1], p[2], p[3]}));
    EXPECT_EQ(portsOf(raw().waitingPorts), Ports{p[4]});

    // With -1 the limit becomes 64, not the 8 given to setUp, and the last waiting port is served
    // too.
    manager_->setMaxAudioChannels(-1);
    manager_->updateChannelInfo();
    EXPECT_EQ(raw().limit, 64);
    EXPECT_EQ(raw().count, 5);
}

// A RAW limit of 0 overrides the wanted maximum of 6. A refused port is entered in no list, so a
// later update is refused as well and the release finds nothing to remove.
TEST_F(ZmChannelAllocationTest, WithoutPcmTheMaximumFallsToZeroAndRequestsAnswer681) {
    manager_->setUp(0, 1, false);
    manager_->setMaxAudioChannels(6);
    manager_->updateChannelInfo();
    EXPECT_EQ(manager_->getMaxAudioChannels(), 0);
    FakeChannelPort* p = port(RAW);
    EXPECT_EQ(manager_->requestPortChannel(p, ZmTime::zero()), ZM_CHANNEL_TYPE_UNAVAILABLE);
    EXPECT_EQ(manager_->updatePortChannel(p, ZmTime::zero(), 1), ZM_CHANNEL_TYPE_UNAVAILABLE);
    manager_->releasePortChannel(p);
    EXPECT_TRUE(raw().inactivePorts.empty());
    EXPECT_TRUE(manager_->calls.empty());
}

// With exclusion only one type can be started at a time, so music waits although MIDI itself has a
// free channel.
TEST_F(ZmChannelAllocationTest, HalfDuplexSwitchesToMidiWhenTheLastPcmPortLeaves) {
    manager_->setUp(4, 1, true);
    FakeChannelPort* pcm = port(RAW, 0.9f);
    FakeChannelPort* music = port(MIDI, 0.3f);
    manager_->requestPortChannel(pcm, ZmTime::zero());
    manager_->updatePortChannel(pcm, ZmTime::zero(), 1);
    manager_->requestPortChannel(music, ZmTime::zero());
    manager_->updatePortChannel(music, ZmTime::zero(), 1);
    EXPECT_FALSE(music->hasChannel());
    EXPECT_EQ(portsOf(midi().waitingPorts), Ports{music});

    // Releasing the last RAW port lets the waiting MIDI port in. RAW has to stop before MIDI
    // starts, which is why the log is compared in order.
    manager_->releasePortChannel(pcm);
    EXPECT_TRUE(music->hasChannel());
    EXPECT_FALSE(raw().started);
    EXPECT_TRUE(midi().started);
    EXPECT_EQ(manager_->calls, (std::vector<std::string>{"start RAW", "stop RAW", "start MIDI"}));
}

// Waiting alone does not move the device from one type to the other; the waiting port must also
// outrank the holder, and here 0.3 stands against 0.9.
TEST_F(ZmChannelAllocationTest, AWeakerWaitingTypeDoesNotTakeTheDeviceOver) {
    manager_->setUp(4, 1, true);
    FakeChannelPort* pcm = port(RAW, 0.9f);
    FakeChannelPort* music = port(MIDI, 0.3f);
    manager_->requestPortChannel(pcm, ZmTime::zero());
    manager_->updatePortChannel(pcm, ZmTime::zero(), 1);
    manager_->requestPortChannel(music, ZmTime::zero());
    manager_->updatePortChannel(music, ZmTime::zero(), 1);
    // Clearing the log drops the "start RAW" of the setup, so an empty log afterwards proves that
    // releaseWaitingPort() neither stopped nor started a type.
    manager_->calls.clear();
    EXPECT_EQ(manager_->releaseWaitingPort(RAW), ZM_OK);
    EXPECT_TRUE(pcm->hasChannel());
    EXPECT_EQ(portsOf(midi().waitingPorts), Ports{music});
    EXPECT_TRUE(manager_->calls.empty());
}

// Taking over from an excluding type needs two updates: the first moves the port from inactive to
// waiting, the second lets it compete from there.
TEST_F(ZmChannelAllocationTest, AStrongerRequestPreemptsTheExcludingType) {
    manager_->setUp(4, 1, true);
    FakeChannelPort* pcm = port(RAW, 0.2f);
    FakeChannelPort* music = port(MIDI, 0.8f);
    manager_->requestPortChannel(pcm, ZmTime::zero());
    manager_->updatePortChannel(pcm, ZmTime::zero(), 1);
    manager_->requestPortChannel(music, ZmTime::zero());
    manager_->updatePortChannel(music, ZmTime::zero(), 1);
    // From the inactive list a port of an unstarted type only queues; waiting, it competes.
    EXPECT_FALSE(music->hasChannel());
    EXPECT_EQ(portsOf(midi().waitingPorts), Ports{music});
    // Now 0.8 meets 0.2: RAW is stopped, its port revoked, and MIDI started.
    manager_->updatePortChannel(music, ZmTime(1, 0), 1);
    EXPECT_TRUE(music->hasChannel());
    EXPECT_FALSE(pcm->hasChannel());
    EXPECT_EQ(manager_->calls, (std::vector<std::string>{"start RAW", "stop RAW", "start MIDI"}));
    // The revoked port still wishes to play, so it is queued to get a channel back later and not
    // put among the inactive ones.
    EXPECT_EQ(portsOf(raw().waitingPorts), Ports{pcm});
}

TEST_F(ZmChannelAllocationTest, APortThatStartsPlayingGetsAFreeChannel) {
    manager_->setUp(2, 1, false);
    FakeChannelPort* a = port(RAW);
    FakeChannelPort* b = port(RAW);
    FakeChannelPort* c = port(RAW, 0.1f, 0.1f);
    for (FakeChannelPort* p : {a, b, c}) {
        manager_->requestPortChannel(p, ZmTime::zero());
    }
    manager_->updatePortChannel(a, ZmTime::zero(), 1);
    // The freed channel is not passed on to c, which has only been requested and does not yet wish
    // to play; the count therefore stays at 1.
    manager_->releasePortChannel(b);
    EXPECT_EQ(raw().count, 1);
    // Weaker than the holder, yet a channel is free.
    manager_->updatePortChannel(c, ZmTime::zero(), 1);
    EXPECT_TRUE(c->hasChannel());
    EXPECT_EQ(raw().count, 2);

    // The same with MIDI's single channel: the second port stays without one until it plays, and
    // by then the release of the first has freed it.
    FakeChannelPort* first = port(MIDI);
    FakeChannelPort* second = port(MIDI);
    manager_->requestPortChannel(first, ZmTime::zero());
    manager_->requestPortChannel(second, ZmTime::zero());
    manager_->releasePortChannel(first);
    manager_->updatePortChannel(second, ZmTime::zero(), 1);
    EXPECT_TRUE(second->hasChannel());
}

// A failed start is not reported through the request's result. The port stays queued, and the
// failure is not remembered: the next update tries the start again.
TEST_F(ZmChannelAllocationTest, AFailedStartLeavesTheRequestQueued) {
    manager_->setUp(4, 1, false);
    manager_->startupFails[RAW] = true;
    FakeChannelPort* p = port(RAW);
    EXPECT_EQ(manager_->requestPortChannel(p, ZmTime::zero()), ZM_OK);
    manager_->updatePortChannel(p, ZmTime::zero(), 1);
    EXPECT_FALSE(p->hasChannel());
    EXPECT_EQ(portsOf(raw().waitingPorts), Ports{p});
    manager_->startupFails[RAW] = false;
    manager_->updatePortChannel(p, ZmTime::zero(), 1);
    EXPECT_TRUE(p->hasChannel());
}

// Every registered port's record sits in exactly one list of its type, holders are exactly
// the active records, and each count is its active list's length.
void expectConsistent(ChannelTestManager& manager,
                      const std::vector<std::unique_ptr<FakeChannelPort>>& ports,
                      const std::vector<bool>& registered, int step) {
    // Fatal assertions leave just this helper, not the test that called it, so the caller has to
    // ask HasFatalFailure() after each call.
    for (ZmAudioChannelType_s type : {RAW, MIDI}) {
        ZmChannelInfo& info = manager.channelInfo(type);
        ASSERT_EQ(info.count, static_cast<int16_t>(info.activePorts.size())) << "step " << step;
    }
    for (size_t i = 0; i < ports.size(); ++i) {
        FakeChannelPort* p = ports[i].get();
        ZmChannelInfo& info = manager.channelInfo(p->getChannelType());
        // Counting over all three lists catches a record that was lost (0) as well as one that was
        // moved without being removed from its old list (2).
        int found = 0;
        for (auto* list : {&info.activePorts, &info.waitingPorts, &info.inactivePorts}) {
            for (const ZmPortRecord& record : *list) {
                found += record.port == p;
            }
        }
        ASSERT_EQ(found, registered[i] ? 1 : 0) << "step " << step << " port " << i;
        bool active = ZmChannelInfo::find(info.activePorts, p) != info.activePorts.end();
        ASSERT_EQ(static_cast<bool>(p->hasChannel()), active) << "step " << step << " port " << i;
    }
}

TEST_F(ZmChannelAllocationTest, RandomTrafficKeepsTheListsConsistent) {
    for (bool exclusive : {false, true}) {
        for (int16_t limit = 1; limit <= 8; ++limit) {
            ChannelTestManager* manager = new ChannelTestManager();
            manager->setUp(limit, 1, exclusive);
            // Fixed seeds, a different one for each of the 16 combinations of limit and exclusion,
            // so a reported step can be reproduced.
            std::mt19937 random(1234u + limit + (exclusive ? 100u : 0u));
            std::vector<std::unique_ptr<FakeChannelPort>> ports;
            for (int i = 0; i < 12; ++i) {
                // Ports 0, 4 and 8 are MIDI and the other nine RAW, so both types are in demand
                // beyond a small limit.
                ports.push_back(std::make_unique<FakeChannelPort>(i % 4 == 0 ? MIDI : RAW));
            }
            std::vector<bool> registered(ports.size(), false);
            // One value on each side of 0.5 and one exactly on it, since being newer counts only
            // above it.
            const float priorities[] = {0.2f, 0.5f, 0.8f};
            for (int step = 0; step < 10000; ++step) {
                size_t i = random() % ports.size();
                FakeChannelPort* p = ports[i].get();
                // Priority and gain change on the port itself, which may have a record in a list
                // by then, and the times may run backwards between steps.
                p->setPriority(priorities[random() % 3]);
                p->setGain(static_cast<float>(random() % 4) / 4.0f);
                ZmTime time(static_cast<int64_t>(random() % 50), 0);
                unsigned action = random() % 5;
                if (!registered[i]) {
                    manager->requestPortChannel(p, time);
                    registered[i] = true;
                } else if (action == 0) {
                    manager->releasePortChannel(p);
                    // The test keeps its own account of who is registered, as the expected side of
                    // the check. An unregistered port is always requested, so update and release
                    // meet recorded ports only.
                    registered[i] = false;
                } else if (action == 1 && i % 3 == 0) {
                    manager->setMaxAudioChannels(static_cast<int16_t>(1 + random() % 8));
                    manager->updateChannelInfo();
                } else {
                    // Actions 2 and 4 ask to play and 3 stops; action 1 also stops for ports whose
                    // index is no multiple of 3.
                    manager->updatePortChannel(p, time, action % 2 == 0 ? 1 : 0);
                }
                expectConsistent(*manager, ports, registered, step);
                if (HasFatalFailure()) {
                    // FAIL() returns at once and destroys the local ports, so the manager has to
                    // be closed before it.
                    manager->closeManager();
                    FAIL() << "limit " << limit << " exclusive " << exclusive;
                }
            }
            manager->closeManager();
        }
    }
}

}  // namespace
