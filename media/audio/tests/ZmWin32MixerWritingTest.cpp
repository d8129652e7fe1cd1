// Writing into the mixer's ports on a device that mixes by a manual clock into a WAVE
// file: streaming rings, resident clips, silence, and writes that lose their port.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZdsWaveReadback.h"
#include "ZmManualTimeSource.h"
#include "ZmWin32AudioOutputPort.h"
#include "support/TestMixer.h"

namespace {

constexpr int32_t kSecond = 44100 * 4;  // bytes of 16-bit stereo at 44100 Hz

class ZmWin32MixerWritingTest : public ZdsSoundTest {
protected:
    void SetUp() override {
        ZdsSoundTest::SetUp();
        mixer = std::make_unique<TestMixer>(&world, 0x501);
        ASSERT_EQ(mixer->initMixer(&window), ZM_OK);
        ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
    }
    void TearDown() override {
        mixer->closeMixer();
        mixer.reset();
        EXPECT_EQ(ZdsMachine::liveObjects(), 0);
        ZdsSoundTest::TearDown();
    }

    std::unique_ptr<ZmWin32AudioOutputPort> openPort(int32_t bytes, char streaming, char resident,
                                                     ZmSampleFormat_s format = ZM_SAMPLE_16BIT,
                                                     ZmAudioChannels_s channels = ZM_CHANNELS_STEREO) {
        auto port = std::make_unique<ZmWin32AudioOutputPort>(mixer.get());
        ZmWin32AudioPortConfig config(channels, format, 44100, bytes, streaming, resident);
        EXPECT_EQ(port->openPort(&config), ZM_OK);
        EXPECT_EQ(port->grantChannel(), ZM_OK);
        return port;
    }
    ZmWin32AudioPortData& record(const ZmWin32AudioOutputPort& port) { return *mixer->port(port.getPortNumber()); }

    // The buffer's bytes [from, from + count).
    static std::vector<uint8_t> bytesOf(ZmWin32AudioPortData& record, int32_t from, int32_t count) {
        void* first = nullptr;
        DWORD firstBytes = 0;
        EXPECT_EQ(record.buffer->Lock(from, count, &first, &firstBytes, nullptr, nullptr, 0), DS_OK);
        std::vector<uint8_t> out(static_cast<uint8_t*>(first), static_cast<uint8_t*>(first) + firstBytes);
        record.buffer->Unlock(first, firstBytes, nullptr, 0);
        return out;
    }
    static DWORD statusOf(ZmWin32AudioPortData& record) {
        DWORD status = 0;
        EXPECT_EQ(record.buffer->GetStatus(&status), DS_OK);
        return status;
    }
    static std::vector<char> pattern(int32_t bytes, char value) { return std::vector<char>(bytes, value); }

    // A resident clip of frames written whole, not yet started.
    std::unique_ptr<ZmWin32AudioOutputPort> residentClip(int32_t frames) {
        auto port = openPort(frames * 4, 0, 1);
        auto clip = pattern(frames * 4, 0x21);
        EXPECT_EQ(port->writeResidentFrames(clip.data(), 0, frames), ZM_OK);
        return port;
    }
    // Steps of the world's clock, the port's gain set before each as a Sound node does.
    void stepsSettingGain(ZmWin32AudioOutputPort& port, int count, double step) {
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(port.setGain(1.0f), ZM_OK);
            world.advance(step);
        }
    }

    ZmManualTimeSource world;
    int window = 0;
    std::unique_ptr<TestMixer> mixer;
};

TEST_F(ZmWin32MixerWritingTest, AMutedLonePortDropsItsData) {
    auto port = openPort(kSecond, 1, 0);
    ASSERT_EQ(port->setGain(0.0f), ZM_OK);
    auto data = pattern(441 * 4, 0x55);
    EXPECT_EQ(port->writeFrames(data.data(), 0, 441), ZM_OK);
    EXPECT_EQ(record(*port).writePosition, 0);
    EXPECT_EQ(record(*port).playing, 0);
    EXPECT_EQ(bytesOf(record(*port), 0, 441 * 4), std::vector<uint8_t>(441 * 4, 0));
}

