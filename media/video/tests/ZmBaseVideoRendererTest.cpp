/*
 * Drives a real renderer, with its thread, from the test's side as both producer and consumer. The
 * fixture supplies time by hand and collects events, and a shared tally counts frames made and
 * deleted, so tests can show that none is lost. Waiting for an event with nextType() is also how a
 * test lets the renderer's thread catch up before it looks at the state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ZmAudioFormat.h"
#include "ZmBaseVideoRenderer.h"
#include "ZmManualTimeSource.h"
#include "ZmTimeBase.h"
#include "ZmVideoFormat.h"
#include "ZmVideoFrame.h"
#include "support/CountingFrameAllocator.h"
#include "support/EventQueue.h"
#include "support/TestManager.h"

namespace {

class ZmBaseVideoRendererTest : public ::testing::Test {
protected:
    ZmBaseVideoRendererTest() : manager_(new TestManager(&source_)) {
        manager_->initSubSystem(ZmManager::kTimers);
        freshRenderer();
    }
    ~ZmBaseVideoRendererTest() override {
        // Torn down in the reverse of the order they were built: the event queue was made on the
        // renderer, and the renderer on the manager.
        events_.reset();
        delete renderer_;
        manager_->closeManager();
    }

    void freshRenderer() {
        events_.reset();
        delete renderer_;
        // A new tally for each renderer, so that counts from the one before do not carry over.
        tally_ = std::make_shared<FrameTally>();
        renderer_ = new ZmBaseVideoRenderer(manager_);
        events_ = std::make_unique<EventQueue>(renderer_);
    }

    // A pool of limit counted frames, installed before the format is agreed.
    void useCountingFrames(long limit) {
        ASSERT_EQ(renderer_->setFrameAllocator(new CountingFrameAllocator(limit, tally_)), ZM_OK);
    }

    void agreeFormat() {
        auto* format = new ZmVideoFormat(2, 2, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_DIRECT);
        ASSERT_EQ(renderer_->setFormat(format), ZM_OK);
        // The renderer took its own reference in setFormat(), so the test gives up the one it was
        // created with.
        format->unref();
    }

    // Fills a free frame as the producer does.
    void deliver(double presentationTime) {
        // With no timeout this fails at once when the pool is used up, so a test must not deliver
        // more frames than its limit allows.
        auto* frame = static_cast<ZmVideoFrame*>(renderer_->getEmptyFrame(ZmTime()));
        ASSERT_NE(frame, nullptr);
        frame->setPresentationTime(ZmTime(presentationTime));
        ASSERT_EQ(renderer_->putFrame(frame), ZM_OK);
    }

    // The presentation time of the frame attached for mediaTime (given back at once); NAN
    // for none.
    double attachAt(double mediaTime) {
        ZmFrame* frame = renderer_->attachFrameFromTime(ZmTime(mediaTime), ZmTime());
        if (!frame) {
            return NAN;
        }
        double time = static_cast<ZmVideoFrame*>(frame)->getPresentationTime().getValue();
        renderer_->releaseFrame(frame);
        return time;
    }

    // How many free frames the producer can get now without a new one being made.
    int freeFrames() {
        std::vector<ZmFrame*> taken;
        // Counts properly only when the pool has already made its limit; before that
        // getEmptyFrame() would make new frames and they would be counted too.
        while (ZmFrame* frame = renderer_->getEmptyFrame(ZmTime())) {
            taken.push_back(frame);
        }
        // Given back only after the count, or the loop above would be handed the same frame for
        // ever.
        for (ZmFrame* frame : taken) {
            renderer_->putEmptyFrame(frame);
        }
        return static_cast<int>(taken.size());
    }

    ZmTime now() { return manager_->getMasterTimeBase()->getRefTime(); }

    // Declared before manager_, so that it exists when the constructor passes its address on.
    ZmManualTimeSource source_{100.0};
    TestManager* manager_;
    ZmBaseVideoRenderer* renderer_ = nullptr;
    std::unique_ptr<EventQueue> events_;
    std::shared_ptr<FrameTally> tally_ = std::make_shared<FrameTally>();
};

// One queue asked twice: the second question shows what the first one left behind.
struct AttachCase {
    const char* name;
    std::vector<double> queued;
    double askedAt;
    double expected;  // NAN: no frame
    double thenAt;
    double thenExpected;
};

TEST_F(ZmBaseVideoRendererTest, TheFrameDueAtTheMediaTimeIsChosen) {
    const AttachCase cases[] = {
        {"passed frames go back and the one covering the time is returned",
         {1.0, 1.5, 2.1}, 2.0, 1.5, 9.0, 2.1},
        {"frames not yet due all stay queued", {3.0, 3.1, 3.2}, 2.0, NAN, 3.05, 3.0},
        {"a lone frame is returned whatever its time", {5.0}, 2.0, 5.0, 6.0, NAN},
    };
    for (const AttachCase& c : cases) {
        freshRenderer();
        // A limit equal to the number queued lets every deliver() succeed and leaves none to be
        // made later, which freeFrames() relies on.
        useCountingFrames(static_cast<long>(c.queued.size()));
        agreeFormat();
        for (double time : c.queued) {
            deliver(time);
        }
        // In the first case 1.0 is recycled and 1.5 returned, so 2.1 is alone for the second
        // question and comes back at 9.0. In the second case 2.0 is before 3.0 and nothing is
        // taken; at 3.05 the frame at 3.0 is due, as 3.1 is still to come.
        double got = attachAt(c.askedAt);
        double then = attachAt(c.thenAt);
        // NAN is not equal even to itself, so a missing frame needs a check of its own.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.name << ": " << got;
        } else {
            EXPECT_DOUBLE_EQ(got, c.expected) << c.name;
        }
        if (std::isnan(c.thenExpected)) {
            EXPECT_TRUE(std::isnan(then)) << c.name << ": " << then;
        } else {
            EXPECT_DOUBLE_EQ(then, c.thenExpected) << c.name;
        }
        // Nothing was lost: after a flush every frame made is free again.
        renderer_->flush();
        EXPECT_EQ(freeFrames(), static_cast<int>(c.queued.size())) << c.name;
        EXPECT_EQ(tally_->made.load(), static_cast<int>(c.queued.size())) << c.name;
    }
}

TEST_F(ZmBaseVideoRendererTest, TheDefaultPoolGivesTwoFramesThenNothingWithoutWaiting) {
    agreeFormat();
    ZmFrame* first = renderer_->getEmptyFrame(ZmTime());
    ZmFrame* second = renderer_->getEmptyFrame(ZmTime());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two frames are the default allocator's limit; it now answers ZM_BUSY, and with no timeout
    // the empty queue is not waited on.
    EXPECT_EQ(renderer_->getEmptyFrame(ZmTime()), nullptr);
    renderer_->putEmptyFrame(first);
    EXPECT_EQ(renderer_->getEmptyFrame(ZmTime()), first);
    // Both go back because the renderer's destructor deletes only the frames in its own hands.
    renderer_->putEmptyFrame(first);
    renderer_->putEmptyFrame(second);
}

TEST_F(ZmBaseVideoRendererTest, OnlyVideoFormatsAreAccepted) {
    auto* audio = new ZmAudioFormat(ZM_SAMPLE_8BIT, ZM_CHANNELS_MONO, 8000.0f, 0, ZmFormat::STYLE_DIRECT);
    EXPECT_EQ(renderer_->setFormat(audio), ZM_CANNOT_RENDER);
    audio->unref();
    EXPECT_EQ(renderer_->getFormat(), nullptr);

    ZmFormat** formats = nullptr;
    short count = 0;
    ASSERT_EQ(renderer_->listFormats(formats, &count), ZM_OK);
    ASSERT_EQ(count, 3);
    const ZmPixelFormat_s expected[] = {ZM_PIXEL_FORMAT_4, ZM_PIXEL_FORMAT_RGB24, ZM_PIXEL_FORMAT_1};
    for (int i = 0; i < count; ++i) {
        auto* video = static_cast<ZmVideoFormat*>(formats[i]);
        EXPECT_EQ(video->getPixelFormat(), expected[i]);
        EXPECT_EQ(video->getWidth(), -1);
        EXPECT_EQ(video->getStreamStyle(), ZmFormat::STYLE_DIRECT);
    }
    // Only the array is the test's to free; the formats stay with the renderer.
    delete[] formats;
}

TEST_F(ZmBaseVideoRendererTest, AnAllocatorGivenBeforeTheFormatGetsItWhenItIsAgreed) {
    auto* allocator = new CountingFrameAllocator(3, tally_);
    ASSERT_EQ(renderer_->setFrameAllocator(allocator), ZM_OK);
    EXPECT_EQ(allocator->formatsGiven(), 0);
    agreeFormat();
    EXPECT_EQ(allocator->formatsGiven(), 1);
    // A frame can be made only if the allocator really was installed, and the tally shows that it
    // came from this one.
    deliver(1.0);
    EXPECT_EQ(tally_->made.load(), 1);

    // One given after the format gets it at once.
    auto* later = new CountingFrameAllocator(3, tally_);
    // The renderer deletes the first allocator here, so that pointer must not be used again.
    ASSERT_EQ(renderer_->setFrameAllocator(later), ZM_OK);
    EXPECT_EQ(later->formatsGiven(), 1);
}

TEST_F(ZmBaseVideoRendererTest, StopIsReportedInEveryState) {
    EXPECT_EQ(renderer_->getState(), ZmNode::STOPPED);
    // The renderer was never started, so this stop has nothing to flush and only the event shows
    // it.
    renderer_->stop();
    EXPECT_EQ(events_->nextType(), ZM_STOP_BY_REQUEST_EVENT);
    EXPECT_EQ(renderer_->getState(), ZmNode::STOPPED);
}

TEST_F(ZmBaseVideoRendererTest, AStopGivesEveryQueuedFrameBack) {
    useCountingFrames(2);
    agreeFormat();
    ASSERT_EQ(renderer_->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
    ASSERT_EQ(renderer_->startAtTime(now()), ZM_OK);
    EXPECT_EQ(events_->nextType(), ZM_START_EVENT);
    EXPECT_EQ(renderer_->getState(), ZmNode::STARTED);
    deliver(0.5);
    deliver(1.0);
    // Both frames are in the filled queue and the limit is 2, so the producer can get none until
    // the stop recycles them.
    EXPECT_EQ(freeFrames(), 0);

    renderer_->stop();
    EXPECT_EQ(events_->nextType(), ZM_STOP_BY_REQUEST_EVENT);
    EXPECT_EQ(renderer_->getState(), ZmNode::STOPPED);
    EXPECT_EQ(freeFrames(), 2);
    EXPECT_EQ(tally_->made.load(), 2);
}

TEST_F(ZmBaseVideoRendererTest, ReachingTheStopTimeGivesEveryQueuedFrameBack) {
    useCountingFrames(2);
    agreeFormat();
    ASSERT_EQ(renderer_->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
    // The source starts at 100, so the stop time is 101 if it has not moved; advancing by 2 passes
    // it. Moving the source does not wake the thread, which notices at its next poll.
    ASSERT_EQ(renderer_->stopAtTime(now() + ZmTime(1.0)), ZM_OK);
    ASSERT_EQ(renderer_->startAtTime(now()), ZM_OK);
    EXPECT_EQ(events_->nextType(), ZM_START_EVENT);
    deliver(0.5);
    deliver(1.0);

    source_.advance(2.0);
    EXPECT_EQ(events_->nextType(), ZM_STOP_AT_TIME_EVENT);
    EXPECT_EQ(renderer_->getState(), ZmNode::STOPPED);
    EXPECT_EQ(freeFrames(), 2);
}

TEST_F(ZmBaseVideoRendererTest, TheEndOfTheMediaIsReportedOnceAndTheRendererStaysStarted) {
    ASSERT_EQ(renderer_->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
    ASSERT_EQ(renderer_->startAtTime(now()), ZM_OK);
    EXPECT_EQ(events_->nextType(), ZM_START_EVENT);
    renderer_->notifyEndOfMedia();
    EXPECT_EQ(events_->nextType(), ZM_END_OF_MEDIA_EVENT);
    // Reaching the end stops the clock but does not change the state, unlike a stop.
    EXPECT_EQ(renderer_->getState(), ZmNode::STARTED);
}

TEST_F(ZmBaseVideoRendererTest, APrefetchedFrameIsShownFirst) {
    useCountingFrames(3);
    agreeFormat();
    renderer_->prefetch();
    deliver(7.0);
    // Waiting here makes sure that 7.0 is held before 0.5 is queued; otherwise both could be in
    // the queue together.
    EXPECT_EQ(events_->nextType(), ZM_PREFETCH_COMPLETE_EVENT);
    EXPECT_EQ(renderer_->getState(), ZmNode::STOPPED);
    deliver(0.5);
    // The held frame ignores the time asked for. The next call finds 0.5 alone in the queue and
    // returns it.
    EXPECT_DOUBLE_EQ(attachAt(0.5), 7.0);
    EXPECT_DOUBLE_EQ(attachAt(0.5), 0.5);
}

TEST_F(ZmBaseVideoRendererTest, EveryFrameMadeIsFreedOnceWhereverItIs) {
    useCountingFrames(5);
    agreeFormat();
    renderer_->prefetch();
    deliver(1.0);
    ASSERT_EQ(events_->nextType(), ZM_PREFETCH_COMPLETE_EVENT);  // held
    // The prefetch is over and the renderer is stopped, so its thread leaves these two in the
    // queue.
    deliver(2.0);
    deliver(3.0);  // queued
    // The empty queue has nothing to give, so a fourth frame is made; the limit of 5 leaves room
    // for it.
    ZmFrame* spare = renderer_->getEmptyFrame(ZmTime());
    ASSERT_NE(spare, nullptr);
    renderer_->putEmptyFrame(spare);  // free
    EXPECT_EQ(tally_->made.load(), 4);

    events_.reset();
    delete renderer_;
    // The fixture's destructor deletes renderer_ again, which does nothing for null.
    renderer_ = nullptr;
    // One held, two queued and one free make four, each deleted once.
    EXPECT_EQ(tally_->deleted.load(), 4);
}

}  // namespace
