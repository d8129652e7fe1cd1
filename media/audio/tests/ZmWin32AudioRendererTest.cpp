// The audio renderer on the manager's mixer, fed by hand through a queued output: how it
// opens (resident or streaming, buffer and frame sizes), its connectable and node answers,
// the ports it hands out, a refused channel, and slots that come back as renderers go.
#include <memory>
#include <vector>

#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZdsWaveReadback.h"
#include "ZmAudioFrame.h"
#include "ZmAudioOutputConnectable.h"
#include "ZmManualTimeSource.h"
#include "ZmTimeBase.h"
#include "ZmWin32AudioOutputPort.h"
#include "ZmWin32AudioPortConfig.h"
#include "ZmWin32AudioRenderer.h"
#include "ZmWin32Manager.h"
#include "ZmWin32Mixer.h"
#include "ZmWin32Window.h"
#include "support/EventQueue.h"

namespace {

// The renderer with the player's hand-over of the duration open to tests.
class OpenedRenderer : public ZmWin32AudioRenderer {
public:
    using ZmWin32AudioRenderer::ZmWin32AudioRenderer;
    using ZmWin32AudioRenderer::setDuration;
    // Runs before the base class destructors, so the renderer leaves the pump while it is still a
    // whole object.
    ~OpenedRenderer() override { leavePump(); }
};

// The sound format a test connects with, filled in this order by the case tables. The rate counts
// sample frames per second, and streaming is handed on to the output's format.
struct Layout {
    ZmSampleFormat_s format;
    ZmAudioChannels_s channels;
    float rate;
    char streaming;
};

// Builds the chain from a queued output to the renderer, its port and the manager's mixer. A test
// calls startManager first, then connect, and then has the renderer open its output through
// setDuration or prefetch; before that there are no frames and no ports. Time comes from a manual
// source, so a test moves it by hand. The manager is a raw pointer, and a test that closes it must
// set it to null.
class ZmWin32AudioRendererTest : public ZdsSoundTest {
protected:
    void SetUp() override {
        ZdsSoundTest::SetUp();
        // This is a static member that outlives each test, so it is put back both before and
        // after, and no test starts from the result of another's probing.
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
    }
    void TearDown() override {
        // Taken down from the outside in: the event queue was built on the renderer, the renderer
        // is connected to the output, and both use the manager's mixer. Only then can the count of
        // live objects be zero.
        events.reset();
        renderer.reset();
        output.reset();
        if (manager) manager->closeManager();
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
        EXPECT_EQ(ZdsMachine::liveObjects(), 0);
        ZdsSoundTest::TearDown();
    }

    void startManager(char spatialize = 0) {
        manager = ZmManager::createManager(nullptr, &world);
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->setWindow(&hostWindow), ZM_OK);
        // Set before the audio subsystem starts. It decides whether further ports can be
        // duplicated, as the port test below shows.
        manager->setSpatializeSounds(spatialize);
        ASSERT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK);
        // An assertion in a helper like this returns from the helper alone; the calling test goes
        // on.
        mixer = dynamic_cast<ZmWin32Mixer*>(manager->getMixer());
        ASSERT_NE(mixer, nullptr);
    }

    // A renderer connected to a queued output of layout, listened to, on the master time base.
    void connect(Layout layout = {ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 44100, 0}) {
        // The old queue goes before the renderer it was built on, and the old renderer before its
        // output is replaced below. This lets a test connect again and again.
        events.reset();
        renderer.reset();
        renderer = std::make_unique<OpenedRenderer>(manager, mixer);
        output = std::make_unique<ZmAudioOutputConnectable>();
        // Bytes of one sample frame over all channels: 16-bit stereo gives 2 * 2 = 4, and 8-bit
        // mono gives 1.
        const short frameBytes = static_cast<short>((layout.channels == ZM_CHANNELS_STEREO ? 2 : 1) *
                                                    (layout.format == ZM_SAMPLE_16BIT ? 2 : 1));
        output->initFormats(layout.format, layout.channels, layout.rate, frameBytes, ZmFormat::STYLE_QUEUED,
                            layout.streaming);
        output->initConnectable(nullptr);
        ZmInputConnectable* input = nullptr;
        ASSERT_EQ(renderer->getInputConnectable("Audio", &input), ZM_OK);
        ASSERT_EQ(manager->connect(output.get(), input), ZM_OK);
        ASSERT_EQ(renderer->setTimeBase(manager->getMasterTimeBase()), ZM_OK);
        events = std::make_unique<EventQueue>(renderer.get());
    }

    // Hands the renderer a frame of count sample frames of value.
    void feed(long count, uint8_t value) {
        // Needs an open output, as the renderer hands out no frame before that.
        auto* frame = dynamic_cast<ZmAudioFrame*>(renderer->getEmptyFrame(ZmTime(1.0)));
        ASSERT_NE(frame, nullptr);
        ASSERT_LE(count, frame->getCapacity());
        // The count is in sample frames but the fill is in bytes: 441 frames of 16-bit stereo are
        // 1764 bytes. With a value of 0x40, each 16-bit sample becomes 0x4040.
        std::fill_n(frame->getBuffer(), count * output->getBytesPerSample(), value);
        frame->setFilledCount(count);
        ASSERT_EQ(output->queueFrame(frame), ZM_OK);
    }

    ZmTime now() { return manager->getMasterTimeBase()->getRefTime(); }

    ZmManualTimeSource world;
    int window = 0;
    ZmWin32Window hostWindow{&window};
    ZmManager* manager = nullptr;
    ZmWin32Mixer* mixer = nullptr;
    std::unique_ptr<ZmAudioOutputConnectable> output;
    std::unique_ptr<OpenedRenderer> renderer;
    // Declared after the renderer and so destroyed before it, even if TearDown did not reset it.
    std::unique_ptr<EventQueue> events;
};

