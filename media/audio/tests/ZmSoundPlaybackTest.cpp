// Sound from file to speaker: WAVE files played by the WAVE player through the manager's
// default audio renderer and the mixer into a "wav:FILE" output, on a manual clock that the
// test moves as a sound card would play. The output is read back and compared sample for
// sample with the file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZdsWaveReadback.h"
#include "ZmDurationChangedEvent.h"
#include "ZmInitializedEvent.h"
#include "ZmInputConnectable.h"
#include "ZmManualTimeSource.h"
#include "ZmOutputConnectable.h"
#include "ZmPlayer.h"
#include "ZmTimeBase.h"
#include "ZmWin32AudioOutputPort.h"
#include "ZmWin32AudioRenderer.h"
#include "ZmWin32Manager.h"
#include "ZmWin32Window.h"
#include "support/EventQueue.h"
#include "support/HangLimit.h"
#include "support/HeldFileSource.h"
#include "support/WaveFileBuilder.h"

namespace {

constexpr double kBytesPerSecond = 44100 * 4;

// The platform manager with the WAVE player for every sound file, as without DirectShow.
class WaveManager : public ZmWin32Manager {
public:
    explicit WaveManager(ZmTimeSource* source) : ZmWin32Manager(nullptr, source) {}

protected:
    ZmPlayer* makeGraphPlayer(ZmDataSource* source) override { return makeWavePlayer(source); }
};

// 16-bit stereo samples of a 44100 Hz file as the output holds them.
std::vector<int16_t> samplesOf(const Bytes& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Seconds of 16-bit stereo at 44100 Hz in which no sample is 0, so that where the sound
// starts in the output is plain.
Bytes countingClip(double seconds) { return countingSamples(static_cast<size_t>(seconds * 44100) * 4); }

Bytes sineClip(double seconds, double hz) {
    Bytes bytes;
    const size_t frames = static_cast<size_t>(seconds * 44100);
    for (size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * hz * i / 44100.0)));
        for (int side = 0; side < 2; ++side) {
            bytes.push_back(static_cast<uint8_t>(value & 0xff));
            bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
        }
    }
    return bytes;
}

class ZmSoundPlaybackTest : public ZdsSoundTest {
protected:
    void SetUp() override {
        ZdsSoundTest::SetUp();
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
    }
    void TearDown() override {
        close();
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
        EXPECT_EQ(ZdsMachine::liveObjects(), 0);
        ZdsSoundTest::TearDown();
    }

    // The manager, the player of a 16-bit stereo 44100 Hz file of samples, connected and
    // timed by the master time base, with its events listened to.
    void open(const Bytes& samples, char spatialize = 0, size_t trailingList = 0) {
        WaveFileBuilder file;
        file.fmt(stereo44k()).data(samples);
        if (trailingList) file.list(trailingList);
        openFile(file.bytes(), samples.size() / kBytesPerSecond, spatialize);
    }

    static WaveFields stereo44k() {
        WaveFields fields;
        fields.bitsPerSample = 16;
        fields.channels = 2;
        fields.samplesPerSecond = 44100;
        return fields;
    }

