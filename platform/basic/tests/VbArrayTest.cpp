/*
 * Exercises VbArray with integer, pointer and struct elements: growth on access, inserting and
 * removing ranges, searching, copying, and the indices it refuses. The tests build their own
 * arrays, so none depends on another.
 */
#include "VbArray.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Vec3 {
    float x, y, z;
};

TEST(VbArray, AccessGrowsWithZeroedElements)
{
    VbArray<int32_t> a;
    a[3] = 7;
    ASSERT_EQ(a.getLength(), 4);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[3], 7);
    const VbArray<int32_t>& ca = a;
    EXPECT_EQ(ca[10], 0); // reading past the end neither grows nor reads foreign memory
    EXPECT_EQ(a.getLength(), 4);
    // Growing to less than the current length changes nothing.
    a.grow(2);
    EXPECT_EQ(a.getLength(), 4);
    a.shrink(1);
    a.grow(3);
    EXPECT_EQ(a[1], 0) << "space given back and grown again must be zero";
}

TEST(VbArray, InsertRemoveAndFind)
{
    VbArray<int32_t> a(4);
    for (int32_t i = 0; i < 5; ++i)
        a.append(i * 10);
    // Opens two zero elements at index 1, which pushes 10 from index 1 to 3.
    a.insert(1, 2);
    EXPECT_EQ(a.getLength(), 7);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a[3], 10);
    a.remove(1, 2);
    // The array is 0, 10, 20, 30, 40 again here; only the last two can go.
    a.remove(3, 100); // more than there is
    ASSERT_EQ(a.getLength(), 3);
    EXPECT_EQ(a[2], 20);
    // A negative start and a start equal to the length both remove nothing.
    a.remove(-1, 1);
    a.remove(3, 1);
    EXPECT_EQ(a.getLength(), 3);
    EXPECT_EQ(a.findptr(20), 2);
    EXPECT_EQ(a.findptr(30), -1);
    a.insert(9, 1); // past the end: grows to the index first
    EXPECT_EQ(a.getLength(), 10);
}

TEST(VbArray, PointerElementsAndCopies)
{
    int x = 0, y = 0;
    VbArray<void*> a(4);
    a.append(&x);
    a.append(&y);
    EXPECT_EQ(a.findptr(&y), 1);
    EXPECT_EQ(static_cast<const VbArrayBase&>(a).findptr(&x), 0);

    VbArray<void*> b = a;
    b[0] = nullptr;
    EXPECT_EQ(a[0], &x) << "a copy owns its own elements";
    a = b;
    EXPECT_EQ(a[0], nullptr);

    VbArray<Vec3> v;
    v[1] = Vec3{1, 2, 3};
    EXPECT_FLOAT_EQ(v[1].z, 3.0f);
    EXPECT_EQ(static_cast<const VbArrayBase&>(v).findptr(&x), -1) << "findptr is for pointer-size elements";
}

TEST(VbArray, NegativeIndexIsRefused)
{
    VbArray<int32_t> a;
    EXPECT_THROW(a[-1] = 1, std::out_of_range);
    // This index needs a length of INT32_MAX + 1, which an int32_t cannot hold.
    EXPECT_THROW(a[INT32_MAX] = 1, std::length_error);
    EXPECT_EQ(a.getLength(), 0);
}

} // namespace
