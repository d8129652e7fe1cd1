/*
 * Checks reference counts that start at zero and the list that holds counted objects. `unref`
 * deletes the object when it drops the last reference, while `unrefNoDelete` only lowers the
 * count. Each counted object reports its destruction to a counter outside itself, which can still
 * be read once the object is gone.
 */
#include "VbRefList.h"
#include "ZpRefCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Counted : ZpRefCount {
    explicit Counted(int* deleted) : deleted(deleted) {}
    ~Counted() override { ++*deleted; }
    int* deleted;
};

TEST(ZpRefCount, UnrefDeletesAtZeroOnly)
{
    int deleted = 0;
    auto* c = new Counted(&deleted);
    // A new object has no reference, not even its creator's.
    EXPECT_EQ(c->getRefCount(), 0);
    c->ref();
    c->ref();
    c->unrefNoDelete();
    EXPECT_EQ(c->getRefCount(), 1);
    c->unref();
    EXPECT_EQ(deleted, 1);
}

TEST(ZpRefCount, UnrefWithoutAReferenceDoesNotDelete)
{
    int deleted = 0;
    // Its destructor raises the counter at the end of the test, after the checks, so `deleted` has
    // to be declared first and outlive it.
    Counted onStack(&deleted);
    onStack.unref(); // would free a stack object if it deleted
    onStack.unrefNoDelete();
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(onStack.getRefCount(), 0);
}

TEST(ZpRefCount, CountIsAtomicAcrossThreads)
{
    int deleted = 0;
    auto* c = new Counted(&deleted);
    // Without this reference the count could fall to zero after any thread's `unref`, and the
    // object would be deleted while the others still use it.
    c->ref(); // the test's own
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([c] {
            for (int i = 0; i < 20000; ++i) {
                c->ref();
                c->unref();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(c->getRefCount(), 1);
    EXPECT_EQ(deleted, 0);
    c->unref();
    EXPECT_EQ(deleted, 1);
}

TEST(ZpRefCount, LastHolderOnAnotherThreadDeletesOnce)
{
    for (int round = 0; round < 50; ++round) {
        // Atomic because the destructor runs on whichever thread drops the last reference.
        std::atomic<int> deleted{0};
        struct Shared : ZpRefCount {
            explicit Shared(std::atomic<int>* d) : d(d) {}
            ~Shared() override { d->fetch_add(1); }
            std::atomic<int>* d;
        };
        auto* s = new Shared(&deleted);
        // All four references are taken before a thread starts; otherwise the first `unref` could
        // already reach zero.
        for (int i = 0; i < 4; ++i)
            s->ref();
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([s] { s->unref(); });
        for (auto& th : threads)
            th.join();
        ASSERT_EQ(deleted.load(), 1);
    }
}

TEST(VbRefList, HoldsOneReferencePerElement)
{
    int deleted = 0;
    auto* a = new Counted(&deleted);
    auto* b = new Counted(&deleted);
    {
        VbRefList list;
        list.add(a);
        // A null element takes a slot like any other. After the insert at the front the order is
        // b, a, null, and index 3, past the end, also reads as null.
        list.add(nullptr);
        list.insert(b, 0);
        EXPECT_EQ(list.getLength(), 3);
        EXPECT_EQ(list[0], b);
        EXPECT_EQ(list[2], nullptr);
        EXPECT_EQ(list[3], nullptr);
        EXPECT_EQ(a->getRefCount(), 1);

        VbRefList copy = list;
        EXPECT_EQ(a->getRefCount(), 2);
        copy = list; // reassigning the same objects must not drop them on the way
        EXPECT_EQ(a->getRefCount(), 2);
        // Keeps only b in the copy, so a falls from 2 to 1 while b stays at 2.
        copy.truncate(1);
        EXPECT_EQ(a->getRefCount(), 1);
        EXPECT_EQ(b->getRefCount(), 2);

        // Removes one element at index 0, which moves a to the front. The copy still holds b, so
        // nothing is deleted yet.
        list.remove(0, 1);
        EXPECT_EQ(list.find(b), -1);
        EXPECT_EQ(list.find(a), 0);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 2) << "the lists released the last references";
}

// An element whose destructor empties the list it is being removed from.
struct SelfRemoving : ZpRefCount {
    VbRefList* list = nullptr;
    ~SelfRemoving() override
    {
        if (list)
            list->truncate(0);
    }
};

TEST(VbRefList, ReleaseAfterRemovalSurvivesReentry)
{
    VbRefList list;
    auto* first = new SelfRemoving;
    first->list = &list;
    list.add(first);
    int deleted = 0;
    list.add(new Counted(&deleted));
    // Dropping the last reference to `first` runs its destructor, which truncates this same list.
    // The list must have taken the element out before releasing it, or the truncate would release
    // it again. The nested call also removes the Counted, so the length ends at 0.
    list.remove(0, 1);
    EXPECT_EQ(list.getLength(), 0);
    EXPECT_EQ(deleted, 1);
}

} // namespace
