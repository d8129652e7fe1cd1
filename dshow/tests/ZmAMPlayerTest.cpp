#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <string>

#include "CAMEvent.h"
#include "CBaseVideoRenderer.h"
#include "ZcCom.h"
#include "ZdsDirectShow.h"
#include "ZmAMPlayer.h"
#include "ZmBaseVideoRenderer.h"
#include "ZmCatastrophicErrorEvent.h"
#include "ZmFilenameDataSource.h"
#include "ZmPushDataSource.h"
#include "ZmInitializedEvent.h"
#include "ZmManualTimeSource.h"
#include "ZmTimeBase.h"
#include "ZmVideoFrame.h"
#include "support/EventQueue.h"
#include "support/TestManager.h"
#include "support/HangLimit.h"
#include "support/TestMovies.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace {

// The graph player held back until the test listens to it.
class HeldPlayer : public ZmAMPlayer {
public:
    HeldPlayer(ZmManager* manager, ZmDataSource* source) : ZmAMPlayer(manager, source, false) {}
    // The player thread calls this class's overrides: it ends before they go.
    ~HeldPlayer() override { waitAndShutdown(); }
    void begin() { startThread(); }
    using ZmAMPlayer::audioPresent_;
    using ZmAMPlayer::graphBuilder_;
    using ZmAMPlayer::lock;
    using ZmAMPlayer::mediaControl_;
    using ZmAMPlayer::mp3Decoder_;
    using ZmAMPlayer::unlock;
    using ZmAMPlayer::videoPresent_;
};

// Where the graph's decoder will start reading, in seconds.
double decoderStart(HeldPlayer& player) {
    IBaseFilter* decoder = nullptr;
    if (FAILED(player.graphBuilder_->FindFilterByName(u"Media Decoder", &decoder))) return -1;
    void* seeking = nullptr;
    LONGLONG position = -1;
    if (SUCCEEDED(decoder->QueryInterface(IID_IMediaSeeking, &seeking))) {
        static_cast<IMediaSeeking*>(seeking)->GetCurrentPosition(&position);
        static_cast<IMediaSeeking*>(seeking)->Release();
    }
    decoder->Release();
    return position * 1e-7;
}

OAFilterState graphState(HeldPlayer& player) {
    OAFilterState state = -1;
    player.mediaControl_->GetState(0, &state);
    return state;
}

// Waits (up to the hang limit) until done answers true.
bool eventually(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + kHangLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// The renderer's frame whose times hold at, asked for up to tries times (0.05 s each) while
// the streaming thread catches up; null when none came.
ZmVideoFrame* frameOfTime(ZmVideoRenderer* renderer, ZmTime at, int tries) {
    for (int i = 0; i < tries; ++i) {
        ZmFrame* frame = renderer->attachFrameFromTime(at, ZmTime(0.05));
        auto* video = dynamic_cast<ZmVideoFrame*>(frame);
        if (video && video->getMediaStartTime() <= at && at < video->getMediaEndTime()) return video;
        if (frame) renderer->releaseFrame(frame);
    }
    return nullptr;
}

// Pause calls that block until the test lets them go on.
class SlowPause final : public IMediaControl {
public:
    explicit SlowPause(IMediaControl* inner) : inner_(inner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override { return inner_->QueryInterface(iid, out); }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) {
            inner_->Release();
            delete this;
        }
        return left;
    }
    HRESULT Run() override { return inner_->Run(); }
    HRESULT Pause() override {
        entered.Set();
        release.Wait();
        return inner_->Pause();
    }
    HRESULT Stop() override { return inner_->Stop(); }
    HRESULT GetState(LONG ms, OAFilterState* state) override { return inner_->GetState(ms, state); }
    HRESULT StopWhenReady() override { return inner_->StopWhenReady(); }

    CAMEvent entered;
    CAMEvent release;

private:
    IMediaControl* inner_;
    std::atomic<ULONG> refs_{1};
};

