// The wait a run on its own clock makes at each step for the sound due in it: the run that
// gives up on a clip whose sound never comes waits for it once, not at every step, and still
// waits for every other clip.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "ZmManualTimeSource.h"
#include "support/FakePlayer.h"
#include "support/TestManager.h"

namespace {

using std::chrono::milliseconds;

// A player that sounds by itself (no audio output): its sound is queued from the given
// look on, or never (0).
class SoundingPlayer : public FakePlayer {
public:
    SoundingPlayer(ZmManager* manager, int queuedFromLook) : FakePlayer(manager, options()), queuedFrom_(queuedFromLook) {}

    bool isSoundQueued(double) override { return ++looks == queuedFrom_ || (queuedFrom_ > 0 && looks > queuedFrom_); }
    void startOver() { looks = 0; }

    std::atomic<int> looks{0};

private:
    static Options options() {
        Options options;
        options.withThread = false;
        return options;
    }

    int const queuedFrom_;
};

class ZmManagerSoundWaitTest : public ::testing::Test {
protected:
    ZmManagerSoundWaitTest() : manager_(new TestManager(&source_)) { manager_->initSubSystem(ZmManager::kTimers); }
    ~ZmManagerSoundWaitTest() override { manager_->closeManager(); }

    ZmManualTimeSource source_{100.0};
    TestManager* manager_;
};

TEST_F(ZmManagerSoundWaitTest, AClipWhoseSoundNeverComesIsWaitedForOnceAndTheOthersStill) {
    // Newest first in the list: the slow clip is looked at before the stalled one, and
    // queued within the first wait.
    auto* stalled = new SoundingPlayer(manager_, 0);
    auto* slow = new SoundingPlayer(manager_, 5);
    ASSERT_EQ(manager_->addPlayer(stalled), ZM_OK);
    ASSERT_EQ(manager_->addPlayer(slow), ZM_OK);

    // The first step's wait runs out on the stalled clip; long enough that the slow clip's
    // five looks (a millisecond apart) fit in it on a loaded machine under a sanitizer.
    EXPECT_FALSE(manager_->waitForQueuedSoundGivingUp(milliseconds(3000), 0.1));
    EXPECT_TRUE(stalled->soundWaitGivenUp());
    EXPECT_FALSE(slow->soundWaitGivenUp());

    // Later steps leave it out, and wait for the slow clip as long as it takes.
    int const stalledLooks = stalled->looks;
    for (int step = 0; step < 3; ++step) {
        slow->startOver();
        EXPECT_TRUE(manager_->waitForQueuedSoundGivingUp(milliseconds(20000), 0.1)) << step;
        EXPECT_EQ(slow->looks, 5) << step;
    }
    EXPECT_EQ(stalled->looks, stalledLooks);

    // A wait that does not give up still waits for it, to its limit.
    EXPECT_FALSE(manager_->waitForQueuedSound(milliseconds(20), 0.1));
    EXPECT_GT(stalled->looks, stalledLooks);

    EXPECT_EQ(manager_->destroyPlayer(stalled), ZM_OK);
    EXPECT_EQ(manager_->destroyPlayer(slow), ZM_OK);
}

}  // namespace