    // As open, for a whole file whose duration is seconds.
    void openFile(const Bytes& bytes, double seconds, char spatialize = 0) {
        manager = new WaveManager(&world);
        ASSERT_EQ(manager->setWindow(&hostWindow), ZM_OK);
        manager->setSpatializeSounds(spatialize);
        ASSERT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK);
        source = std::make_unique<HeldFileSource>(folder.write("clip.wav", bytes).c_str(), "audio/wav");
        ASSERT_EQ(manager->createPlayer(source.get(), &player), ZM_OK);
        events = std::make_unique<EventQueue>(player);
        source->release();
        ZmEvent* changed = events->next();
        ASSERT_NE(changed, nullptr);
        ASSERT_EQ(changed->getEventType(), ZM_DURATION_CHANGED_EVENT);
        EXPECT_NEAR(static_cast<ZmDurationChangedEvent*>(changed)->newDuration.getValue(), seconds, 1e-6);
        changed->unref();
        ZmEvent* initialized = events->next();
        ASSERT_NE(initialized, nullptr);
        ASSERT_EQ(initialized->getEventType(), ZM_INITIALIZED_EVENT);
        EXPECT_EQ(static_cast<ZmInitializedEvent*>(initialized)->result, ZM_BUILT_AUDIO);
        initialized->unref();
        ASSERT_EQ(manager->connectAllUnconnected(player), ZM_CONNECTED_AUDIO);
        // The first request hands the duration to the renderer, which opens its ports.
        ASSERT_EQ(player->setTimeBase(manager->getMasterTimeBase()), ZM_OK);
        ZmOutputConnectable* out = nullptr;
        ASSERT_EQ(player->getOutputConnectable("Audio", &out), ZM_OK);
        renderer = dynamic_cast<ZmWin32AudioRenderer*>(out->connectedTo()->getNode());
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(renderer->getMasterPort(), nullptr);
    }

    void start() {
        ASSERT_EQ(player->startAtTime(manager->getMasterTimeBase()->getRefTime()), ZM_OK);
        EXPECT_EQ(events->nextType(), ZM_START_EVENT);
        EXPECT_EQ(events->nextType(), ZM_ACTIVE_EVENT);
        // A fresh ring reads as full; the clock moves only once sound is queued in it.
        if (!renderer->isResident()) {
            ASSERT_TRUE(waitUntil([&] { return renderer->getMasterPort()->getFilled() < renderer->getBufferSize(); }));
        }
    }

    // Closes everything, so that the output file is whole, and reads it back.
    ZdsWaveReadback output() {
        close();
        return ZdsWaveReadback::read(wavePath());
    }

    void close() {
        if (events) events->detach();
        events.reset();
        if (manager) manager->closeManager();
        manager = nullptr;
        player = nullptr;
        renderer = nullptr;
    }

    // Moves the clock as the player's runs do, in steps, each once the renderer has queued
    // the sound due in it, until the player posts type or seconds have passed; the events
    // seen.
    std::vector<ZmEventType_s> playWhileQueued(ZmEventType_s type, double seconds = 1e9) {
        std::vector<ZmEventType_s> seen;
        const double from = world.now();
        const auto limit = std::chrono::steady_clock::now() + kHangLimit;
        while (std::chrono::steady_clock::now() < limit) {
            for (ZmEventType_s t : events->drain()) {
                seen.push_back(t);
                if (t == type) return seen;
            }
            const double left = from + seconds - world.now();
            if (left <= 1e-9) return seen;
            const double step = std::min(0.05, left);
            if (manager->waitForQueuedSound(std::chrono::milliseconds(100), step))
                world.advance(step);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no event " << type << " came";
        return seen;
    }

    // Moves the clock freely, in steps.
    void play(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.05) world.advance(std::min(0.05, seconds - t));
    }

    // Where the sound starts in out: the first sample that is not 0.
    static size_t soundStart(const ZdsWaveReadback& out) {
        auto it = std::find_if(out.samples.begin(), out.samples.end(), [](int16_t s) { return s != 0; });
        return static_cast<size_t>(it - out.samples.begin());
    }

    // Whether out holds clip from start on, repeated until the output ends, and only 0
    // after played samples when played is given.
    static ::testing::AssertionResult holds(const ZdsWaveReadback& out, size_t start,
                                            const std::vector<int16_t>& clip, size_t played) {
        for (size_t i = 0; start + i < out.samples.size(); ++i) {
            const int16_t expected = i < played ? clip[i % clip.size()] : 0;
            if (out.samples[start + i] != expected)
                return ::testing::AssertionFailure() << "sample " << i << " after the start is "
                                                     << out.samples[start + i] << ", not " << expected;
        }
        return ::testing::AssertionSuccess();
    }

    // The output holds clip once, bit for bit, from where the sound starts, and silence after.
    void expectPlayedOnceWhole(const Bytes& clip) {
        const ZdsWaveReadback out = output();
        const size_t start = soundStart(out);
        ASSERT_LT(start, out.samples.size());
        const auto samples = samplesOf(clip);
        EXPECT_TRUE(holds(out, start, samples, samples.size()));
        EXPECT_GE(out.samples.size() - start, samples.size()) << "the whole clip was played";
    }

    ZmManualTimeSource world;
    int window = 0;
    ZmWin32Window hostWindow{&window};
    TempFolder folder;
    WaveManager* manager = nullptr;
    std::unique_ptr<HeldFileSource> source;
    ZmPlayer* player = nullptr;
    ZmWin32AudioRenderer* renderer = nullptr;
    std::unique_ptr<EventQueue> events;
};

