/*
 * Checks how VbImage lays out pixels, shares them between copies, refuses bad sizes and stores
 * only what it was given. An image gets its dimensions from setValue, setSize or the constructor,
 * and setPixel then fills it by pixel index. The declared size (getNumBytes) and the bytes held
 * (getNumStoredBytes) may differ until the store is complete.
 */
#include "VbImage.h"

#include <gtest/gtest.h>

namespace {

TEST(VbImage, PixelsInRowOrderWithComponentsMostSignificantFirst)
{
    VbImage img;
    ASSERT_TRUE(img.setValue(2, 2, 3));
    EXPECT_EQ(img.getNumBytes(), 12);
    EXPECT_EQ(img.getPixel(3), 0u) << "new pixels are zero";
    EXPECT_TRUE(img.setPixel(0, 0xFF0000));
    EXPECT_TRUE(img.setPixel(3, 0x0000FF));
    const uint8_t* p = img.getPixels();
    EXPECT_EQ(p[0], 0xFF); // red first
    EXPECT_EQ(p[1], 0x00);
    // Pixel 3 starts at byte 3 * 3 = 9, so its blue component is byte 11.
    EXPECT_EQ(p[11], 0xFF);
    EXPECT_EQ(img.getPixel(3), 0x0000FFu);

    VbImage grey(1, 1, 1);
    grey.setPixel(0, 0x1234); // only the low byte belongs to a one-component pixel
    EXPECT_EQ(grey.getPixel(0), 0x34u);
}

TEST(VbImage, CopiesShareUntilWritten)
{
    VbImage a(2, 1, 4);
    a.setPixel(0, 0x11223344);
    VbImage b = a;
    EXPECT_EQ(b.getPixels(), a.getPixels()) << "shared by reference";
    // The first write to a shared image must give b its own pixels, or a would change too.
    b.setPixel(0, 0x55667788);
    EXPECT_NE(b.getPixels(), a.getPixels());
    EXPECT_EQ(a.getPixel(0), 0x11223344u) << "writing one copy leaves the other";
    EXPECT_FALSE(a == b);
    // Equality goes by content: the two stores stay separate but hold the same bytes again.
    b.setPixel(0, 0x11223344);
    EXPECT_TRUE(a == b);
}

TEST(VbImage, BadSizesAndIndicesAreRefused)
{
    VbImage img(2, 2, 1);
    EXPECT_FALSE(img.setPixel(4, 1));
    EXPECT_FALSE(img.setPixel(-1, 1));
    EXPECT_EQ(img.getPixel(99), 0u);
    // A negative width, five components, and 40000000000 bytes, which no int32_t can hold. A
    // refused setValue leaves the image empty; it does not keep the earlier 2 x 2 pixels.
    for (auto [w, h, c] : {std::tuple{-1, 2, 3}, std::tuple{2, 2, 5}, std::tuple{100000, 100000, 4}}) {
        EXPECT_FALSE(img.setValue(w, h, c)) << w << "x" << h << "x" << c;
        EXPECT_EQ(img.getNumBytes(), 0);
        EXPECT_EQ(img.getPixels(), nullptr);
    }
    EXPECT_TRUE(img.setValue(0, 0, 0));
    img.clear();
    EXPECT_EQ(img.getWidth(), 0);
}

TEST(VbImage, TheStoreGrowsWithThePixelsGivenNotWithTheSizeDeclared)
{
    VbImage img;
    ASSERT_TRUE(img.setSize(2048, 2048, 4));
    EXPECT_EQ(img.getNumBytes(), 2048 * 2048 * 4);
    EXPECT_EQ(img.getNumStoredBytes(), 0) << "nothing held before a pixel comes";
    EXPECT_EQ(img.getPixels(), nullptr) << "not all pixels given";
    // Three pixels of four components each make the 12 stored bytes checked below.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(img.setPixel(i, 0x01020304u + static_cast<uint32_t>(i)));
    EXPECT_EQ(img.getNumStoredBytes(), 12);
    EXPECT_EQ(img.getPixel(2), 0x01020306u);
    EXPECT_EQ(img.getPixel(3), 0u) << "a pixel not given reads as 0";

    // A short store equals a full one whose missing pixels are 0.
    VbImage small;
    ASSERT_TRUE(small.setSize(2, 2, 1));
    small.setPixel(0, 7);
    VbImage full(2, 2, 1);
    full.setPixel(0, 7);
    EXPECT_TRUE(small == full);
    EXPECT_TRUE(full == small);
    // Pixel 3 was never given to small and reads as 0 there, so a 1 in full makes the two differ.
    full.setPixel(3, 1);
    EXPECT_FALSE(small == full);
    // Editing completes the store.
    uint8_t* bytes = small.editPixels();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(small.getNumStoredBytes(), 4);
    EXPECT_NE(small.getPixels(), nullptr);
    EXPECT_EQ(bytes[0], 7);
}

TEST(VbImage, TheLargestImageIsTwiceTheLargestTexture)
{
    EXPECT_EQ(VbImage::maxBytes, 33554432);
    // 4096 * 2048 * 4 is exactly maxBytes, and so is 8192 * 4096 * 1; one more column is too much.
    EXPECT_TRUE(VbImage::fits(4096, 2048, 4));
    EXPECT_TRUE(VbImage::fits(8192, 4096, 1));
    EXPECT_FALSE(VbImage::fits(4097, 2048, 4));
    // 46340 squared is 2147395600, which still fits an int32_t, so the byte limit has to refuse
    // it, not an overflow check.
    EXPECT_FALSE(VbImage::fits(46340, 46340, 1));
    EXPECT_FALSE(VbImage::fits(100000, 100000, 0)) << "too many pixels even with no bytes";
    // With no rows there are no pixels, so even the greatest width fits.
    EXPECT_TRUE(VbImage::fits(2147483647, 0, 4));
    EXPECT_FALSE(VbImage::fits(2147483648LL, 1, 1));
    VbImage img;
    EXPECT_FALSE(img.setSize(46340, 46340, 1));
    EXPECT_FALSE(img.setValue(46340, 46340, 1));
    EXPECT_EQ(img.getNumBytes(), 0);
}

} // namespace
