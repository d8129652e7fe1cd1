/*
 * Checks that video and audio frames allocate buffers matching the sizes they are made with, and
 * that sizes of zero or less give no buffer. The buffers are written from end to end, so that a
 * short allocation shows up under a memory checker, and the times set on a video frame are read
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ZmAudioFrame.h"
#include "ZmVideoFrame.h"

namespace {

TEST(ZmFrameTest, AVideoFrameHasAWholePictureOfItsFormat) {
    ZmVideoFrame frame(33, 7, ZM_PIXEL_FORMAT_RGB24);
    EXPECT_EQ(frame.getWidth(), 33);
    EXPECT_EQ(frame.getHeight(), 7);
    EXPECT_EQ(frame.getPixelFormat(), ZM_PIXEL_FORMAT_RGB24);
    EXPECT_EQ(frame.getFormat()->getStreamStyle(), ZmFormat::STYLE_DIRECT);
    ASSERT_NE(frame.getPixelData(), nullptr);
    // The address checker sees a buffer shorter than width x height x 3.
    std::memset(frame.getPixelData(), 0xab, 33 * 7 * 3);
    EXPECT_EQ(frame.lock(), 0x20000000u);
    EXPECT_EQ(frame.unlock(), 0x20000000u);

    // The three times differ, so a setter that stored into the wrong field would be noticed.
    EXPECT_EQ(frame.setPresentationTime(ZmTime(1, 5)), ZM_OK);
    EXPECT_EQ(frame.setMediaStartTime(ZmTime(2, 0)), ZM_OK);
    EXPECT_EQ(frame.setMediaEndTime(ZmTime(3, 0)), ZM_OK);
    EXPECT_EQ(frame.setMediaTimeIsValid(1), ZM_OK);
    EXPECT_TRUE(frame.getPresentationTime() == ZmTime(1, 5));
    EXPECT_TRUE(frame.getMediaStartTime() == ZmTime(2, 0));
    EXPECT_TRUE(frame.getMediaEndTime() == ZmTime(3, 0));
    EXPECT_EQ(frame.getMediaTimeIsValid(), 1);
}

TEST(ZmFrameTest, AVideoFrameOfNoSizeHasNoPixels) {
    // The height stays 10, so a negative width gives a negative product, which would become a huge
    // request if taken as an unsigned size.
    for (short size : {0, -1, -32768}) {
        ZmVideoFrame frame(size, 10, ZM_PIXEL_FORMAT_1);
        EXPECT_EQ(frame.getPixelData(), nullptr) << size;
    }
}

TEST(ZmFrameTest, AnAudioFrameHoldsItsCapacityOfSampleFrames) {
    ZmAudioFrame frame(1000, 4);
    EXPECT_EQ(frame.getCapacity(), 1000);
    EXPECT_EQ(frame.getFilledCount(), 0);
    EXPECT_TRUE(frame.getTimeStamp() == ZmTime());
    ASSERT_NE(frame.getBuffer(), nullptr);
    // 1000 sample frames of 4 bytes each fill exactly 4000 bytes.
    std::memset(frame.getBuffer(), 0, 4000);

    ZmAudioFrame none(-5, 4);
    // A negative count is stored as a capacity of 0.
    EXPECT_EQ(none.getCapacity(), 0);
    EXPECT_EQ(none.getBuffer(), nullptr);
}

}  // namespace
