/*
 * Checks a video output that keeps frames in a queue and answers requests by time, together with
 * its connection and format rules. A recording input plays the maker of the frames and logs those
 * handed back through putEmptyFrame(). Queueing passes a frame to the output; from there it goes
 * either to the requester, who must give it back, or straight back to the maker when it is
 * skipped, dropped or still queued at destruction. Most checks follow frames along these paths by
 * comparing pointers, and the last test does so with two threads at work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ZmAudioFormat.h"
#include "ZmVideoFrame.h"
#include "ZmVideoOutputConnectable.h"
#include "support/HangLimit.h"
#include "support/RecordingInput.h"

namespace {

ZmVideoFrame* frameAt(double seconds) {
    auto* frame = new ZmVideoFrame(2, 2, ZM_PIXEL_FORMAT_RGB24);
    frame->setPresentationTime(ZmTime(seconds));
    return frame;
}

// A queued-style output connected to a recording input. The input is declared first so
// that it outlives the connectable, which hands its queued frames back when it goes.
class ZmVideoOutputConnectableTest : public ::testing::Test {
protected:
    ZmVideoOutputConnectableTest() {
        EXPECT_EQ(output_.initFormats(320, 240, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED), ZM_OK);
        EXPECT_EQ(output_.connectTo(&input_), ZM_OK);
    }

    // Frames at 0.0, 0.1 and 0.2 s.
    void queueThree() {
        for (int i = 0; i < 3; ++i) {
            frames_.push_back(frameAt(i * 0.1));
            // The output owns the frame from here on; frames_ keeps plain pointers for comparison
            // only.
            EXPECT_EQ(output_.queueFrame(frames_.back()), ZM_OK);
        }
    }

    // A frame the test was handed goes back to its maker.
    void done(ZmFrame* frame) {
        // Accepts null, so a test can pass on the answer of a request without checking it first.
        if (frame) input_.putEmptyFrame(frame);
    }

    RecordingInput input_;
    ZmVideoOutputConnectable output_;
    std::vector<ZmVideoFrame*> frames_;
};

TEST_F(ZmVideoOutputConnectableTest, TheFrameForATimeSkipsFramesWhoseSuccessorIsDue) {
    struct Case {
        double time;
        int returned;  // index into the three frames, -1 for null
        std::vector<int> givenBack;
        // How many frames are still queued after the request.
        int16_t left;
    } table[] = {
        {0.0, 0, {}, 2},
        {0.05, 0, {}, 2},
        {0.1, 1, {0}, 1},
        {0.15, 1, {0}, 1},
        {0.25, 2, {0, 1}, 0},
        {1000.0, 2, {0, 1}, 0},
    };
    // At 0.15 the successor of frame 0 is due at 0.1, so frame 0 is skipped; the successor of
    // frame 1 is due only at 0.2, so frame 1 is the answer and one frame is left. At 1000.0 the
    // last frame has no successor and is answered however late it is.
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << "at " << c.time);
        // Each row has its own pair, so logs and drop counts start empty. The input comes first
        // because the output may still hand a queued frame back when it is destroyed.
        RecordingInput input;
        ZmVideoOutputConnectable output;
        output.initFormats(320, 240, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED);
        output.connectTo(&input);
        std::vector<ZmVideoFrame*> frames;
        for (int i = 0; i < 3; ++i) {
            frames.push_back(frameAt(i * 0.1));
            output.queueFrame(frames.back());
        }
        ZmFrame* got = output.getFrameForTime(ZmTime(c.time), ZmTime());
        EXPECT_EQ(got, c.returned < 0 ? nullptr : frames[c.returned]);
        std::vector<ZmFrame*> expectedBack;
        for (int i : c.givenBack) expectedBack.push_back(frames[i]);
        EXPECT_EQ(input.givenBack(), expectedBack);
        // Skipped frames count as dropped, the answered one does not.
        EXPECT_EQ(output.getDroppedFrameCount(), static_cast<long>(c.givenBack.size()));
        EXPECT_TRUE(output.getLastRequestedFrameTime() == ZmTime(c.time));
        // Skipped frames were taken from the queue, the answer too.
        ZmFrame* oldest = output.getFrameForTime(ZmTime(), ZmTime(), ZmTime());
        // With three times given, all zero, the request takes the oldest frame even if it is not
        // due, such as the one at 0.1, which the two-time form would leave queued.
        if (c.left > 0) {
            // What remains is the tail of the three frames: with 2 left the oldest is frame 1,
            // with 1 left it is frame 2.
            EXPECT_EQ(oldest, frames[3 - c.left]);
        } else {
            EXPECT_EQ(oldest, nullptr);
        }
        if (oldest) input.putEmptyFrame(oldest);
        if (got) input.putEmptyFrame(got);
    }
}

TEST_F(ZmVideoOutputConnectableTest, AFrameNotYetDueStaysFirstAndNothingIsAnswered) {
    queueThree();
    // Frame 0 is not due before 0.0 and has successors, so it is neither answered nor dropped.
    EXPECT_EQ(output_.getFrameForTime(ZmTime(-0.05), ZmTime()), nullptr);
    EXPECT_TRUE(input_.givenBack().empty());
    EXPECT_EQ(output_.getDroppedFrameCount(), 0);
    ZmFrame* first = output_.getFrameForTime(ZmTime(0.0), ZmTime());
    EXPECT_EQ(first, frames_[0]);
    done(first);
}

TEST_F(ZmVideoOutputConnectableTest, ALoneFrameIsAnsweredWhateverItsTime) {
    // Due at 0.2 but asked for at 0.05: a frame without a successor is answered early, unlike the
    // first of several.
    ZmVideoFrame* lone = frameAt(0.2);
    output_.queueFrame(lone);
    ZmFrame* got = output_.getFrameForTime(ZmTime(0.05), ZmTime());
    EXPECT_EQ(got, lone);
    // The first request took the frame out, so the same request now finds an empty queue.
    EXPECT_EQ(output_.getFrameForTime(ZmTime(0.05), ZmTime()), nullptr);
    done(got);
}

TEST_F(ZmVideoOutputConnectableTest, DroppingGivesTheOldestFrameBackAndNothingWhenEmpty) {
    // Dropping from an empty queue succeeds but leaves the count alone, so ZM_OK does not mean
    // that a frame went.
    EXPECT_EQ(output_.dropFrame(), ZM_OK);
    EXPECT_TRUE(input_.givenBack().empty());
    EXPECT_EQ(output_.getDroppedFrameCount(), 0);
    queueThree();
    EXPECT_EQ(output_.dropFrame(), ZM_OK);
    EXPECT_EQ(input_.givenBack(), std::vector<ZmFrame*>{frames_[0]});
    EXPECT_EQ(output_.getDroppedFrameCount(), 1);
}

TEST_F(ZmVideoOutputConnectableTest, ASecondConnectionIsRefusedAndTheFirstStays) {
    RecordingInput other;
    EXPECT_EQ(output_.connectTo(&other), ZM_FAIL);
    EXPECT_EQ(output_.connectedTo(), &input_);
}

TEST_F(ZmVideoOutputConnectableTest, TheFormatIsAgreedOnlyWhenItEqualsTheOwnOne) {
    EXPECT_EQ(output_.getFormat(), nullptr);
    auto* audio = new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 44100.0f, 0, ZmFormat::STYLE_QUEUED);
    // Differs from the own format in the height alone, 200 against 240.
    auto* other = new ZmVideoFormat(320, 200, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED);
    auto* same = new ZmVideoFormat(320, 240, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED);
    EXPECT_EQ(output_.setFormat(audio), ZM_WRONG_FORMAT_TYPE);
    EXPECT_EQ(output_.setFormat(nullptr), ZM_WRONG_FORMAT_TYPE);
    EXPECT_EQ(output_.setFormat(other), ZM_FAIL);
    // A refused format leaves the output without an agreed one.
    EXPECT_EQ(output_.getFormat(), nullptr);
    EXPECT_EQ(output_.setFormat(same), ZM_OK);
    auto* agreed = static_cast<ZmVideoFormat*>(output_.getFormat());
    ASSERT_NE(agreed, nullptr);
    // A copy of its own: the caller's format is not kept.
    EXPECT_NE(agreed, same);
    EXPECT_EQ(same->getRefCount(), 1u);
    EXPECT_EQ(agreed->getWidth(), 320);
    EXPECT_EQ(agreed->getHeight(), 240);
    audio->unref();
    other->unref();
    same->unref();

    ZmFormat** formats = nullptr;
    short count = 0;
    EXPECT_EQ(output_.listFormats(formats, &count), ZM_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(static_cast<ZmVideoFormat*>(formats[0])->getWidth(), 320);
    // The caller frees the array but does not release the format in it.
    delete[] formats;

    ZmVideoOutputConnectable bare;
    EXPECT_EQ(bare.listFormats(formats, &count), ZM_OK);
    EXPECT_EQ(count, 0);
    // Even with a count of 0 there is an array, its first entry null, and it must be freed too.
    EXPECT_EQ(formats[0], nullptr);
    delete[] formats;
}

TEST_F(ZmVideoOutputConnectableTest, TheDirectStyleHandsEachFrameToTheInputAtOnce) {
    RecordingInput input;
    ZmVideoOutputConnectable direct;
    direct.initFormats(2, 2, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_DIRECT);
    ZmVideoFrame* early = frameAt(0.0);
    // Without an input the direct style has nowhere to send the frame. The failure leaves it with
    // the caller, which is why it can be queued again below.
    EXPECT_EQ(direct.queueFrame(early), ZM_FAIL);
    direct.connectTo(&input);
    EXPECT_EQ(direct.queueFrame(early), ZM_OK);
    EXPECT_EQ(input.filled(), std::vector<ZmFrame*>{early});
    // The frame went to the input inside queueFrame(), so there is never one waiting to be asked
    // for.
    EXPECT_EQ(direct.getFrameForTime(ZmTime(), ZmTime()), nullptr);
}

TEST_F(ZmVideoOutputConnectableTest, QueuedFramesGoBackToTheirMakerWhenTheConnectableGoes) {
    RecordingInput input;
    std::vector<ZmFrame*> queued;
    {
        ZmVideoOutputConnectable output;
        output.initFormats(2, 2, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED);
        output.connectTo(&input);
        for (int i = 0; i < 2; ++i) {
            queued.push_back(frameAt(i));
            output.queueFrame(static_cast<ZmVideoFrame*>(queued.back()));
        }
    }
    // The frames come back oldest first, in the order they were queued.
    EXPECT_EQ(input.givenBack(), queued);
    // Without an input there is nobody to give them to: they are deleted (leak checker).
    ZmVideoOutputConnectable unconnected;
    unconnected.initFormats(2, 2, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED);
    unconnected.queueFrame(frameAt(0));
}

TEST_F(ZmVideoOutputConnectableTest, AWaitingRequestTakesTheFrameAnotherThreadQueues) {
    ZmFrame* got = nullptr;
    // maxTime() lets the request wait for a frame. The test holds whether the thread starts
    // waiting before or after the frame is queued.
    std::thread consumer([&] { got = output_.getFrameForTime(ZmTime(5.0), ZmTime::maxTime()); });
    ZmVideoFrame* frame = frameAt(5.0);
    output_.queueFrame(frame);
    ASSERT_TRUE(finishesWithinLimit([&] { consumer.join(); }));
    // The join makes the consumer's write to got visible here.
    EXPECT_EQ(got, frame);
    done(got);
}

TEST_F(ZmVideoOutputConnectableTest, EveryFrameReachesItsMakerOnceWhileBothSidesWork) {
    // The producer queues and drops while the consumer asks for frames as time goes on;
    // each frame must end up shown or given back, exactly once.
    constexpr int kFrames = 400;
    std::vector<ZmFrame*> made;
    for (int i = 0; i < kFrames; ++i) made.push_back(frameAt(i * 0.01));
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        for (int i = 0; i < kFrames; ++i) {
            output_.queueFrame(static_cast<ZmVideoFrame*>(made[i]));
            // Runs at 0, 7, 14 up to 399, 58 times in all. Each call takes the oldest frame, or
            // nothing if the consumer has just emptied the queue.
            if (i % 7 == 0) output_.dropFrame();
        }
        // Set after the last frame is queued, so the consumer's final emptying, which starts once
        // it sees false, cannot miss a late frame.
        producing = false;
    });
    std::vector<ZmFrame*> shown;
    bool finished = finishesWithinLimit([&] {
        double t = 0.0;
        while (producing) {
            if (ZmFrame* f = output_.getFrameForTime(ZmTime(t), ZmTime())) shown.push_back(f);
            // Half the spacing of the frames, which are 0.01 apart. The requests do not wait, so
            // the loop keeps checking the flag.
            t += 0.005;
        }
        while (ZmFrame* f = output_.getFrameForTime(ZmTime(), ZmTime(), ZmTime())) shown.push_back(f);
    });
    // Comes before the assertion, because leaving the function with a thread still joinable would
    // end the program.
    producer.join();
    ASSERT_TRUE(finished);
    std::vector<ZmFrame*> seen = input_.givenBack();
    seen.insert(seen.end(), shown.begin(), shown.end());
    // Frames given back and frames shown are mixed in no fixed order. Once sorted, the lists are
    // equal only if no frame is missing and none appears twice.
    std::sort(seen.begin(), seen.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(seen, made);
    // Must stay ahead of the loop below, which gives the shown frames back too and would make the
    // log longer than the drop count.
    EXPECT_EQ(output_.getDroppedFrameCount(), static_cast<long>(input_.givenBack().size()));
    for (ZmFrame* f : shown) done(f);
}

}  // namespace
