/*
 * Checks that VbNameEntry keeps one entry per text, so that names can be compared by pointer, also
 * when several threads intern at once. VbName holds such an entry, and clear() must not take away
 * an entry that a VbName still holds.
 */
#include "VbName.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(VbName, EqualTextsShareOneEntry)
{
    const VbNameEntry* a = VbNameEntry::insert("Transform");
    // A second buffer with the same text shows that entries are matched by their characters, not
    // by address.
    std::string copy = "Transform";
    EXPECT_EQ(VbNameEntry::insert(copy.c_str()), a);
    EXPECT_NE(VbNameEntry::insert("transform"), a);
    // The length limits the text to its first nine characters, "Transform".
    EXPECT_EQ(VbNameEntry::insert("Transformer", 9), a);
    EXPECT_EQ(VbNameEntry::insert(nullptr), VbNameEntry::insert(""));
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_TRUE(a->isEqual("Transform"));

    VbName n1("Shape"), n2(std::string("Shape").c_str());
    EXPECT_TRUE(n1 == n2);
    EXPECT_EQ(n1.getKey(), n2.getKey());
    EXPECT_TRUE(n1 == "Shape");
    EXPECT_FALSE(n1 == VbName("Group"));
}

TEST(VbName, ClearKeepsNamesStillHeld)
{
    VbName held("heldAcrossClear");
    const VbNameEntry* entry = held.getEntry();
    // No VbName holds this entry, unlike the one above.
    VbNameEntry::insert("droppedByClear");
    VbNameEntry::clear();
    EXPECT_STREQ(held.getString(), "heldAcrossClear");
    EXPECT_EQ(VbNameEntry::insert("heldAcrossClear"), entry) << "identity survives for held names";
    VbName copy = held;
    EXPECT_TRUE(copy == held);
}

// The parser interns on one thread while the scene does on another: every thread must
// get the same entry for the same text.
TEST(VbName, ConcurrentInterningGivesOneEntryPerText)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 500;
    std::vector<std::vector<const VbNameEntry*>> seen(kThreads, std::vector<const VbNameEntry*>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kNames; ++i) {
                // 7 and 500 have no common factor, so each thread meets every name exactly once
                // and fills its whole row of seen. A kNames divisible by 7 would leave null slots.
                int n = (i * 7 + t * 13) % kNames; // each thread in its own order
                std::string text = "concurrent" + std::to_string(n);
                VbName name(text.c_str());
                VbName copy = name;
                // Each thread writes only its own row, so seen needs no lock; it is read after all
                // threads are joined.
                seen[t][n] = copy.getEntry();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int i = 0; i < kNames; ++i) {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]) << "name " << i;
    }
}

} // namespace