class ZmAMPlayerTest : public ::testing::Test {
protected:
    ZmAMPlayerTest() : manager_(new TestManager(&time_)) {
        manager_->initSubSystem(ZmManager::kTimers);
        CoInitialize(nullptr);
        EXPECT_GE(DllRegisterServer(), 0);
    }
    ~ZmAMPlayerTest() override {
        CoUninitialize();
        manager_->closeManager();
    }

    // What building the graph for path gave: the outcome, or the catastrophic code.
    ZmResult build(const std::string& path, std::unique_ptr<HeldPlayer>& player, ZmFilenameDataSource*& source) {
        source = new ZmFilenameDataSource(path.c_str());
        return buildFrom(source, player);
    }
    ZmResult buildFrom(ZmDataSource* source, std::unique_ptr<HeldPlayer>& player) {
        player = std::make_unique<HeldPlayer>(manager_, source);
        EventQueue events(player.get());
        player->begin();
        for (;;) {
            ZmEvent* event = events.next();
            if (!event) return 0;
            ZmResult result = -1;
            if (event->getEventType() == ZM_INITIALIZED_EVENT)
                result = static_cast<ZmInitializedEvent*>(event)->result;
            else if (event->getEventType() == ZM_CATASTROPHIC_ERROR_EVENT)
                result = static_cast<ZmCatastrophicErrorEvent*>(event)->result;
            event->unref();
            if (result != -1) return result;
        }
    }

    ZmManualTimeSource time_{1000.0};
    TestManager* manager_;
};

TEST_F(ZmAMPlayerTest, OutcomesFollowTheStreamsTheGraphConnects) {
    struct Case {
        std::string path;
        ZmResult expected;
    };
    const Case cases[] = {
        {TestMovies::pictures(64, 48), ZM_BUILT_VIDEO},
        {TestMovies::tone("tone.wav", "pcm_s16le"), ZM_BUILT_AUDIO},
        {TestMovies::tone("tone.mp2", "mp2"), ZM_BUILT_AUDIO},
        {TestMovies::tone("tone.mpa", "libmp3lame -f mp3"), ZM_BUILT_AUDIO},
        {TestMovies::picturesAndTone(), ZM_BUILT_BOTH},
        {TestMovies::folder() + "/missing.avi", 1091},
        {TestMovies::textNamed("text.mpg"), ZM_CANNOT_RENDER},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.empty()) << "the ffmpeg tool could not make a test file";
        std::unique_ptr<HeldPlayer> player;
        ZmFilenameDataSource* source = nullptr;
        EXPECT_EQ(build(c.path, player, source), c.expected) << c.path;
        player.reset();
        delete source;
    }
}

TEST_F(ZmAMPlayerTest, PushSourcesAndOverlongNamesAreRefused) {
    struct PushSource : ZmPushDataSource {
        ZmResult close() override { return ZM_OK; }
        ZmResult connect() override { return ZM_OK; }
        ZmResult start() override { return ZM_OK; }
        ZmResult stop() override { return ZM_OK; }
        const char* getURL() override { return nullptr; }
        const char* getContentName() override { return "video/x-msvideo"; }
    } push;
    std::unique_ptr<HeldPlayer> player;
    EXPECT_EQ(buildFrom(&push, player), ZM_FAIL);
    player.reset();

    // A real movie behind a name of more than 256 characters is not opened under a cut name.
    std::string folder = TestMovies::folder();
    while (folder.size() < 260) folder += "/" + std::string(40, 'd');
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "' && cp '" + TestMovies::pictures(64, 48) + "' '" + folder +
                           "/movie.avi'").c_str()),
              0);
    ZmFilenameDataSource* source = nullptr;
    EXPECT_EQ(build(folder + "/movie.avi", player, source), 1091);
    player.reset();
    delete source;
}