TEST_F(ZmWin32AudioRendererTest, OpensResidentForShortClipsAndStreamsTheRest) {
    startManager();
    // Sizes are in bytes. A resident buffer holds the whole clip: 1 s at 22050 * 4 is 88200.
    // Otherwise it holds 1.5 s, which is 132300, or 6 s for a streaming format, which is 529200. A
    // frame is half a second whatever the clip's length, so it can exceed a short clip's buffer.
    // Low water is 15 percent of the frame, rounded down to whole sample frames: 44100 gives 6615
    // and then 6612. An unknown duration of -1 counts as long.
    const struct {
        const char* what;
        Layout layout;
        ZmTime duration;
        char resident;
        int32_t buffer, frame, lowWater;
    } cases[] = {
        {"1 s", {ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050, 0}, ZmTime(1, 0), 1, 88200, 44100, 6612},
        {"2 s", {ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050, 0}, ZmTime(2, 0), 0, 132300, 44100, 6612},
        {"unknown", {ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050, 0}, ZmTime(-1, 0), 0, 132300, 44100, 6612},
        {"streaming format", {ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050, 1}, ZmTime(1, 0), 1, 88200, 44100, 6612},
        {"streaming format, long", {ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050, 1}, ZmTime(5, 0), 0, 529200, 44100,
         6612},
        {"odd 8-bit mono", {ZM_SAMPLE_8BIT, ZM_CHANNELS_MONO, 11025, 0}, ZmTime(0, 500000), 1, 5513, 5513, 826},
        {"16-bit mono, whole frames", {ZM_SAMPLE_16BIT, ZM_CHANNELS_MONO, 11025, 0}, ZmTime(0, 250000), 1, 5514,
         11026, 1652},
        // 1.5 s and half a second are 16537.5 and 5512.5 sample frames: each rounded up to
        // whole ones, lest the channels swap at every round of the ring.
        {"16-bit stereo at 11025 Hz", {ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 11025, 0}, ZmTime(2, 0), 0, 66152, 22052,
         3304},
        {"8-bit stereo at 11025 Hz, short", {ZM_SAMPLE_8BIT, ZM_CHANNELS_STEREO, 11025, 0}, ZmTime(0, 500001), 1,
         11026, 11026, 1652},
    };
    for (const auto& c : cases) {
        connect(c.layout);
        // Handing over the duration opens the output, so the sizes and frames checked below exist
        // from here on.
        ASSERT_EQ(renderer->setDuration(c.duration), ZM_OK) << c.what;
        EXPECT_EQ(renderer->isResident(), c.resident) << c.what;
        EXPECT_EQ(renderer->getBufferSize(), c.buffer) << c.what;
        EXPECT_EQ(renderer->getFrameSize(), c.frame) << c.what;
        EXPECT_EQ(renderer->getLowWater(), c.lowWater) << c.what;
        EXPECT_EQ(renderer->getState(), ZmNode::STOPPED) << c.what;
        auto* frame = dynamic_cast<ZmAudioFrame*>(renderer->getEmptyFrame(ZmTime()));
        ASSERT_NE(frame, nullptr) << c.what;
        // Capacity is counted in sample frames, so the byte size is divided by 4 for 16-bit
        // stereo: 44100 becomes 11025.
        EXPECT_EQ(frame->getCapacity(), c.frame / output->getBytesPerSample()) << c.what;
        // The frame belongs to the renderer's supply and is given back before the renderer is
        // destroyed.
        renderer->putEmptyFrame(frame);
        events.reset();
        renderer.reset();
    }
}

