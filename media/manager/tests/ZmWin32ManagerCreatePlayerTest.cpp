/*
 * Checks which player factory createPlayer picks for a source's content type, and what the caller
 * gets when no player can be made. ChoosingManager overrides the factories to record their kind in
 * made, and TypedSource supplies the type. Each test passes in a player pointer and then looks at
 * the result code and at what was written to that pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZmDataSource.h"
#include "ZmWin32Manager.h"
#include "support/FakePlayer.h"

namespace {

// A source that only names its type.
class TypedSource : public ZmDataSource {
public:
    // Keeps the pointer, not a copy, so the string must outlive the source; the literals used here
    // do.
    explicit TypedSource(const char* type) : type_(type) {}
    ZmResult close() override { return ZM_OK; }
    ZmResult connect() override { return ZM_OK; }
    ZmResult start() override { return ZM_OK; }
    ZmResult stop() override { return ZM_OK; }
    const char* getURL() override { return "file:///tmp/clip"; }
    const char* getContentName() override { return type_; }

private:
    const char* type_;
};

// Each player kind is a thread-less FakePlayer; the test sees which factory ran. The
// plug-in keeps the real lookup, which finds no library here.
class ChoosingManager : public ZmWin32Manager {
public:
    ChoosingManager() : ZmWin32Manager(nullptr) {}

    // Sets the flag directly, so the choice does not depend on which filters the machine has.
    void setDirectShowUsable(bool usable) { directShowUsable_ = usable; }

    // The kind of the last factory that ran, whether or not it produced a player.
    std::string made;
    bool factoriesFail = false;

protected:
    ZmPlayer* makeMidiPlayer(ZmDataSource*) override { return make("midi"); }
    ZmPlayer* makeGraphPlayer(ZmDataSource*) override { return make("graph"); }
    ZmPlayer* makeWavePlayer(ZmDataSource*) override { return make("wave"); }
    ZmPlayer* makePluginPlayer(ZmDataSource* source) override {
        made = "plug-in";
        return ZmWin32Manager::makePluginPlayer(source);
    }

private:
    // The kind is recorded before the failure check, so a factory that gives null still shows that
    // it was chosen.
    ZmPlayer* make(const char* kind) {
        made = kind;
        if (factoriesFail) {
            return nullptr;
        }
        FakePlayer::Options options;
        options.withThread = false;
        return new FakePlayer(this, options);
    }
};

struct ChoiceCase {
    const char* type;
    bool directShow;
    const char* kind;
    ZmResult result;
};

TEST(ZmWin32ManagerCreatePlayerTest, ThePlayerFollowsTheExactMimeType) {
    // The match is case-sensitive: "music/midi" gives the MIDI player with or without DirectShow,
    // while "Music/MIDI" falls through to graph or wave like an unknown type. For those other
    // types the flag alone decides, so even "text/html" gets a graph player.
    const ChoiceCase cases[] = {
        {"music/midi", true, "midi", ZM_OK},
        {"x-music/x-midi", true, "midi", ZM_OK},
        {"music/midi", false, "midi", ZM_OK},
        {"Music/MIDI", true, "graph", ZM_OK},
        {"Music/MIDI", false, "wave", ZM_OK},
        {"audio/wav", true, "graph", ZM_OK},
        {"audio/wav", false, "wave", ZM_OK},
        {"video/mpeg", false, "wave", ZM_OK},
        {"text/html", true, "graph", ZM_OK},
        {"application/x-sva", true, "plug-in", ZM_FAIL},
        {"application/x-sva", false, "plug-in", ZM_FAIL},
    };
    for (const ChoiceCase& c : cases) {
        auto* manager = new ChoosingManager();
        manager->setDirectShowUsable(c.directShow);
        TypedSource source(c.type);
        // Starts as a non-null dummy that is never used as a player. A null after a failure
        // therefore proves that createPlayer cleared it.
        ZmPlayer* player = reinterpret_cast<ZmPlayer*>(&source);
        EXPECT_EQ(manager->createPlayer(&source, &player), c.result) << c.type;
        EXPECT_EQ(manager->made, c.kind) << c.type << " directShow " << c.directShow;
        if (c.result == ZM_OK) {
            ASSERT_NE(player, nullptr);
            // A player handed out must also be known to the manager that made it.
            EXPECT_EQ(manager->verifyPlayer(player), ZM_OK) << c.type;
        } else {
            EXPECT_EQ(player, nullptr) << c.type;
        }
        manager->closeManager();
    }
}

TEST(ZmWin32ManagerCreatePlayerTest, AFailingFactoryGives513AndNoPlayer) {
    for (const char* type : {"music/midi", "audio/wav"}) {
        auto* manager = new ChoosingManager();
        manager->factoriesFail = true;
        TypedSource source(type);
        ZmPlayer* player = reinterpret_cast<ZmPlayer*>(&source);
        // The null from the factory must become ZM_FAIL, not ZM_OK with a null player.
        EXPECT_EQ(manager->createPlayer(&source, &player), ZM_FAIL) << type;
        EXPECT_EQ(player, nullptr) << type;
        manager->closeManager();
    }
}

TEST(ZmWin32ManagerCreatePlayerTest, WithoutTheLaterPlayersEveryKindIsAbsent) {
    // One plain manager takes all the calls, so a failed creation must leave it able to answer the
    // next.
    ZmManager* manager = new ZmWin32Manager(nullptr);
    for (const char* type : {"music/midi", "application/x-sva", "audio/wav"}) {
        TypedSource source(type);
        ZmPlayer* player = reinterpret_cast<ZmPlayer*>(&source);
        EXPECT_EQ(manager->createPlayer(&source, &player), ZM_FAIL) << type;
        EXPECT_EQ(player, nullptr) << type;
    }
    ZmPlayer* player = nullptr;
    // The cast gives the null a type for overload resolution; a missing source is answered with
    // ZM_FAIL.
    EXPECT_EQ(manager->createPlayer(static_cast<ZmDataSource*>(nullptr), &player), ZM_FAIL);
    manager->closeManager();
}

}  // namespace
