#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ZcCom.h"
#include "ZdsDirectShow.h"
#include "ZmAMPlayer.h"
#include "ZmBaseVideoRenderer.h"
#include "ZmCatastrophicErrorEvent.h"
#include "ZmFilenameDataSource.h"
#include "ZmInitializedEvent.h"
#include "ZmManualTimeSource.h"
#include "ZmTimeBase.h"
#include "ZmVideoFrame.h"
#include "support/EventQueue.h"
#include "support/TestManager.h"
#include "support/TestMovies.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace {

// The graph player held back until the test listens to it.
class HeldPlayer : public ZmAMPlayer {
public:
    HeldPlayer(ZmManager* manager, ZmDataSource* source) : ZmAMPlayer(manager, source, false) {}
    void begin() { startThread(); }
    using ZmAMPlayer::audioPresent_;
    using ZmAMPlayer::graphBuilder_;
    using ZmAMPlayer::mp3Decoder_;
    using ZmAMPlayer::videoPresent_;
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
            ZmFrame* frame = nullptr;
            // The streaming thread catches up with the clock: wait for the frame due now.
            for (int tries = 0; tries < 200; ++tries) {
                frame = renderer->attachFrameFromTime(at, ZmTime(0.05));
                auto* video = dynamic_cast<ZmVideoFrame*>(frame);
                if (video && video->getMediaStartTime() <= at && at < video->getMediaEndTime())
                    break;
                if (frame) renderer->releaseFrame(frame);
                frame = nullptr;
            }
            auto* video = dynamic_cast<ZmVideoFrame*>(frame);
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
            renderer->releaseFrame(frame);
        }
        events.detach();
        player.reset();
        delete source;
    }
}

}  // namespace