TEST_F(ZmWin32MixerWritingTest, AFreshPortsFirstWriteLandsAtTheStartAndStartsTheGroupLooping) {
    auto master = openPort(kSecond, 1, 0);
    ZmWin32AudioOutputPort copy(mixer.get());
    ASSERT_EQ(master->duplicatePort(&copy), ZM_OK);
    ASSERT_EQ(copy.grantChannel(), ZM_OK);
    auto data = pattern(4410 * 4, 0x21);
    ASSERT_EQ(master->writeFrames(data.data(), 0, 4410), ZM_OK);
    EXPECT_EQ(record(*master).writePosition, 4410 * 4);
    EXPECT_EQ(bytesOf(record(*master), 0, 4), std::vector<uint8_t>(4, 0x21));
    for (auto* port : {master.get(), &copy}) {
        EXPECT_EQ(record(*port).playing, 1) << port->getPortNumber();
        EXPECT_EQ(statusOf(record(*port)), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) << port->getPortNumber();
    }
    EXPECT_EQ(bytesOf(record(copy), 0, 4), std::vector<uint8_t>(4, 0x21)) << "the copy shares the sound";
}

TEST_F(ZmWin32MixerWritingTest, AnOvertakenCursorRewindsTheRing) {
    auto port = openPort(kSecond * 3 / 2, 1, 0);
    auto first = pattern(kSecond / 10, 0x11);
    ASSERT_EQ(port->writeFrames(first.data(), 0, 4410), ZM_OK);
    world.advance(0.3);
    EXPECT_GT(port->getFilled(), kSecond / 2) << "what an overtaken cursor looks like";
    auto second = pattern(kSecond / 10, 0x22);
    ASSERT_EQ(port->writeFrames(second.data(), 0, 4410), ZM_OK);
    EXPECT_EQ(record(*port).writePosition, kSecond / 10);
    EXPECT_EQ(bytesOf(record(*port), 0, 4), std::vector<uint8_t>(4, 0x22));
}

TEST_F(ZmWin32MixerWritingTest, ResidentWritesFillTheClipAndCutWhatDoesNotFit) {
    auto port = openPort(1000, 0, 1);
    auto block = pattern(600, 0x33);
    EXPECT_EQ(port->writeResidentFrames(block.data(), 0, 150), ZM_OK);
    EXPECT_EQ(record(*port).writePosition, 600);
    EXPECT_EQ(port->writeResidentFrames(block.data(), 0, 150), ZM_OK) << "cut at the end";
    EXPECT_EQ(record(*port).writePosition, 1000);
    EXPECT_EQ(bytesOf(record(*port), 0, 4), std::vector<uint8_t>(4, 0x33)) << "nothing wrapped to the start";
    EXPECT_EQ(port->writeResidentFrames(block.data(), 0, 1), ZM_PORT_BUFFER_FULL);
    EXPECT_EQ(record(*port).playing, 0) << "the renderer starts a clip";
}

TEST_F(ZmWin32MixerWritingTest, SilenceIsTheMidpointOfTheSampleFormat) {
    const struct {
        ZmSampleFormat_s format;
        uint8_t value;
    } cases[] = {{ZM_SAMPLE_8BIT, 0x80}, {ZM_SAMPLE_16BIT, 0x00}};
    for (const auto& c : cases) {
        auto port = openPort(1000, 1, 0, c.format, ZM_CHANNELS_MONO);
        EXPECT_EQ(port->fillSilence(0), ZM_OK);
        EXPECT_EQ(record(*port).playing, 0) << "nothing done";
        ASSERT_EQ(port->fillSilence(100), ZM_OK);
        const int32_t bytes = c.format == ZM_SAMPLE_16BIT ? 200 : 100;
        EXPECT_EQ(record(*port).writePosition, bytes);
        EXPECT_EQ(bytesOf(record(*port), 0, bytes), std::vector<uint8_t>(bytes, c.value));
        EXPECT_EQ(record(*port).playing, 1);
    }
}

TEST_F(ZmWin32MixerWritingTest, FillableIsNoneWhenCursorAndWriterMeetOrWithoutBuffer) {
    auto port = openPort(kSecond, 1, 0);
    EXPECT_EQ(port->getFillable(), 0) << "a fresh ring: cursor and writer at 0";
    EXPECT_EQ(port->getFilled(), kSecond);
    ZmWin32AudioOutputPort bare(mixer.get());
    ZmWin32AudioPortConfig config(ZM_CHANNELS_STEREO, ZM_SAMPLE_16BIT, 44100, kSecond, 1, 0);
    ZdsMachine::forceFailure({"CreateSoundBuffer", 0, 0, 1, DSERR_OUTOFMEMORY});
    ASSERT_EQ(bare.openPort(&config), ZM_OK) << "opened without its buffer";
    EXPECT_EQ(bare.getFillable(), 0);
}