TEST_F(ZmSoundPlaybackTest, AResidentClipSoundsBitForBitOnce) {
    const Bytes clip = countingClip(1.0);
    // Metadata after the samples is never played.
    open(clip, 0, 60);
    EXPECT_EQ(renderer->isResident(), 1);
    start();
    // A resident clip ends as soon as it is whole in its buffer; the device plays it out.
    EXPECT_EQ(events->nextType(), ZM_END_OF_MEDIA_EVENT);
    play(1.3);
    EXPECT_TRUE(events->drain().empty()) << "the end is posted once";
    expectPlayedOnceWhole(clip);
}

TEST_F(ZmSoundPlaybackTest, AStreamedClipSoundsBitForBitOnce) {
    const Bytes clip = countingClip(3.0);
    open(clip);
    EXPECT_EQ(renderer->isResident(), 0);
    start();
    const auto seen = playWhileQueued(ZM_END_OF_MEDIA_EVENT);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), ZM_END_OF_MEDIA_EVENT), 1);
    play(0.5);
    for (ZmEventType_s type : events->drain()) EXPECT_NE(type, ZM_END_OF_MEDIA_EVENT) << "the end is posted once";
    expectPlayedOnceWhole(clip);
}

TEST_F(ZmSoundPlaybackTest, ALoopingClipRepeatsWithoutEnding) {
    const Bytes clip = countingClip(0.4);
    open(clip);
    player->setLoop(1);
    start();
    // Nothing sounds before the clip is whole in its buffer.
    ASSERT_TRUE(waitUntil([&] { return renderer->isResidentFull() != 0; }));
    play(1.0);
    for (ZmEventType_s type : events->drain()) EXPECT_NE(type, ZM_END_OF_MEDIA_EVENT);
    const ZdsWaveReadback out = output();
    const size_t start = soundStart(out);
    const auto samples = samplesOf(clip);
    ASSERT_GE(out.samples.size() - start, 2 * samples.size()) << "two rounds and more were played";
    EXPECT_TRUE(holds(out, start, samples, SIZE_MAX));
}

TEST_F(ZmSoundPlaybackTest, AStopSilencesTheRestOfAStream) {
    const Bytes clip = countingClip(3.0);
    open(clip);
    start();
    playWhileQueued(ZM_END_OF_MEDIA_EVENT, 0.5);
    player->stop();
    EXPECT_EQ(events->nextType(), ZM_STOP_BY_REQUEST_EVENT);
    play(0.5);
    const ZdsWaveReadback out = output();
    const size_t start = soundStart(out);
    ASSERT_LT(start, out.samples.size());
    // What played before the stop is the clip's beginning, to the sample; then silence.
    size_t played = start;
    while (played < out.samples.size() && out.samples[played] != 0) ++played;
    played -= start;
    EXPECT_GT(played, static_cast<size_t>(0.3 * 44100 * 2));
    EXPECT_LT(played, static_cast<size_t>(0.6 * 44100 * 2));
    EXPECT_TRUE(holds(out, start, samplesOf(clip), played));
}

