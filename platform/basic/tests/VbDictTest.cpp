/*
 * Checks VbDict as a map from pointer-size keys to pointers: entering, replacing, finding,
 * removing, walking and copying. The return values matter as much as the contents, since they tell
 * a new key from a replaced one and a stored null from a miss.
 */
#include "VbDict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace {

TEST(VbDict, EnterFindRemoveWithPointerWidthKeys)
{
    VbDict d;
    int a = 0, b = 0;
    // Two addresses that agree in their low 32 bits must stay distinct.
    const uintptr_t k1 = 0x100000001ull, k2 = 0x200000001ull;
    EXPECT_TRUE(d.enter(k1, &a));
    EXPECT_TRUE(d.enter(k2, &b));
    void* v = nullptr;
    ASSERT_TRUE(d.find(k1, v));
    EXPECT_EQ(v, &a);
    ASSERT_TRUE(d.find(k2, v));
    EXPECT_EQ(v, &b);

    EXPECT_FALSE(d.enter(k1, &b)) << "entering an existing key replaces";
    d.find(k1, v);
    EXPECT_EQ(v, &b);

    EXPECT_TRUE(d.enter(&a, nullptr));
    EXPECT_TRUE(d.find(&a, v));
    EXPECT_EQ(v, nullptr) << "a null value is still found";

    EXPECT_TRUE(d.remove(k1));
    EXPECT_FALSE(d.remove(k1));
    // v was null until here; a real address makes a miss that wrote null show up.
    v = &a;
    EXPECT_FALSE(d.find(k1, v));
    EXPECT_EQ(v, &a) << "a miss leaves value alone";
    d.clear();
    EXPECT_EQ(d.getNumEntries(), 0);
}

TEST(VbDict, ApplyToAllMayChangeTheDictionary)
{
    VbDict d;
    for (uintptr_t k = 0; k < 600; ++k)
        d.enter(k, reinterpret_cast<void*>(k * 2));
    struct Walk {
        VbDict* dict;
        std::map<uintptr_t, uintptr_t> seen;
    } walk{&d, {}};
    // The callback removes the entry it is given, so the walk must neither skip nor lose entries
    // when the dictionary shrinks under it. Key 599 must arrive with its value 2 * 599 = 1198.
    d.applyToAll(
        [](uintptr_t key, void* value, void* data) {
            auto* w = static_cast<Walk*>(data);
            w->seen[key] = reinterpret_cast<uintptr_t>(value);
            w->dict->remove(key); // like deleting every entry while walking
        },
        &walk);
    EXPECT_EQ(walk.seen.size(), 600u);
    EXPECT_EQ(walk.seen[599], 1198u);
    EXPECT_EQ(d.getNumEntries(), 0);
}

TEST(VbDict, AssignmentCopies)
{
    VbDict a, b;
    int x = 0;
    a.enter(1, &x);
    b = a;
    // Emptying the source must not reach the copy.
    a.remove(1);
    void* v = nullptr;
    EXPECT_TRUE(b.find(1, v));
    EXPECT_EQ(v, &x);
}

} // namespace