TEST_F(ZmWin32MixerWritingTest, AWriteThatLosesItsPortOrItsBufferFails) {
    auto port = openPort(kSecond / 10, 1, 0);
    ZdsMachine::forceFailure({"Lock", 0, 0, 1, DSERR_BUFFERLOST});
    auto data = pattern(kSecond / 20, 0x44);
    EXPECT_EQ(port->writeFrames(data.data(), 0, 441 * 5), ZM_FAIL);
    EXPECT_EQ(record(*port).rewindPending, 1) << "else the untouched ring reads as full for ever";

    // More than the ring holds: the writer waits for the cursor, which does not move.
    auto lots = pattern(kSecond / 5, 0x45);
    std::atomic<ZmResult> answer{ZM_OK};
    std::thread writer([&] { answer = port->writeFrames(lots.data(), 0, kSecond / 20); });
    while (!(statusOf(record(*port)) & DSBSTATUS_PLAYING)) std::this_thread::yield();
    EXPECT_EQ(port->revokeChannel(), ZM_OK);
    writer.join();
    EXPECT_EQ(answer.load(), ZM_PORT_WRITE_FAILED);
}

// A renderer that stops while its writer waits for room must not wait for a device that
// will not play on: the stop drops the rest of the data.
TEST_F(ZmWin32MixerWritingTest, AStopEndsAWriteWaitingForRoom) {
    auto port = openPort(kSecond / 10, 1, 0);
    auto lots = pattern(kSecond / 5, 0x46);
    std::atomic<ZmResult> answer{ZM_OK};
    std::thread writer([&] { answer = port->writeFrames(lots.data(), 0, kSecond / 20); });
    while (!(statusOf(record(*port)) & DSBSTATUS_PLAYING)) std::this_thread::yield();
    EXPECT_EQ(port->stopPort(), ZM_OK);
    writer.join();
    EXPECT_EQ(answer.load(), ZM_PORT_WRITE_FAILED);
    EXPECT_EQ(record(*port).playing, 0);
}

// A Sound node sets its clip's gain at every step of the world's clock, the listener may
// have moved: a looping resident clip already in the device, waiting there for the time of
// its start, sounds from the sample of that start all the same, and laps on from there.
TEST_F(ZmWin32MixerWritingTest, ALoopingClipWaitingForItsStartKeepsItWhateverItsGain) {
    constexpr double kStep = 1.0 / 12;
    auto port = residentClip(4410);
    const double start = world.now() + 6 * kStep;
    ASSERT_EQ(mixer->setPortSchedule(port->getPortNumber(), start, HUGE_VAL), ZM_OK);
    ASSERT_EQ(port->playPort(1), ZM_OK);
    stepsSettingGain(*port, 9, kStep);
    mixer->closeMixer();
    const ZdsWaveReadback out = ZdsWaveReadback::read(wavePath());
    const size_t at = static_cast<size_t>(std::lround(6 * kStep * 44100));
    ASSERT_EQ(out.frames(), static_cast<size_t>(std::lround(9 * kStep * 44100)));
    EXPECT_EQ(out.peak(0, 0, at), 0) << "silent before its start";
    EXPECT_EQ(out.peak(1, 0, at), 0);
    EXPECT_GT(out.peak(0, at, at + 1), 0) << "sounding from its start";
    EXPECT_GT(out.peak(0, out.frames() - 1, out.frames()), 0) << "lapping on";
}

// The gain a Sound node sets at every step starts nothing of its own: a looping clip written
// but not yet started waits for its start, and one the device stopped at its stop time stays
// stopped until its renderer hears of the stop.
TEST_F(ZmWin32MixerWritingTest, AGainStartsNoLoopingClipBeforeItsStartOrAfterItsStop) {
    constexpr double kStep = 1.0 / 12;
    auto port = residentClip(4410);
    stepsSettingGain(*port, 3, kStep);
    const double start = world.now() + 2 * kStep;
    const double stop = start + 3 * kStep;
    ASSERT_EQ(mixer->setPortSchedule(port->getPortNumber(), start, stop), ZM_OK);
    ASSERT_EQ(port->playPort(1), ZM_OK);
    stepsSettingGain(*port, 9, kStep);
    mixer->closeMixer();
    const ZdsWaveReadback out = ZdsWaveReadback::read(wavePath());
    const size_t from = static_cast<size_t>(std::lround(5 * kStep * 44100));
    const size_t to = static_cast<size_t>(std::lround(8 * kStep * 44100));
    ASSERT_EQ(out.frames(), static_cast<size_t>(std::lround(12 * kStep * 44100)));
    EXPECT_EQ(out.peak(0, 0, from), 0) << "silent before its start";
    EXPECT_GT(out.peak(0, from, from + 1), 0) << "sounding from its start";
    EXPECT_GT(out.peak(0, to - 1, to), 0) << "sounding up to its stop";
    EXPECT_EQ(out.peak(0, to, out.frames()), 0) << "silent from its stop";
}

}  // namespace