TEST_F(ZmAMPlayerTest, LayerThreeSoundGoesThroughTheDecoderFilter) {
    std::unique_ptr<HeldPlayer> player;
    ZmFilenameDataSource* source = nullptr;
    ASSERT_EQ(build(TestMovies::tone("tone.mpa", "libmp3lame -f mp3"), player, source), ZM_BUILT_AUDIO);
    ASSERT_NE(player->mp3Decoder_, nullptr);
    IBaseFilter* found = nullptr;
    EXPECT_EQ(player->graphBuilder_->FindFilterByName(ZmAMPlayer::kMp3Name, &found), S_OK);
    if (found) found->Release();
    player.reset();
    delete source;

    // Pictures under a layer-3 type: the unconnected sound filter leaves with the decoder.
    std::string pictures = TestMovies::pictures(64, 48);
    std::string named = TestMovies::folder() + "/pictures.mpa";
    ASSERT_EQ(std::system(("cp '" + pictures + "' '" + named + "'").c_str()), 0);
    ASSERT_EQ(build(named, player, source), ZM_BUILT_VIDEO);
    EXPECT_EQ(player->mp3Decoder_, nullptr);
    EXPECT_EQ(player->graphBuilder_->FindFilterByName(ZmAMPlayer::kMp3Name, &found), VFW_E_NOT_FOUND);
    player.reset();
    delete source;
}

TEST_F(ZmAMPlayerTest, UnregisteredFiltersEndThePlayerBeforeRendering) {
    ASSERT_GE(DllUnregisterServer(), 0);
    std::unique_ptr<HeldPlayer> player;
    ZmFilenameDataSource* source = nullptr;
    EXPECT_EQ(build(TestMovies::pictures(64, 48), player, source), 1089);
    player.reset();
    delete source;
}

