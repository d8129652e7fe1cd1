// Compressed sound through the graph player, the audio renderer filter, the media core's
// audio renderer and the mixer into a "wav:FILE" output, on a manual clock.
#include <algorithm>
#include <memory>
#include <string>

#include "ZcCom.h"
#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZdsWaveReadback.h"
#include "ZmAMPlayer.h"
#include "ZmFilenameDataSource.h"
#include "ZmInitializedEvent.h"
#include "ZmInputConnectable.h"
#include "ZmManualTimeSource.h"
#include "ZmOutputConnectable.h"
#include "ZmTimeBase.h"
#include "ZmWin32AudioOutputPort.h"
#include "ZmWin32AudioRenderer.h"
#include "ZmWin32Manager.h"
#include "ZmWin32Window.h"
#include "support/EventQueue.h"
#include "support/HangLimit.h"

extern "C" HRESULT DllRegisterServer();

namespace {

class ZmAMSoundTest : public ZdsSoundTest {
protected:
    void SetUp() override {
        ZdsSoundTest::SetUp();
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
        CoInitialize(nullptr);
        ASSERT_GE(DllRegisterServer(), 0);
    }
    void TearDown() override {
        CoUninitialize();
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
        ZdsSoundTest::TearDown();
    }

    ZmManualTimeSource world;
    int window = 0;
    ZmWin32Window hostWindow{&window};
};

// tone-1khz.mpa: one second of 1 kHz, MPEG audio layer II (the command that made it is in
// tests/files/README).
TEST_F(ZmAMSoundTest, AToneFileIsHeardAtItsFrequency) {
    ZmManager* manager = ZmManager::createManager(nullptr, &world);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->setWindow(&hostWindow), ZM_OK);
    ASSERT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK);
    ZmFilenameDataSource source(DSHOW_TEST_FILES "/tone-1khz.mpa");
    ZmPlayer* player = nullptr;
    ASSERT_EQ(manager->createPlayer(&source, &player), ZM_OK);
    ASSERT_NE(dynamic_cast<ZmAMPlayer*>(player), nullptr) << "the graph player plays compressed sound";
    auto events = std::make_unique<EventQueue>(player);
    ZmEventType_s type = 0;
    while ((type = events->nextType()) != ZM_INITIALIZED_EVENT) ASSERT_NE(type, 0);
    ASSERT_EQ(manager->connectAllUnconnected(player), ZM_CONNECTED_AUDIO);
    ASSERT_EQ(player->setTimeBase(manager->getMasterTimeBase()), ZM_OK);
    ZmOutputConnectable* out = nullptr;
    ASSERT_EQ(player->getOutputConnectable("Audio", &out), ZM_OK);
    auto* renderer = dynamic_cast<ZmWin32AudioRenderer*>(out->connectedTo()->getNode());
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->isResident(), 1) << "a clip of a second is held whole";

    ASSERT_EQ(player->startAtTime(manager->getMasterTimeBase()->getRefTime()), ZM_OK);
    // The sound filter hands samples on without waiting for the clock: the clip fills its
    // buffer before the clock moves, so none of it is overtaken.
    ASSERT_TRUE(waitUntil([&] { return renderer->isResidentFull() != 0; }));
    for (int step = 0; step < 30; ++step) world.advance(0.05);
    events->detach();
    manager->closeManager();

    ZdsWaveReadback readback = ZdsWaveReadback::read(wavePath());
    size_t start = 0;
    while (start < readback.frames() && readback.left(start) == 0) ++start;
    ASSERT_GT(readback.frames(), start + 44100) << "a second of sound";
    // Half a second from the middle of the tone: a thousand periods, two sign changes each.
    const size_t from = start + 11025;
    const size_t to = from + 22050;
    EXPECT_GT(readback.peak(0, from, to), 4000);
    EXPECT_NEAR(readback.zeroCrossings(0, from, to), 1000, 20);
    EXPECT_NEAR(readback.zeroCrossings(1, from, to), 1000, 20);
}

}  // namespace