TEST_F(ZmWin32AudioRendererTest, ConnectableAndNodeAnswers) {
    startManager();
    connect();
    // Only the queued style is rendered; an audio format is kept even when refused.
    ZmAudioFormat* direct = new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 44100, 0, ZmFormat::STYLE_DIRECT);
    EXPECT_EQ(renderer->setFormat(direct), ZM_CANNOT_RENDER);
    EXPECT_EQ(renderer->getFormat(), direct);
    // Gives up the test's own reference from the new above.
    direct->unref();
    EXPECT_EQ(renderer->setFormat(nullptr), ZM_CANNOT_RENDER);
    EXPECT_EQ(renderer->putFrame(nullptr), ZM_OK);
    EXPECT_EQ(renderer->getEmptyFrame(ZmTime()), nullptr) << "no frames before the output is open";
    ZmAudioOutputPort* port = nullptr;
    EXPECT_EQ(renderer->getNewAudioPort(&port), ZM_FAIL) << "no master yet";

    // A stopped renderer still reports a stop.
    renderer->stop();
    // The event comes although nothing was playing, so whoever waits for a stop is not left
    // waiting.
    EXPECT_EQ(events->nextType(), ZM_STOP_BY_REQUEST_EVENT);

    ZmAudioFormat* queued = new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 44100, 0, ZmFormat::STYLE_QUEUED);
    EXPECT_EQ(renderer->setFormat(queued), ZM_OK);
    queued->unref();
    // No duration was handed over in this test, so the prefetch has to open the output itself and
    // treats the clip as one of unknown length.
    renderer->prefetch();
    EXPECT_EQ(events->nextType(), ZM_PREFETCH_COMPLETE_EVENT);
    EXPECT_EQ(renderer->getState(), ZmNode::STOPPED);
    ASSERT_NE(renderer->getMasterPort(), nullptr) << "the prefetch opened the output";
    // 44100 frames of 4 bytes for one and a half seconds, 264600 bytes.
    EXPECT_EQ(renderer->getBufferSize(), 44100 * 4 * 3 / 2) << "unknown duration: streaming";

    ASSERT_EQ(renderer->startAtTime(now()), ZM_OK);
    EXPECT_EQ(events->nextType(), ZM_START_EVENT);
    renderer->prefetch();
    EXPECT_EQ(renderer->getState(), ZmNode::STARTED) << "a prefetch while started changes nothing";
    renderer->stop();
    EXPECT_EQ(events->nextType(), ZM_STOP_BY_REQUEST_EVENT);
    EXPECT_EQ(renderer->getState(), ZmNode::STOPPED);
    // Draining the queue would bring up a late second prefetch event, which the checks on the next
    // event alone could miss.
    EXPECT_TRUE(events->drain().empty()) << "the prefetch while started reported nothing";
}

TEST_F(ZmWin32AudioRendererTest, FurtherPortsDuplicateTheMasterOnlyWith3DSound) {
    // Each round builds and closes a manager of its own, because the 3D choice is made before
    // audio starts.
    for (char spatialize : {0, 1}) {
        startManager(spatialize);
        connect();
        ASSERT_EQ(renderer->setDuration(ZmTime(1, 0)), ZM_OK);
        ZmAudioOutputPort* first = nullptr;
        ASSERT_EQ(renderer->getNewAudioPort(&first), ZM_OK);
        // The first request gets the master port itself; only later requests need a duplicate.
        EXPECT_EQ(first, renderer->getMasterPort());
        EXPECT_EQ(first->hasChannel(), 1);
        ZmAudioOutputPort* second = nullptr;
        // Noted now, because the renderer and its ports are gone by the time the number is
        // compared with the probe's.
        const int16_t master = renderer->getMasterPort()->getPortNumber();
        if (!spatialize) {
            EXPECT_EQ(renderer->getNewAudioPort(&second), ZM_PORT_3D_UNAVAILABLE);
            // A refused request leaves the caller's pointer null.
            EXPECT_EQ(second, nullptr);
        } else {
            ASSERT_EQ(renderer->getNewAudioPort(&second), ZM_OK);
            ASSERT_NE(second, nullptr);
            EXPECT_NE(second, first);
            EXPECT_EQ(second->hasChannel(), 1) << "a channel was asked for the copy";
            auto* copy = static_cast<ZmWin32AudioOutputPort*>(second);
            EXPECT_NE(copy->getPortNumber(), master);
            EXPECT_EQ(copy->getMixer(), mixer);
        }
        events.reset();
        renderer.reset();
        // The renderer closed its ports: the next port opened takes the master's slot again.
        ZmWin32AudioOutputPort probe(mixer);
        ZmWin32AudioPortConfig config(ZM_CHANNELS_MONO, ZM_SAMPLE_8BIT, 8000, 800, 0, 1);
        ASSERT_EQ(probe.openPort(&config), ZM_OK);
        EXPECT_EQ(probe.getPortNumber(), master);
        // The probe was opened directly on the mixer and not through a renderer, so the test
        // closes it itself.
        mixer->closePort(probe.getPortNumber());
        output.reset();
        manager->closeManager();
        // Keeps TearDown from closing the same manager twice, should this be the last round.
        manager = nullptr;
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
    }
}

