/*
 * Tests the audio output connectable: format agreement, taking frames from the queue, flushing,
 * the direct style, refused calls and the release of leftover frames. The fixture connects a
 * queued output to a recording input, whose lists of filled and returned frames show where each
 * frame went. Frames are compared by pointer, so both identity and order are checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ZmAudioFrame.h"
#include "ZmAudioOutputConnectable.h"
#include "ZmVideoFormat.h"
#include "support/RecordingInput.h"

namespace {

// A made-up address: the tests only hand it over and compare it, so no node has to exist.
ZmNode* const kOwner = reinterpret_cast<ZmNode*>(0x2000);

// A queued-style output of 16-bit stereo at 22050 Hz, connected to a recording input that
// outlives it.
class ZmAudioOutputConnectableTest : public ::testing::Test {
protected:
    ZmAudioOutputConnectableTest() {
        output_.initFormats(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050.0f, 4, ZmFormat::STYLE_QUEUED, 1);
        output_.initConnectable(kOwner);
        output_.connectTo(&input_);
    }

    // Returns the frames in the order queued, so tests can name the oldest as element 0. The
    // output holds them from here on.
    std::vector<ZmFrame*> queue(int count) {
        std::vector<ZmFrame*> frames;
        for (int i = 0; i < count; ++i) {
            auto* frame = new ZmAudioFrame(16, 4);
            frames.push_back(frame);
            EXPECT_EQ(output_.queueFrame(frame), ZM_OK);
        }
        return frames;
    }

    // Declared before output_ and so destroyed after it; in the other order, the output could give
    // leftover frames back to an input that is already gone.
    RecordingInput input_;
    ZmAudioOutputConnectable output_;
};

TEST_F(ZmAudioOutputConnectableTest, TheFormatIsAgreedOnlyWhenItEqualsTheOwnOne) {
    EXPECT_EQ(output_.getFormat(), nullptr);
    struct Case {
        const char* name;
        ZmFormat* format;
        ZmResult result;
    } table[] = {
        {"another rate", new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 44100.0f, 1, ZmFormat::STYLE_QUEUED), 833},
        {"mono", new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_MONO, 22050.0f, 1, ZmFormat::STYLE_QUEUED), 833},
        {"8-bit", new ZmAudioFormat(ZM_SAMPLE_8BIT, ZM_CHANNELS_STEREO, 22050.0f, 1, ZmFormat::STYLE_QUEUED), 833},
        {"direct style", new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050.0f, 1, ZmFormat::STYLE_DIRECT), 833},
        {"video", new ZmVideoFormat(ZM_PIXEL_FORMAT_1), 833},
        // The streaming flag is not compared.
        {"equal", new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050.0f, 0, ZmFormat::STYLE_QUEUED), 1},
    };
    for (Case& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_.setFormat(c.format), c.result);
        // The count is still 1 after success as well as refusal, so setFormat keeps no reference
        // to the request and the unref below frees it.
        EXPECT_EQ(c.format->getRefCount(), 1u);
        c.format->unref();
    }
    // Refusing null leaves the agreement from the last table row in place, as the next check
    // shows.
    EXPECT_EQ(output_.setFormat(nullptr), 833);
    auto* agreed = static_cast<ZmAudioFormat*>(output_.getFormat());
    ASSERT_NE(agreed, nullptr);
    EXPECT_EQ(agreed->getSamplingRate(), 22050.0f);
    // The accepted request had streaming 0, yet the agreed format says 1, the own format's value.
    // Together with the pointer check below, this shows that getFormat answers the own format
    // itself and not a copy of the request.
    EXPECT_EQ(agreed->getIsStreaming(), 1);

    ZmFormat** formats = nullptr;
    short count = 0;
    EXPECT_EQ(output_.listFormats(formats, &count), ZM_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(formats[0], agreed);
    delete[] formats;
}

TEST_F(ZmAudioOutputConnectableTest, QueuedFramesAreTakenOldestFirstWithoutATimeTest) {
    std::vector<ZmFrame*> frames = queue(2);
    // A time before any frame still gets the oldest one, and the longest timeout does not block
    // because a frame is waiting.
    EXPECT_EQ(output_.getFrameForTime(ZmTime(-100, 0), ZmTime::maxTime()), frames[0]);
    // The three-argument form answers null although frames[1] is still queued, and it leaves that
    // frame for the next call.
    EXPECT_EQ(output_.getFrameForTime(ZmTime(), ZmTime(), ZmTime()), nullptr);
    EXPECT_EQ(output_.getFrameForTime(ZmTime(100, 0), ZmTime()), frames[1]);
    EXPECT_EQ(output_.getFrameForTime(ZmTime(100, 0), ZmTime()), nullptr);
    // Frames that were taken are the test's to return; the input frees them.
    input_.putEmptyFrame(frames[0]);
    input_.putEmptyFrame(frames[1]);
}

TEST_F(ZmAudioOutputConnectableTest, FlushHandsEveryQueuedFrameBack) {
    std::vector<ZmFrame*> frames = queue(3);
    output_.flush();
    EXPECT_EQ(input_.givenBack(), frames);
    EXPECT_EQ(output_.getFrameForTime(ZmTime(), ZmTime()), nullptr);
}

TEST_F(ZmAudioOutputConnectableTest, TheDirectStyleHandsEachFrameToTheInputAtOnce) {
    RecordingInput input;
    ZmAudioOutputConnectable direct;
    direct.initFormats(ZM_SAMPLE_8BIT, ZM_CHANNELS_MONO, 8000.0f, 1, ZmFormat::STYLE_DIRECT, 0);
    direct.initConnectable(kOwner);
    auto* frame = new ZmAudioFrame(8, 1);
    // The refused frame stays with the test, which is why the same one can be queued again once an
    // input is connected.
    EXPECT_EQ(direct.queueFrame(frame), ZM_FAIL);
    direct.connectTo(&input);
    EXPECT_EQ(direct.queueFrame(frame), ZM_OK);
    EXPECT_EQ(input.filled(), std::vector<ZmFrame*>{frame});
    // A direct frame never enters the queue, so there is nothing to take here and nothing for
    // flush to return.
    EXPECT_EQ(direct.getFrameForTime(ZmTime(), ZmTime()), nullptr);
    direct.flush();
    EXPECT_TRUE(input.givenBack().empty());
}

TEST_F(ZmAudioOutputConnectableTest, AnswersWhatItWasGivenAndRefusesWhatItCannotDo) {
    EXPECT_EQ(output_.getNode(), kOwner);
    // 16-bit stereo: 2 bytes for each of 2 channels.
    EXPECT_EQ(output_.getBytesPerSample(), 4);
    RecordingInput other;
    EXPECT_EQ(output_.connectTo(&other), ZM_FAIL);
    EXPECT_EQ(output_.connectedTo(), &input_);
    EXPECT_EQ(output_.setSuggestedFrameRate(25.0f), ZM_FAIL);
    output_.setActive(1);
    // setActive has no effect on an audio output; it still answers 0.
    EXPECT_EQ(output_.isActive(), 0);
}

TEST_F(ZmAudioOutputConnectableTest, QueuedFramesAreFreedOnceWhenTheConnectableGoes) {
    RecordingInput input;
    std::vector<ZmFrame*> frames;
    {
        // The inner scope destroys this output while its input is still alive to record what comes
        // back.
        ZmAudioOutputConnectable output;
        output.initFormats(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050.0f, 4, ZmFormat::STYLE_QUEUED, 1);
        output.connectTo(&input);
        for (int i = 0; i < 2; ++i) {
            frames.push_back(new ZmAudioFrame(4, 4));
            output.queueFrame(static_cast<ZmAudioFrame*>(frames.back()));
        }
    }
    // Back to their maker, which frees them; without an input they are deleted (the leak
    // and address checkers see both).
    EXPECT_EQ(input.givenBack(), frames);
    ZmAudioOutputConnectable unconnected;
    unconnected.initFormats(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050.0f, 4, ZmFormat::STYLE_QUEUED, 1);
    unconnected.queueFrame(new ZmAudioFrame(4, 4));
}

}  // namespace