TEST_F(ZmSoundPlaybackTest, TheStopTimeEndsTheClipWithItsOwnEvent) {
    open(countingClip(1.5));
    player->setLoop(1);
    start();
    ASSERT_EQ(player->stopAtTime(manager->getMasterTimeBase()->getRefTime() + ZmTime(0, 250000)), ZM_OK);
    ASSERT_TRUE(waitUntil([&] { return renderer->isResidentFull() != 0; }));
    // The clock stops at the stop time until the renderer has seen it.
    play(0.25);
    EXPECT_EQ(events->nextType(), ZM_STOP_AT_TIME_EVENT);
    play(0.3);
    const ZdsWaveReadback out = output();
    const size_t start = soundStart(out);
    size_t played = start;
    while (played < out.samples.size() && out.samples[played] != 0) ++played;
    EXPECT_NEAR(double(played - start) / (2 * 44100), 0.25, 0.002) << "silent from the stop time on";
}

TEST_F(ZmSoundPlaybackTest, ASeekKeepsTheChannelsInStep) {
    // A sine on the left, silence on the right: a seek that shifted the bytes by a sample
    // would put the sine on the right.
    const Bytes clip = leftSineStereo(44100, 44100);
    open(clip);
    ASSERT_EQ(player->setMediaTime(ZmTime(0, 500000)), ZM_OK);
    start();
    EXPECT_EQ(events->nextType(), ZM_END_OF_MEDIA_EVENT);
    play(1.0);
    const ZdsWaveReadback out = output();
    const size_t start = soundStart(out);
    ASSERT_LT(start, out.samples.size());
    EXPECT_EQ(out.peak(1, 0, out.frames()), 0) << "the right channel stays silent";
    const auto samples = samplesOf(clip);
    const std::vector<int16_t> second(samples.begin() + samples.size() / 2, samples.end());
    EXPECT_TRUE(holds(out, start, second, second.size()));
}

TEST_F(ZmSoundPlaybackTest, ADataChunkCutShortPlaysWhatIsThereAndEnds) {
    const Bytes present = countingClip(0.5);
    openFile(WaveFileBuilder().fmt(stereo44k()).chunkDeclaring("data", 4 * 44100, present).bytes(), 0.5);
    start();
    EXPECT_EQ(events->nextType(), ZM_END_OF_MEDIA_EVENT);
    play(1.2);
    const ZdsWaveReadback out = output();
    const size_t start = soundStart(out);
    ASSERT_LT(start, out.samples.size());
    EXPECT_TRUE(holds(out, start, samplesOf(present), present.size() / 2));
}

// One clip heard from two places: the master to the left of the listener, a duplicate to
// its right, each heard alone in turn.
TEST_F(ZmSoundPlaybackTest, TwoPortsOfOneClipAreEachLouderOnTheirOwnSide) {
    open(sineClip(1.0, 440), 1);
    ZmAudioOutputPort* left = nullptr;
    ZmAudioOutputPort* right = nullptr;
    ASSERT_EQ(player->getNewAudioPort(&left), ZM_OK);
    ASSERT_EQ(player->getNewAudioPort(&right), ZM_OK);
    ASSERT_NE(left, right);
    const float leftOf[3] = {-5, 0, 0};
    const float rightOf[3] = {5, 0, 0};
    ASSERT_EQ(left->setSoundLocation(leftOf), ZM_OK);
    ASSERT_EQ(right->setSoundLocation(rightOf), ZM_OK);
    ASSERT_EQ(right->setGain(0.0f), ZM_OK);
    player->setLoop(1);
    start();
    ASSERT_TRUE(waitUntil([&] { return renderer->isResidentFull() != 0; }));
    play(0.5);
    ASSERT_EQ(left->setGain(0.0f), ZM_OK);
    ASSERT_EQ(right->setGain(1.0f), ZM_OK);
    play(0.5);
    const ZdsWaveReadback out = output();
    ASSERT_GE(out.frames(), 44100u);
    const size_t end = out.frames();
    const size_t half = 22050;
    EXPECT_GT(out.peak(0, end - 2 * half, end - half), 2 * out.peak(1, end - 2 * half, end - half))
        << "the master is heard on the left";
    EXPECT_GT(out.peak(1, end - half, end), 2 * out.peak(0, end - half, end)) << "the copy is heard on the right";
}

}  // namespace