TEST_F(ZmWin32AudioRendererTest, ARefusedMasterChannelKillsTheRendererYetThePrefetchCompletes) {
    // No sound device: wave channels are refused.
    ZdsMachine::setDeviceAbsent(true);
    startManager();
    connect();
    renderer->prefetch();
    // The event is sent even though the renderer ends up dead, so a caller that waits for it must
    // look at the state to learn of the failure.
    EXPECT_EQ(events->nextType(), ZM_PREFETCH_COMPLETE_EVENT);
    EXPECT_EQ(renderer->getState(), ZmNode::DEAD);
    ASSERT_NE(renderer->getMasterPort(), nullptr) << "the port opened; its channel was refused";
    EXPECT_EQ(renderer->getMasterPort()->hasChannel(), 0);
}

// Each clip's renderer gives its slot back, so the 257th clip and later ones still sound.
TEST_F(ZmWin32AudioRendererTest, ThreeHundredClipsOneAfterAnotherAllSound) {
    startManager();
    // More than the mixer's 256 slots: were slots not given back, the clips from index 256 on
    // would find none free.
    constexpr int kClips = 300;
    constexpr long kFrames = 441;  // 10 ms
    for (int i = 0; i < kClips; ++i) {
        connect();
        ASSERT_EQ(renderer->setDuration(ZmTime(0, 10000)), ZM_OK);
        ASSERT_EQ(renderer->getState(), ZmNode::STOPPED) << "clip " << i;
        feed(kFrames, 0x40);
        ASSERT_EQ(renderer->startAtTime(now()), ZM_OK);
        // Announced after the only frame has been queued, so the renderer knows that the clip is
        // complete.
        renderer->notifyEndOfMedia();
        ASSERT_EQ(events->nextType(), ZM_START_EVENT) << "clip " << i;
        // On its first run a resident clip ends as soon as it is whole in its buffer.
        ASSERT_EQ(events->nextType(), ZM_END_OF_MEDIA_EVENT) << "clip " << i;
        // The end event arrived before the clock had moved. These 20 ms let the 10 ms clip sound
        // and leave silence after it, which keeps it apart from the next clip in the recording.
        world.advance(0.02);
        events.reset();
        renderer.reset();
    }
    // Closed before the wave file is read back.
    manager->closeManager();
    manager = nullptr;

    ZdsWaveReadback out = ZdsWaveReadback::read(wavePath());
    int bursts = 0;
    bool inBurst = false;
    for (size_t f = 0; f < out.frames(); ++f) {
        // A burst begins where the left channel turns from zero to nonzero, so 0, x, x, 0, x
        // counts as two. Two clips running together would be counted once and make the total too
        // small.
        const bool loud = out.left(f) != 0;
        if (loud && !inBurst) ++bursts;
        inBurst = loud;
    }
    EXPECT_EQ(bursts, kClips);
}

}  // namespace

#include "support/FakePlayer.h"

namespace {

TEST_F(ZmWin32AudioRendererTest, TheDefaultAudioRendererNeedsAnUnconnectedOutputThatOffersAFormat) {
    startManager();
    // One format shared by the cases; the test keeps its reference until every player has been
    // deleted.
    auto* format = new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 44100, 0, ZmFormat::STYLE_QUEUED);
    // The first two rows take away one requirement each: the Audio output itself, then any format
    // on it. Both must fail, and only the last row may connect.
    const struct {
        const char* what;
        bool audio;
        std::vector<ZmFormat*> formats;
        ZmResult expected;
    } cases[] = {
        {"no Audio output", false, {}, ZM_FAIL},
        {"no format", true, {}, ZM_FAIL},
        {"a format", true, {format}, ZM_OK},
    };
    for (const auto& c : cases) {
        FakePlayer::Options options;
        options.audio = c.audio;
        options.audioFormats = c.formats;
        auto* player = new FakePlayer(manager, options);
        EXPECT_EQ(manager->addDefaultAudioRenderer(player), c.expected) << c.what;
        if (c.expected == ZM_OK) {
            ZmInputConnectable* input = player->audioOutput()->connectedTo();
            ASSERT_NE(input, nullptr);
            EXPECT_NE(dynamic_cast<ZmWin32AudioRenderer*>(input->getNode()), nullptr);
            // The second call must fail and also leave the existing connection alone, which the
            // comparison with the same input confirms.
            EXPECT_EQ(manager->addDefaultAudioRenderer(player), ZM_FAIL) << "already connected";
            EXPECT_EQ(player->audioOutput()->connectedTo(), input);
        }
        delete player;
    }
    format->unref();
}

}  // namespace
