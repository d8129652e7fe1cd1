/*
 * Plays real WAVE files from a temporary folder through a player made by the manager, and checks
 * the events, the bytes the recording renderer received and the final state. The sources hold the
 * player back until an EventQueue listens, so the first events are not lost. Time comes from a
 * manual clock, and allowFrames limits how many frames the renderer hands out; together they let a
 * test stop the player at a known point. Most tests go through ready(), while those that expect a
 * failure call open() and read the error code.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZmAudioFormat.h"
#include "ZmCatastrophicErrorEvent.h"
#include "ZmDurationChangedEvent.h"
#include "ZmInitializedEvent.h"
#include "ZmManualTimeSource.h"
#include "ZmPlayer.h"
#include "ZmPushDataSource.h"
#include "ZmTimeBase.h"
#include "support/EventQueue.h"
#include "support/HangLimit.h"
#include "support/HeldFileSource.h"
#include "support/RecordingRendererManager.h"
#include "support/WaveFileBuilder.h"

namespace {

// Sample frames per frame the renderer hands out.
constexpr long kCapacity = 4096;

// A push source offers no file and nothing that says when its data is complete: its
// connect holds the player until the test listens.
class PushSource : public ZmPushDataSource {
public:
    void release() {
        // The flag changes under the mutex, so a release that comes before connect() waits is
        // still seen by the wait's condition.
        std::lock_guard<std::mutex> guard(m_);
        released_ = true;
        cv_.notify_all();
    }

    ZmResult close() override { return ZM_OK; }
    ZmResult connect() override {
        std::unique_lock<std::mutex> guard(m_);
        // Bounded by kHangLimit, so a test that never releases the source fails rather than hangs.
        // A timeout also returns ZM_OK.
        cv_.wait_for(guard, kHangLimit, [&] { return released_; });
        return ZM_OK;
    }
    ZmResult start() override { return ZM_OK; }
    ZmResult stop() override { return ZM_OK; }
    const char* getURL() override { return "http://example.invalid/clip.wav"; }
    // An accepted type, so that it is the missing pull interface and not the type that kills the
    // player.
    const char* getContentName() override { return "audio/wav"; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
};

// Sets just the three fields that vary; the format tag keeps its default, which the compressed
// case overrides.
WaveFields pcm(uint16_t bits, uint16_t channels, uint32_t rate) {
    WaveFields f;
    f.bitsPerSample = bits;
    f.channels = channels;
    f.samplesPerSecond = rate;
    return f;
}

// The WAVE player as a media node drives it: made by the manager for a source, listened to
// before its download completes, connected to the manager's default audio renderer (one
// that records what it is given) and timed by the master time base on a manual clock.
class ZmAudioPlayerTest : public ::testing::Test {
protected:
    // The manager gets the address of time_ and shares recording_, both declared before it and
    // therefore built first.
    ZmAudioPlayerTest()
        : recording_(std::make_shared<AudioRecording>()),
          manager_(new RecordingRendererManager(&time_, recording_, kCapacity)) {
        manager_->initSubSystem(ZmManager::kTimers);
    }
    ~ZmAudioPlayerTest() override {
        // The queue was made on the player, so it goes before the manager closes.
        events_.reset();
        manager_->closeManager();
    }

    // Creates the player for source and lets its download complete once the test listens.
    void open(std::unique_ptr<ZmDataSource> source) {
        source_ = std::move(source);
        ASSERT_EQ(manager_->createPlayer(source_.get(), &player_), ZM_OK);
        ASSERT_NE(player_, nullptr);
        // The queue must exist before the release below: once the source lets go, the player's
        // thread may post its duration or its error at once.
        events_ = std::make_unique<EventQueue>(player_);
        if (auto* held = dynamic_cast<HeldFileSource*>(source_.get())) {
            held->release();
        } else if (auto* push = dynamic_cast<PushSource*>(source_.get())) {
            push->release();
        }
    }

    void open(const Bytes& file, const char* type = "audio/wav") {
        path_ = folder_.write("clip.wav", file);
        open(std::make_unique<HeldFileSource>(path_.c_str(), type));
    }

    // Opens the file, expects its duration and the audio-only outcome, and connects it.
    void ready(const Bytes& file, ZmTime duration) {
        open(file);
        ZmEvent* event = events_->next();
        ASSERT_NE(event, nullptr);
        // The duration comes before the initialized event, because initPlayer posts it while run()
        // has yet to move the player to STOPPED.
        ASSERT_EQ(event->getEventType(), ZM_DURATION_CHANGED_EVENT);
        auto* changed = static_cast<ZmDurationChangedEvent*>(event);
        EXPECT_TRUE(changed->oldDuration == ZmTime::zero());
        EXPECT_TRUE(changed->newDuration == duration)
            << changed->newDuration.sec() << " s " << changed->newDuration.usec() << " us";
        event->unref();

        event = events_->next();
        ASSERT_NE(event, nullptr);
        ASSERT_EQ(event->getEventType(), ZM_INITIALIZED_EVENT);
        EXPECT_EQ(static_cast<ZmInitializedEvent*>(event)->result, ZM_BUILT_AUDIO);
        event->unref();

        // Connecting waits until the player is initialized, as its output has its formats only
        // from then on.
        ASSERT_EQ(manager_->connectAllUnconnected(player_), ZM_CONNECTED_AUDIO);
        ASSERT_EQ(player_->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
        EXPECT_TRUE(player_->getDuration() == duration);
    }

    ZmTime now() { return manager_->getMasterTimeBase()->getRefTime(); }

    // Takes count events and leaves later ones in the queue, so a following drain() can show that
    // nothing else was posted.
    std::vector<ZmEventType_s> nextTypes(size_t count) {
        std::vector<ZmEventType_s> types;
        for (size_t i = 0; i < count; ++i) {
            types.push_back(events_->nextType());
        }
        return types;
    }

    // Gives 0 when no event came and -1 for an event of another type, so neither passes for one of
    // the expected error codes.
    ZmResult catastrophicCode() {
        ZmEvent* event = events_->next();
        if (!event) {
            return 0;
        }
        ZmResult code = event->getEventType() == ZM_CATASTROPHIC_ERROR_EVENT
                            ? static_cast<ZmCatastrophicErrorEvent*>(event)->getResult()
                            : -1;
        event->unref();
        return code;
    }

    ZmManualTimeSource time_{1000.0};
    std::shared_ptr<AudioRecording> recording_;
    RecordingRendererManager* manager_;
    TempFolder folder_;
    std::string path_;
    std::unique_ptr<ZmDataSource> source_;
    ZmPlayer* player_ = nullptr;
    std::unique_ptr<EventQueue> events_;
};

using Types = std::vector<ZmEventType_s>;

// 8000 one-byte samples at 8000 Hz last one second and need two frames, 4096 and then 3904. The
// 60-byte chunk behind the data would show up in played() if the parser read past the data chunk.
TEST_F(ZmAudioPlayerTest, AClipPlaysItsSamplesAndNothingAfterThem) {
    const Bytes samples = countingSamples(8000);
    ready(WaveFileBuilder().fmt(pcm(8, 1, 8000)).data(samples).list(60).bytes(), ZmTime(1, 0));

    ASSERT_EQ(player_->startAtTime(now()), ZM_OK);
    EXPECT_EQ(nextTypes(3), (Types{ZM_START_EVENT, ZM_ACTIVE_EVENT, ZM_END_OF_MEDIA_EVENT}));
    EXPECT_EQ(recording_->played(), samples);
    EXPECT_EQ(recording_->ends(), 1);
    EXPECT_EQ(recording_->sampleFormat, ZM_SAMPLE_8BIT);
    EXPECT_EQ(recording_->channels, ZM_CHANNELS_MONO);
    EXPECT_EQ(recording_->rate, 8000.0f);
    EXPECT_EQ(player_->getState(), ZmNode::STOPPED);
    // At its end the player stops with the media time at the full duration.
    EXPECT_TRUE(player_->getMediaTime() == ZmTime(1, 0));
    EXPECT_TRUE(events_->drain().empty());
}

// The chunk declares 16000 bytes but holds 4000. The duration follows what is there, 4000 / 8000 =
// 0.5 s, and the end is an ordinary end of media rather than an error.
TEST_F(ZmAudioPlayerTest, ADataChunkCutShortPlaysWhatIsThereAndEnds) {
    const Bytes present = countingSamples(4000);
    ready(WaveFileBuilder().fmt(pcm(8, 1, 8000)).chunkDeclaring("data", 16000, present).bytes(), ZmTime(0, 500000));

    ASSERT_EQ(player_->startAtTime(now()), ZM_OK);
    EXPECT_EQ(nextTypes(3), (Types{ZM_START_EVENT, ZM_ACTIVE_EVENT, ZM_END_OF_MEDIA_EVENT}));
    EXPECT_EQ(recording_->played(), present);
}

TEST_F(ZmAudioPlayerTest, ASeekKeepsTheChannelsInStep) {
    // 11025 Hz 16-bit stereo: half a second is 22050 bytes, half a sample frame past a whole
    // one.
    const Bytes samples = leftSineStereo(11025, 11025);
    ready(waveFile(pcm(16, 2, 11025), samples), ZmTime(1, 0));

    // The player rounds 22050 down by 22050 % 4 = 2 to 22048, so 44100 - 22048 = 22052 bytes are
    // left to play.
    ASSERT_EQ(player_->setMediaTime(ZmTime(0, 500000)), ZM_OK);
    ASSERT_EQ(player_->startAtTime(now()), ZM_OK);
    EXPECT_EQ(nextTypes(3), (Types{ZM_START_EVENT, ZM_ACTIVE_EVENT, ZM_END_OF_MEDIA_EVENT}));
    const Bytes played = recording_->played();
    ASSERT_EQ(played.size(), 44100u - 22048u);
    // The right channel is silent in the source, so a start two bytes off would swap the channels
    // and fail on the first frame. The full comparison below then also catches a wrong but aligned
    // offset.
    for (size_t i = 0; i < played.size(); i += 4) {
        ASSERT_TRUE(played[i + 2] == 0 && played[i + 3] == 0) << "right channel sounds at byte " << i;
        ASSERT_FALSE(played[i] == 0 && played[i + 1] == 0) << "left channel silent at byte " << i;
    }
    EXPECT_EQ(played, Bytes(samples.begin() + 22048, samples.end()));
}

TEST_F(ZmAudioPlayerTest, ALoopingClipStartsOverWithoutEnding) {
    const Bytes samples = countingSamples(400);
    ready(waveFile(pcm(8, 1, 8000), samples), ZmTime(0, 50000));
    player_->setLoop(1);
    // A clip of 400 samples fits into one frame of 4096, so each permitted frame carries the whole
    // clip once and five frames mean five rounds.
    recording_->allowFrames(5);

    ASSERT_EQ(player_->startAtTime(now()), ZM_OK);
    // The sixth frame is asked for only after the fifth end of the file.
    ASSERT_TRUE(waitUntil([&] { return recording_->playedSize() == 5 * samples.size(); }));
    Bytes expected;
    for (int i = 0; i < 5; ++i) {
        expected.insert(expected.end(), samples.begin(), samples.end());
    }
    EXPECT_EQ(recording_->played(), expected);
    // The renderer is told of the end on every round, although the player itself posts no
    // end-of-media event while it loops.
    EXPECT_EQ(recording_->ends(), 5);
    // One active event for all five rounds, since a wrap does not count as a new start.
    EXPECT_EQ(nextTypes(2), (Types{ZM_START_EVENT, ZM_ACTIVE_EVENT}));
    EXPECT_TRUE(events_->drain().empty());
    EXPECT_EQ(player_->getState(), ZmNode::STARTED);
    // The fixture destroys the player while it plays, with a frame still in its output.
}

TEST_F(ZmAudioPlayerTest, ALoopingClipWithoutSamplesDoesNotSpin) {
    // With no samples at all the duration is zero, yet the header is sound and the player
    // initializes.
    ready(waveFile(pcm(16, 2, 44100), {}), ZmTime::zero());
    player_->setLoop(1);

    ASSERT_EQ(player_->startAtTime(now()), ZM_OK);
    // Each request is a pass of the player's loop: a player that wrapped for ever would take
    // a frame on each.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(player_->getState(), ZmNode::STARTED);
    }
    // One frame may go to the first pass, which wraps, and one to the second, which finds the file
    // empty and gives up.
    EXPECT_LE(recording_->handedOut(), 2);
    EXPECT_TRUE(recording_->played().empty());
    // The idle player is still STARTED, so it takes an explicit stop to end it.
    player_->stop();
    EXPECT_EQ(player_->getState(), ZmNode::STOPPED);
}

TEST_F(ZmAudioPlayerTest, TheStopTimeEndsPlayWithItsOwnEvent) {
    const Bytes samples = countingSamples(16000);
    ready(waveFile(pcm(8, 1, 8000), samples), ZmTime(2, 0));
    // One frame covers 4096 of the 16000 samples, so the file cannot run out before the stop time
    // does.
    recording_->allowFrames(1);

    ZmTime start = now();
    ASSERT_EQ(player_->startAtTime(start), ZM_OK);
    ASSERT_EQ(player_->stopAtTime(start + ZmTime(0, 250000)), ZM_OK);
    EXPECT_EQ(nextTypes(2), (Types{ZM_START_EVENT, ZM_ACTIVE_EVENT}));
    // Moves the clock to 0.3 s, past the stop time of 0.25 s. The renderer then reports the stop
    // time as reached.
    time_.advance(0.3);
    manager_->renderer()->reachStopTime();
    EXPECT_EQ(events_->nextType(), ZM_STOP_AT_TIME_EVENT);
    EXPECT_EQ(player_->getState(), ZmNode::STOPPED);
    // The samples did not run out, so the renderer must not have been told of an end of media.
    EXPECT_EQ(recording_->ends(), 0);
    EXPECT_TRUE(events_->drain().empty());
}

TEST_F(ZmAudioPlayerTest, ResumingTakesUpWhereTheClockIs) {
    const Bytes samples = countingSamples(8000);
    ready(waveFile(pcm(8, 1, 8000), samples), ZmTime(1, 0));
    recording_->allowFrames(1);

    ASSERT_EQ(player_->startAtTime(now()), ZM_OK);
    // Waits for the first frame to be handed out, so the suspension comes after the player has
    // begun to read.
    ASSERT_TRUE(waitUntil([&] { return recording_->handedOut() == 1; }));
    player_->suspend();
    ASSERT_EQ(player_->isSuspended(), 1);
    // The clock runs on while the player is suspended: 0.75 s at 8000 bytes per second is byte
    // 6000.
    time_.advance(0.75);
    player_->resume();
    // The second frame is granted only after resume(), so it is filled from the new position and
    // not from where the first one ended.
    recording_->allowFrames(1);

    EXPECT_EQ(nextTypes(3), (Types{ZM_START_EVENT, ZM_ACTIVE_EVENT, ZM_END_OF_MEDIA_EVENT}));
    // The first 4096 samples, then 6000 to the end. The 1904 samples between them belong to time
    // that passed during the suspension and are not played.
    Bytes expected(samples.begin(), samples.begin() + kCapacity);
    expected.insert(expected.end(), samples.begin() + 6000, samples.end());
    EXPECT_EQ(recording_->played(), expected);
}

TEST_F(ZmAudioPlayerTest, WaveTypesAreAcceptedExactly) {
    const Bytes file = waveFile(pcm(8, 1, 8000), countingSamples(80));
    const struct {
        const char* type;
        ZmResult outcome;
    } cases[] = {
        {"audio/wav", ZM_BUILT_AUDIO},
        {"audio/x-wav", ZM_BUILT_AUDIO},
        {"audio/mpeg", ZM_CANNOT_RENDER},
        {"Audio/WAV", ZM_CANNOT_RENDER},
        {"text/html", ZM_CANNOT_RENDER},
    };
    // Every case gets its own player from the same manager, so each one is destroyed at the end of
    // its round.
    for (const auto& c : cases) {
        open(file, c.type);
        if (c.outcome == ZM_BUILT_AUDIO) {
            EXPECT_EQ(events_->nextType(), ZM_DURATION_CHANGED_EVENT) << c.type;
            EXPECT_EQ(events_->nextType(), ZM_INITIALIZED_EVENT) << c.type;
            // Initialization ends in STOPPED; playing needs a separate start.
            EXPECT_EQ(player_->getState(), ZmNode::STOPPED) << c.type;
        } else {
            EXPECT_EQ(catastrophicCode(), c.outcome) << c.type;
            EXPECT_EQ(player_->getState(), ZmNode::DEAD) << c.type;
        }
        // The queue goes first because it was made on the player destroyed next.
        events_.reset();
        ASSERT_EQ(manager_->destroyPlayer(player_), ZM_OK);
        player_ = nullptr;
    }
}

TEST_F(ZmAudioPlayerTest, FilesThatCannotPlayKillThePlayerWithTheirReason) {
    struct Case {
        const char* what;
        std::unique_ptr<ZmDataSource> source;
        ZmResult code;
    };
    std::vector<Case> cases;
    // Writes each case's bytes under a name of its own, as all the sources are built before the
    // first one is opened.
    auto file = [&](const char* name, const Bytes& bytes) {
        return std::make_unique<HeldFileSource>(folder_.write(name, bytes).c_str(), "audio/wav");
    };
    // Three channels fail checkFormat, although the chunks themselves are in order.
    cases.push_back({"damaged header", file("damaged.wav", waveFile(pcm(8, 3, 8000), countingSamples(30))),
                     ZM_NOT_WAVE_FILE});
    // Only the tag differs from a playable file, which shows that the tag alone decides between
    // ZM_CANNOT_RENDER and ZM_NOT_WAVE_FILE.
    cases.push_back({"compressed", file("adpcm.wav", [] {
                         WaveFields f = pcm(8, 1, 8000);
                         f.formatTag = 2;
                         return waveFile(f, countingSamples(30));
                     }()),
                     ZM_CANNOT_RENDER});
    // The path is named but never written, so fopen fails.
    cases.push_back({"missing file",
                     std::make_unique<HeldFileSource>(folder_.path("missing.wav").c_str(), "audio/wav"),
                     ZM_WAVE_OPEN_FAILED});
    // A pull source without a file name fails in open() before fopen is tried, with the same code
    // as a missing file.
    cases.push_back({"no local file", std::make_unique<HeldFileSource>(nullptr, "audio/wav"), ZM_WAVE_OPEN_FAILED});
    // Fails earlier than the others: run() finds no pull source and gives ZM_FAIL before a parser
    // is made.
    cases.push_back({"push source", std::make_unique<PushSource>(), ZM_FAIL});
    for (Case& c : cases) {
        open(std::move(c.source));
        EXPECT_EQ(catastrophicCode(), c.code) << c.what;
        EXPECT_EQ(player_->getState(), ZmNode::DEAD) << c.what;
        // A dead player refuses to start and says why, rather than reporting the earlier error
        // again.
        EXPECT_EQ(player_->startAtTime(now()), ZM_PLAYER_DEAD) << c.what;
        events_.reset();
        ASSERT_EQ(manager_->destroyPlayer(player_), ZM_OK);
        player_ = nullptr;
    }
}

}  // namespace
