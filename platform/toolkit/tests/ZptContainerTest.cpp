/*
 * GoogleTest cases for the toolkit's slot array, bit vector and GUID. They fix the growth steps,
 * the bit layout in memory and the text form, and they probe the edges: indexes past the end,
 * empty vectors and malformed text.
 */
#include <gtest/gtest.h>

#include "ZptArrayBase.h"
#include "ZptBitVec.h"
#include "ZptGUID.h"

namespace {

TEST(ZptArrayBase, GrowsInStepsAndStartsSlotsEmpty) {
    ZptArrayBase array(4);
    EXPECT_EQ(array.getSize(), 0u);
    ASSERT_TRUE(array.grow(1));
    EXPECT_EQ(array.getSize(), 4u);
    // Sizes round up to multiples of the step: 5 slots need two steps of 4, giving 8, and index 9
    // further down needs 10 slots, giving 12.
    ASSERT_TRUE(array.grow(5));
    EXPECT_EQ(array.getSize(), 8u);
    ASSERT_TRUE(array.grow(3));  // never shrinks
    EXPECT_EQ(array.getSize(), 8u);
    int x = 0;
    array[7] = &x;
    EXPECT_EQ(array.get(7), &x);
    EXPECT_EQ(array.get(6), nullptr);
    EXPECT_EQ(array.get(100), nullptr);
    // A forgotten grow still lands in bounds.
    array[9] = &x;
    EXPECT_EQ(array.getSize(), 12u);
    EXPECT_EQ(array.get(9), &x);
}

TEST(ZptBitVec, BitLayoutAssignmentAndFirstFalse) {
    ZptBitVec bits(20);
    EXPECT_EQ(bits.getByteCount(), 3u);
    bits.set(0);
    bits.set(9);
    bits.set(19);
    EXPECT_EQ(bits.getBytes()[0], 0x01);
    EXPECT_EQ(bits.getBytes()[1], 0x02);  // bit 9: byte 1, mask 1 << 1
    // Bit 19 is in byte 19 / 8 = 2 under mask 1 << (19 % 8) = 0x08.
    EXPECT_EQ(bits.getBytes()[2], 0x08);
    EXPECT_EQ(bits.firstFalse(), 1);
    EXPECT_EQ(bits.firstTrue(), 0);

    bits = true;
    EXPECT_EQ(bits.firstFalse(), -1);
    // 20 bits use four bits of the third byte, hence 0x0f.
    EXPECT_EQ(bits.getBytes()[2], 0x0f);  // nothing beyond the size
    bits.clear(13);
    EXPECT_EQ(bits.firstFalse(), 13);
    bits = false;
    EXPECT_EQ(bits.firstTrue(), -1);
    EXPECT_EQ(bits.firstFalse(), 0);
}

TEST(ZptBitVec, ResizeKeepsBitsAndOutOfRangeIsSafe) {
    ZptBitVec bits(10);
    bits = true;
    bits.resize(30);
    EXPECT_TRUE(bits.test(9));
    EXPECT_FALSE(bits.test(10));
    EXPECT_EQ(bits.firstFalse(), 10);
    EXPECT_FALSE(bits.test(1000));
    // Clearing past the end does not grow the vector, whereas set(40) below extends it to index +
    // 1.
    bits.clear(1000);
    bits.set(40);  // grows
    EXPECT_EQ(bits.getSize(), 41u);
    EXPECT_TRUE(bits[40]);
    bits.resize(4);
    bits.resize(12);
    EXPECT_FALSE(bits.test(9));  // bits cut off come back clear
    // An empty vector has no clear bit to find, so the answer is -1.
    EXPECT_EQ(ZptBitVec().firstFalse(), -1);
}

TEST(ZptGUID, ComparesWordByWordAndRoundTripsAsText) {
    constexpr ZptGUID a(0x12345678, 0x9abc, 0xdef0, 1, 2, 3, 4, 5, 6, 7, 8);
    // Compiles only if construction and comparison both work in constant expressions.
    static_assert(a == ZptGUID(0x12345678, 0x9abc, 0xdef0, 1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ(a.data2, 0x9abcu);  // widened to 32 bits
    EXPECT_NE(a, ZptGUID(0x12345678, 0x9abc, 0xdef0, 1, 2, 3, 4, 5, 6, 7, 9));
    EXPECT_NE(a, ZptGUID(0x12345678, 0x9abd, 0xdef0, 1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_TRUE(ZptGUID().isNull());

    EXPECT_EQ(a.toString(), "{12345678-9ABC-DEF0-0102-030405060708}");
    ZptGUID back;
    ASSERT_TRUE(ZptGUID::parse(a.toString().c_str(), back));
    EXPECT_EQ(back, a);
    ASSERT_TRUE(ZptGUID::parse("12345678-9abc-def0-0102-030405060708", back));
    EXPECT_EQ(back, a);
    // In order: empty, a digit short, a digit too many, a closing brace without its opening one, a
    // non-hex letter, null.
    const char* bad[] = {"", "{12345678-9ABC-DEF0-0102-03040506070}", "{12345678-9ABC-DEF0-0102-0304050607089}",
                         "12345678-9ABC-DEF0-0102-030405060708}", "{1234567G-9ABC-DEF0-0102-030405060708}", nullptr};
    for (const char* text : bad) EXPECT_FALSE(ZptGUID::parse(text, back)) << (text ? text : "(null)");
    EXPECT_EQ(back, a);  // unchanged by failures
}

}  // namespace