// Each picture reaches the default video renderer in its colour, at its time on the
// manager's clock; the odd width checks the row padding is dropped, not sheared in.
TEST_F(ZmAMPlayerTest, FramesReachTheVideoRendererInTheirColours) {
    for (auto [width, height] : {std::pair{64, 48}, std::pair{98, 74}, std::pair{99, 75}}) {
        std::unique_ptr<HeldPlayer> player;
        ZmFilenameDataSource* source = nullptr;
        ASSERT_EQ(build(TestMovies::pictures(width, height), player, source), ZM_BUILT_VIDEO);
        ASSERT_EQ(manager_->addDefaultVideoRenderer(player.get()), ZM_OK);
        ZmVideoRenderer* renderer = nullptr;
        ASSERT_EQ(player->getVideoRenderer(&renderer), ZM_OK);
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(player->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
        EventQueue events(player.get());
        ASSERT_EQ(player->startAtTime(manager_->getMasterTimeBase()->getRefTime()), ZM_OK);
        // The graph's stream time starts when the player runs it: the clock moves after that.
        ZmEventType_s type = 0;
        while ((type = events.nextType()) != ZM_ACTIVE_EVENT) ASSERT_NE(type, 0);
        const double started = time_.now();
        const auto& colours = TestMovies::colours();
        for (size_t i = 0; i < colours.size(); ++i) {
            ZmTime at(0.25 * i + 0.1);
            time_.set(started + at.getValue());
            // The streaming thread catches up with the clock: wait for the frame due now.
            ZmVideoFrame* video = frameOfTime(renderer, at, 200);
            ASSERT_NE(video, nullptr) << width << " colour " << i;
            ASSERT_EQ(video->getWidth(), width);
            ASSERT_EQ(video->getHeight(), height);
            const unsigned char* pixels = video->getPixelData();
            // Rows are bottom-up, pixels in blue, green, red order.
            for (long p : {0L, static_cast<long>(width) * height / 2 + width / 3, static_cast<long>(width) * height - 1}) {
                EXPECT_NEAR(pixels[p * 3 + 2], colours[i].r, 8) << width << " colour " << i << " pixel " << p;
                EXPECT_NEAR(pixels[p * 3 + 1], colours[i].g, 8) << width << " colour " << i << " pixel " << p;
                EXPECT_NEAR(pixels[p * 3 + 0], colours[i].b, 8) << width << " colour " << i << " pixel " << p;
            }
            renderer->releaseFrame(video);
        }
        events.detach();
        player.reset();
        delete source;
    }
}

// Pictures that come after their time are dropped, and the video filter keeps a frame of
// the renderer's for the next one. A player whose pictures all came late to their end goes
// with its filters and renderer without calling into one that went before.
TEST_F(ZmAMPlayerTest, APlayerWhosePicturesCameLateEndsCleanly) {
    std::unique_ptr<HeldPlayer> player;
    ZmFilenameDataSource* source = nullptr;
    ASSERT_EQ(build(TestMovies::pictures(64, 48), player, source), ZM_BUILT_VIDEO);
    ASSERT_EQ(manager_->addDefaultVideoRenderer(player.get()), ZM_OK);
    ZmVideoRenderer* renderer = nullptr;
    ASSERT_EQ(player->getVideoRenderer(&renderer), ZM_OK);
    ASSERT_EQ(player->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
    EventQueue events(player.get());
    ASSERT_EQ(player->startAtTime(manager_->getMasterTimeBase()->getRefTime()), ZM_OK);
    ZmEventType_s type = 0;
    while ((type = events.nextType()) != ZM_ACTIVE_EVENT) ASSERT_NE(type, 0);
    // The first picture is taken and given back, so a frame is free for the filter.
    ZmFrame* frame = nullptr;
    for (int tries = 0; tries < 200 && !frame; ++tries) frame = renderer->attachFrameFromTime(ZmTime(), ZmTime(0.05));
    ASSERT_NE(frame, nullptr);
    renderer->releaseFrame(frame);
    // Every picture after it is late.
    time_.set(time_.now() + 30.0);
    while ((type = events.nextType()) != ZM_END_OF_MEDIA_EVENT) ASSERT_NE(type, 0);
    events.detach();
    player.reset();
    delete source;
}

// A media time far into a clip's timeline is where the graph goes; a looping clip's lies
// that many laps on, within the lap.
TEST_F(ZmAMPlayerTest, SeeksGoWhereTheTimeIsAndLoopsWithinALap) {
    std::unique_ptr<HeldPlayer> player;
    ZmFilenameDataSource* source = nullptr;
    ASSERT_EQ(build(TestMovies::pictures(64, 48), player, source), ZM_BUILT_VIDEO);
    const double lap = player->getDuration().getValue();
    ASSERT_GT(lap, 1.0);
    const struct {
        char loop;
        double asked, expected;
    } cases[] = {{0, 7000.0, 7000.0},      {0, 7000.5, 7000.5},
                 {0, 0.5, 0.5},            {1, 0.5, 0.5},
                 {1, lap + 0.25, 0.25},    {1, 4000 * lap + 0.75, 0.75},
                 {1, lap, 0.0}};
    for (const auto& c : cases) {
        player->setLoop(c.loop);
        EXPECT_EQ(player->setMediaTime(ZmTime(c.asked)), ZM_OK) << c.asked;
        EXPECT_NEAR(decoderStart(*player), c.expected, 1e-5) << c.asked << (c.loop ? " looping" : "");
    }
    player.reset();
    delete source;
}

TEST_F(ZmAMPlayerTest, OnlyGraphsWithPicturesChangeRate) {
    for (auto [path, expected] : {std::pair{TestMovies::tone("tone.wav", "pcm_s16le"), 1.0},
                                  std::pair{TestMovies::pictures(64, 48), 2.0}}) {
        std::unique_ptr<HeldPlayer> player;
        ZmFilenameDataSource* source = nullptr;
        ASSERT_GT(build(path, player, source), 0);
        float rate = 2.0f;
        EXPECT_EQ(player->setRate(&rate), ZM_OK);
        void* seeking = nullptr;
        ASSERT_EQ(player->graphBuilder_->QueryInterface(IID_IMediaSeeking, &seeking), S_OK);
        double graphRate = 0;
        static_cast<IMediaSeeking*>(seeking)->GetRate(&graphRate);
        static_cast<IMediaSeeking*>(seeking)->Release();
        EXPECT_EQ(graphRate, expected) << path;
        player.reset();
        delete source;
    }
}

TEST_F(ZmAMPlayerTest, FramesAreCountedOnlyWhereTheMediaHasAFrameRate) {
    for (auto [path, expected] : {std::pair{TestMovies::tone("tone.wav", "pcm_s16le"), -1L},
                                  std::pair{TestMovies::pictures(64, 48), 30L}}) {
        std::unique_ptr<HeldPlayer> player;
        ZmFilenameDataSource* source = nullptr;
        ASSERT_GT(build(path, player, source), 0);
        EXPECT_EQ(player->getNumFrames(), expected) << path;
        player.reset();
        delete source;
    }
}

class StartedPlayer : public ZmAMPlayerTest {
protected:
    // With a renderer, the default video renderer takes the pictures.
    void start(const std::string& path, char loop = 0, bool withRenderer = false) {
        ASSERT_GT(build(path, player_, source_), 0);
        if (withRenderer) {
            ASSERT_EQ(manager_->addDefaultVideoRenderer(player_.get()), ZM_OK);
            ASSERT_EQ(player_->getVideoRenderer(&renderer_), ZM_OK);
        }
        ASSERT_EQ(player_->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
        player_->setLoop(loop);
        events_ = std::make_unique<EventQueue>(player_.get());
        started_ = time_.now();
        ASSERT_EQ(player_->startAtTime(manager_->getMasterTimeBase()->getRefTime()), ZM_OK);
        ZmEventType_s type = 0;
        while ((type = events_->nextType()) != ZM_ACTIVE_EVENT) ASSERT_NE(type, 0);
    }
    ~StartedPlayer() override {
        if (events_) events_->detach();
        player_.reset();
        delete source_;
    }
    // Moves the clock on in steps, as a frame loop would.
    void playUntil(double seconds) {
        for (double t = time_.now() - started_; t < seconds; t += 0.05) time_.set(started_ + t);
        time_.set(started_ + seconds);
    }

    std::unique_ptr<HeldPlayer> player_;
    ZmFilenameDataSource* source_ = nullptr;
    std::unique_ptr<EventQueue> events_;
    ZmVideoRenderer* renderer_ = nullptr;
    double started_ = 0;
};

TEST_F(StartedPlayer, ARateOfZeroPausesTheGraph) {
    start(TestMovies::pictures(64, 48));
    EXPECT_EQ(graphState(*player_), State_Running);
    float rate = 0.0f;
    ASSERT_EQ(player_->setRate(&rate), ZM_OK);
    EXPECT_TRUE(eventually([&] { return graphState(*player_) == State_Paused; }));
}

TEST_F(StartedPlayer, TheEndOfTheMediaIsReportedOnce) {
    start(TestMovies::pictures(64, 48));
    playUntil(2.0);
    ZmEventType_s type = 0;
    while ((type = events_->nextType()) != ZM_END_OF_MEDIA_EVENT) ASSERT_NE(type, 0);
    EXPECT_EQ(graphState(*player_), State_Paused);
}

// A looping player plays on instead of ending, and each lap's first pictures come at their
// time on the clock even while the player's own thread is held (a busy machine): the next lap
// does not wait for the player to hear that the last one ended.
TEST_F(StartedPlayer, ALoopingPlayerStartsAgainInsteadOfEnding) {
    start(TestMovies::pictures(64, 48), 1, true);
    ASSERT_NE(renderer_, nullptr);
    const double lap = player_->getDuration().getValue();
    ASSERT_GT(lap, 1.0);
    for (int round = 1; round <= 3; ++round) {
        // The lap's last picture is taken, so the next lap's come next in the renderer.
        playUntil(round * lap - 0.02);
        ZmVideoFrame* last = frameOfTime(renderer_, ZmTime(lap - 0.02), 200);
        ASSERT_NE(last, nullptr) << round;
        renderer_->releaseFrame(last);
        player_->lock();
        playUntil(round * lap + 0.07);
        ZmVideoFrame* first = frameOfTime(renderer_, ZmTime(0.07), 200);
        player_->unlock();
        ASSERT_NE(first, nullptr) << "round " << round << " did not start while its player was held";
        renderer_->releaseFrame(first);
    }
    for (ZmEventType_s type : events_->drain()) EXPECT_NE(type, ZM_END_OF_MEDIA_EVENT);
    EXPECT_EQ(graphState(*player_), State_Running);
}

// A looping movie's clock that is laps on by the time the end of a lap is heard (a busy
// machine, a clock moved by hand): the next lap starts where the clock is, in one go, not
// after decoding each lap passed only to drop all its pictures as late.
TEST_F(ZmAMPlayerTest, ALapsEndHeardLateGoesStraightToTheClocksLap) {
    std::unique_ptr<HeldPlayer> player;
    ZmFilenameDataSource* source = nullptr;
    ASSERT_EQ(build(TestMovies::pictures(64, 48), player, source), ZM_BUILT_VIDEO);
    const double lap = player->getDuration().getValue();
    ASSERT_GT(lap, 0.5);
    ASSERT_EQ(manager_->addDefaultVideoRenderer(player.get()), ZM_OK);
    ZmVideoRenderer* renderer = nullptr;
    ASSERT_EQ(player->getVideoRenderer(&renderer), ZM_OK);
    ASSERT_EQ(player->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
    player->setLoop(1);
    EventQueue events(player.get());
    ASSERT_EQ(player->startAtTime(manager_->getMasterTimeBase()->getRefTime()), ZM_OK);
    ZmEventType_s type = 0;
    while ((type = events.nextType()) != ZM_ACTIVE_EVENT) ASSERT_NE(type, 0);
    // Three laps and a bit more than two colours on, in one move.
    const ZmTime within(0.6);
    time_.set(time_.now() + 3 * lap + within.getValue());
    ZmVideoFrame* frame = frameOfTime(renderer, within, 400);
    ASSERT_NE(frame, nullptr) << "the picture of the clock's time came";
    renderer->releaseFrame(frame);
    // What the lap under way had left, and the clock's lap up to its time: not the laps between.
    IBaseFilter* video = nullptr;
    ASSERT_EQ(player->graphBuilder_->FindFilterByName(ZmAMPlayer::kVideoName, &video), S_OK);
    EXPECT_LT(static_cast<CBaseVideoRenderer*>(video)->FramesDropped(), 2 * player->getNumFrames())
        << "laps decoded only to be dropped";
    video->Release();
    events.detach();
    player.reset();
    delete source;
}

TEST_F(StartedPlayer, TheStopTimePausesTheGraphAndReportsIt) {
    start(TestMovies::pictures(64, 48));
    ASSERT_EQ(player_->stopAtTime(manager_->getMasterTimeBase()->getRefTime() + ZmTime(0.5)), ZM_OK);
    playUntil(0.6);
    ZmEventType_s type = 0;
    while ((type = events_->nextType()) != ZM_STOP_AT_TIME_EVENT) ASSERT_NE(type, 0);
    EXPECT_EQ(graphState(*player_), State_Paused);
}

TEST_F(ZmAMPlayerTest, TheGateHoldsStreamingThreadsOnlyWhileTheGraphPauses) {
    std::unique_ptr<HeldPlayer> player;
    ZmFilenameDataSource* source = nullptr;
    ASSERT_EQ(build(TestMovies::pictures(64, 48), player, source), ZM_BUILT_VIDEO);
    EXPECT_EQ(player->filterGateWait(), ZM_OK);
    auto* slow = new SlowPause(player->mediaControl_);
    player->mediaControl_ = slow;
    player->prefetch();
    ASSERT_TRUE(slow->entered.Wait(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kHangLimit).count())));
    EXPECT_EQ(player->filterGateWait(), ZM_FAIL);
    slow->release.Set();
    EXPECT_TRUE(eventually([&] { return player->filterGateWait() == ZM_OK; }));
    player.reset();
    delete source;
}

}  // namespace
