/*
 * Covers the manager's list of players and its joining of outputs to inputs. Players enter the
 * list through addPlayer(), and destroying, verifying and connecting default renderers work only
 * for those in it. The connection tests use stub ends and formats to show which format pair is
 * chosen and what state both ends are left in. Formats are reference counted, so the tests drop
 * their own references once the users hold theirs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZmBaseVideoRenderer.h"
#include "ZmManualTimeSource.h"
#include "ZmVideoFormat.h"
#include "support/FakePlayer.h"
#include "support/FakeRenderer.h"
#include "support/StubConnectables.h"
#include "support/TestManager.h"

namespace {

class ZmManagerPlayerListTest : public ::testing::Test {
protected:
    ZmManagerPlayerListTest() : manager_(new TestManager(&source_)) {
        manager_->initSubSystem(ZmManager::kTimers);
    }
    // The manager was given the address of source_, so it is closed here, before the members are
    // destroyed.
    ~ZmManagerPlayerListTest() override { manager_->closeManager(); }

    // A player without a thread: the list and the connections need none.
    FakePlayer* makePlayer(bool audio, bool video) {
        FakePlayer::Options options;
        options.withThread = false;
        options.audio = audio;
        options.video = video;
        if (video) {
            options.videoFormats = {
                new ZmVideoFormat(8, 8, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_DIRECT)};
        }
        auto* player = new FakePlayer(manager_, options);
        // Drops the creating reference once the player has been built from the options; doing it
        // earlier could free the format before the player had it.
        for (ZmFormat* format : options.videoFormats) {
            format->unref();
        }
        return player;
    }

    ZmManualTimeSource source_{100.0};
    TestManager* manager_;
};

TEST_F(ZmManagerPlayerListTest, OnlyListedPlayersAreDestroyedAndOnlyOnce) {
    FakePlayer* stranger = makePlayer(false, false);
    // A player outside the list is refused and left alone, which is why the test deletes this one
    // itself further down.
    EXPECT_EQ(manager_->destroyPlayer(stranger), ZM_UNKNOWN_PLAYER);

    FakePlayer* player = makePlayer(false, false);
    bool destroyed = false;
    player->afterShutdown = [&] { destroyed = true; };
    EXPECT_EQ(manager_->addPlayer(player), ZM_OK);
    EXPECT_EQ(manager_->verifyPlayer(player), ZM_OK);
    EXPECT_EQ(manager_->verifyPlayer(stranger), ZM_UNKNOWN_PLAYER);
    EXPECT_EQ(manager_->destroyPlayer(stranger), ZM_UNKNOWN_PLAYER);
    EXPECT_EQ(manager_->destroyPlayer(player), ZM_OK);
    EXPECT_TRUE(destroyed);
    // The player is already destroyed, so the manager has to answer by comparing the pointer with
    // its list, without looking into the object.
    EXPECT_EQ(manager_->destroyPlayer(player), ZM_UNKNOWN_PLAYER);
    EXPECT_EQ(manager_->verifyPlayer(player), ZM_UNKNOWN_PLAYER);
    delete stranger;

    // Starts as a non-null junk value to prove that a failing createPlayer() itself sets the
    // result to null.
    ZmPlayer* made = reinterpret_cast<ZmPlayer*>(0x1);
    char url[] = "file:clip.wav";
    EXPECT_EQ(manager_->createPlayer(url, &made), ZM_FAIL);
    EXPECT_EQ(made, nullptr);
}

// audioAnswer is what the manager's attempt to add an audio renderer returns. A row's expected
// count goes up only for an attempt that succeeds.
struct ConnectCase {
    const char* name;
    bool audio;
    bool video;
    bool audioConnected;
    ZmResult audioAnswer;
    bool listed;
    ZmResult expected;
    int audioRenderersMade;
};

TEST_F(ZmManagerPlayerListTest, UnconnectedOutputsGetDefaultRenderers) {
    // One connected output is enough for a partial success: with both outputs and a failing audio
    // side the answer is ZM_CONNECTED_VIDEO, while a failing audio side alone gives
    // ZM_NOT_ALL_CONNECTED. An output connected beforehand counts as connected without a new
    // renderer. For an unlisted player nothing is made.
    const ConnectCase cases[] = {
        {"no outputs", false, false, false, ZM_OK, true, ZM_NO_OUTPUTS, 0},
        {"audio already connected", true, false, true, ZM_OK, true, ZM_CONNECTED_AUDIO, 0},
        {"audio connected now", true, false, false, ZM_OK, true, ZM_CONNECTED_AUDIO, 1},
        {"no audio renderer possible", true, false, false, ZM_FAIL, true, ZM_NOT_ALL_CONNECTED, 0},
        {"video connected now", false, true, false, ZM_OK, true, ZM_CONNECTED_VIDEO, 0},
        {"both", true, true, false, ZM_OK, true, ZM_CONNECTED_BOTH, 1},
        {"video alone when audio fails", true, true, false, ZM_FAIL, true, ZM_CONNECTED_VIDEO, 0},
        {"not one of the manager's players", true, true, false, ZM_OK, false, ZM_NOT_ALL_CONNECTED, 0},
    };
    for (const ConnectCase& c : cases) {
        // The manager is shared by all rows, so its answer and its counter are set anew for each.
        manager_->audioRendererAnswer = c.audioAnswer;
        manager_->audioRenderersMade = 0;
        FakePlayer* player = makePlayer(c.audio, c.video);
        if (c.audioConnected) {
            player->connect(player->audioOutput(), new FakeRenderer());
        }
        if (c.listed) {
            manager_->addPlayer(player);
        }
        EXPECT_EQ(manager_->connectAllUnconnected(player), c.expected) << c.name;
        EXPECT_EQ(manager_->audioRenderersMade, c.audioRenderersMade) << c.name;
        if (c.video) {
            ZmVideoRenderer* renderer = nullptr;
            // In no row does the video side fail, so a video output gets its renderer exactly when
            // the player is listed.
            bool connected = c.listed;
            EXPECT_EQ(player->getVideoRenderer(&renderer), connected ? ZM_OK : ZM_FAIL) << c.name;
            EXPECT_EQ(dynamic_cast<ZmBaseVideoRenderer*>(renderer) != nullptr, connected) << c.name;
        }
        if (c.listed) {
            EXPECT_EQ(manager_->destroyPlayer(player), ZM_OK) << c.name;
        } else {
            delete player;
        }
    }
}

// A format that matches only the partners it is told, logging every question.
class NamedFormat : public ZmFormat {
public:
    NamedFormat(std::string name, std::vector<std::string>* log)
        : ZmFormat(ZM_VIDEO_FORMAT, STYLE_DIRECT), name(std::move(name)), log_(log) {}

    // Answers a new format named after both sides, such as "A/D", or null. Agreement is one-sided,
    // since only this format's own partners are searched. The request is cast unchecked, so it
    // must be a NamedFormat too.
    ZmFormat* match(ZmFormat* request) override {
        auto* other = static_cast<NamedFormat*>(request);
        log_->push_back(name + "?" + other->name);
        for (const std::string& partner : partners) {
            if (partner == other->name) {
                return new NamedFormat(name + "/" + other->name, log_);
            }
        }
        return nullptr;
    }

    std::string name;
    std::vector<std::string> partners;

private:
    std::vector<std::string>* log_;
};

// The first pair is tried from both sides, "A?C" and then "C?A", before the search moves on. "A?D"
// agrees and ends it, so B is not asked although it would match C.
TEST_F(ZmManagerPlayerListTest, FormatsEarlyInBothListsArePreferred) {
    std::vector<std::string> log;
    auto* a = new NamedFormat("A", &log);
    auto* b = new NamedFormat("B", &log);
    auto* c = new NamedFormat("C", &log);
    auto* d = new NamedFormat("D", &log);
    a->partners = {"D"};
    b->partners = {"C"};
    StubOutput output({a, b});
    StubInput input(nullptr, {c, d});
    for (ZmFormat* format : {a, b, c, d}) {
        format->unref();
    }

    ZmFormat* found = manager_->findMatchingFormat(&output, &input);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<NamedFormat*>(found)->name, "A/D");
    EXPECT_EQ(log, (std::vector<std::string>{"A?C", "C?A", "A?D"}));
    // The match comes back with a reference that belongs to the caller.
    found->unref();
}

TEST_F(ZmManagerPlayerListTest, ConnectingNeedsAFormatBothEndsAccept) {
    auto* rgb = new ZmVideoFormat(8, 8, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_DIRECT);
    auto* other = new ZmVideoFormat(8, 8, ZM_PIXEL_FORMAT_5, ZmFormat::STYLE_DIRECT);
    // A size of -1 stands for any size, so this format can match the 8 by 8 one.
    auto* anyRgb = new ZmVideoFormat(-1, -1, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_DIRECT);

    StubOutput output({rgb});
    StubInput stranger(nullptr, {other});
    // Without a common format both ends stay unconnected and the output gets no format, so the
    // same output can be used again below.
    EXPECT_EQ(manager_->connect(&output, &stranger), ZM_NO_COMMON_FORMAT);
    EXPECT_EQ(output.connectedTo(), nullptr);
    EXPECT_EQ(output.getFormat(), nullptr);
    EXPECT_EQ(stranger.connectedTo(), nullptr);

    StubInput input(nullptr, {other, anyRgb});
    EXPECT_EQ(manager_->connect(&output, &input), ZM_OK);
    EXPECT_EQ(output.connectedTo(), &input);
    EXPECT_EQ(input.connectedTo(), &output);
    ASSERT_NE(input.getFormat(), nullptr);
    // The agreed format takes the concrete width 8 from the output's side, not the -1 that the
    // input offered.
    EXPECT_EQ(static_cast<ZmVideoFormat*>(input.getFormat())->getWidth(), 8);
    for (ZmFormat* format : {static_cast<ZmFormat*>(rgb), static_cast<ZmFormat*>(other),
                             static_cast<ZmFormat*>(anyRgb)}) {
        format->unref();
    }
}

}  // namespace
