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
    b.setPixel(0, 0x55667788);
    EXPECT_NE(b.getPixels(), a.getPixels());
    EXPECT_EQ(a.getPixel(0), 0x11223344u) << "writing one copy leaves the other";
    EXPECT_FALSE(a == b);
    b.setPixel(0, 0x11223344);
    EXPECT_TRUE(a == b);
}

TEST(VbImage, BadSizesAndIndicesAreRefused)
{
    VbImage img(2, 2, 1);
    EXPECT_FALSE(img.setPixel(4, 1));
    EXPECT_FALSE(img.setPixel(-1, 1));
    EXPECT_EQ(img.getPixel(99), 0u);
    for (auto [w, h, c] : {std::tuple{-1, 2, 3}, std::tuple{2, 2, 5}, std::tuple{100000, 100000, 4}}) {
        EXPECT_FALSE(img.setValue(w, h, c)) << w << "x" << h << "x" << c;
        EXPECT_EQ(img.getNumBytes(), 0);
        EXPECT_EQ(img.getPixels(), nullptr);
    }
    EXPECT_TRUE(img.setValue(0, 0, 0));
    img.clear();
    EXPECT_EQ(img.getWidth(), 0);
}

} // namespace
