// The control's container as the engine uses it: settings, fixed answers, status text
// posted from another thread, records reclaimed with the window, observers.
#include <gtest/gtest.h>

#include <thread>

#include "VbString.h"
#include "ZpLog.h"
#include "ZsWin32.h"
#include "ZxLogLines.h"
#include "ZxTestControl.h"

namespace {

using LogLines = ZxLogLines;

// Kind 0 answers a null pointer, 2 the visible flag as 0 or 1, and 3 the background colour; other
// kinds are refused.
TEST(ZxContainerTest, ParametersByKind) {
    ZxTestControl control;
    control.visible = false;
    control.background = 0x102030;
    // Starts non-null, so the null checked below proves that the container wrote it.
    void* pointer = &control;
    EXPECT_EQ(control.container.getParameter(0, &pointer), 0x20000000u);
    EXPECT_EQ(pointer, nullptr);
    // 7 is neither of the flag's two answers, so a call that wrote nothing would show.
    uint32_t flag = 7;
    EXPECT_EQ(control.container.getParameter(2, &flag), 0x20000000u);
    EXPECT_EQ(flag, 0u);
    control.visible = true;
    control.container.getParameter(2, &flag);
    EXPECT_EQ(flag, 1u);
    int32_t colour = 0;
    EXPECT_EQ(control.container.getParameter(3, &colour), 0x20000000u);
    EXPECT_EQ(colour, 0x102030);
    // A negative colour must come through as it is, neither masked nor refused.
    control.background = -1;
    control.container.getParameter(3, &colour);
    EXPECT_EQ(colour, -1);
    // Kind 1 lies between kinds that are answered, so a plain range check would not pass. The 42
    // shows that a refused call leaves the caller's variable alone.
    for (int32_t kind : {1, 4, -1, 99}) {
        int32_t untouched = 42;
        EXPECT_EQ(control.container.getParameter(kind, &untouched), 0xe0000000u) << kind;
        EXPECT_EQ(untouched, 42) << kind;
    }
    // Kind 2 was answered above, so it is the null output that is refused here.
    EXPECT_EQ(control.container.getParameter(2, nullptr), 0xe0000000u);
}

TEST(ZxContainerTest, ReservedSlotsGiveTheirFixedAnswers) {
    ZxTestControl control;
    // Called through the engine's interface, as the engine itself would. Two answers differ from
    // the usual 0x20000000: reserved11 gives 0 and reserved16 gives 0x20000001.
    ZpHeadContainer& c = control.container;
    EXPECT_EQ(c.reserved1(1, 2), 0x20000000u);
    EXPECT_EQ(c.reserved10(1, 2, 3), 0x20000000u);
    EXPECT_EQ(c.reserved11(1, 2, 3), 0u);
    EXPECT_EQ(c.reserved12(1, 2), 0x20000000u);
    EXPECT_EQ(c.reserved13(1, 2, 3), 0x20000000u);
    EXPECT_EQ(c.reserved15(1, 2, 3, 4, 5, 6), 0x20000000u);
    EXPECT_EQ(c.reserved16(1), 0x20000001u);
    // Gives no answer to compare; the call only has to return when handed a null.
    c.notifyObserver(1, nullptr, 2);
}

TEST(ZxContainerTest, ThreadsComeFromTheThreadManager) {
    ZxTestControl control;
    // The caller owns the thread it gets and deletes it. Whether its function ran is not checked.
    ZptThread* thread = control.container.createThread([](void*) -> uint32_t { return 0; }, nullptr, 3, 1, 3);
    ASSERT_NE(thread, nullptr);
    delete thread;
}

TEST(ZxContainerTest, StatusTextFromAnotherThreadIsShownInOrderOnTheWindowThread) {
    ZxTestControl control;
    // Joined before anything is checked, so all three texts are queued by then and reading shown
    // does not race with the other thread.
    std::thread([&] {
        for (const char* text : {"one", "two", "three"}) EXPECT_EQ(control.container.setStatusText(VbString(text)), 0x20000000u);
    }).join();
    EXPECT_TRUE(control.container.shown.empty()) << "shown before the window's loop ran";
    ZxTestControl::pump();
    EXPECT_EQ(control.container.shown, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(control.container.queuedCount(), 0u);
}

TEST(ZxContainerTest, RecordsQueuedWhenTheWindowGoesAreFreedAndTheirRequestsEnded) {
    ZxTestControl control;
    // A made-up address that serves only to be passed along and printed, so nothing on this path
    // may dereference it.
    auto* request = reinterpret_cast<ZpFetchRequest*>(0x1234);
    VbString target("frame");
    control.container.setStatusText(VbString("lost"));
    // With no target this is a download; the next call names a frame, which makes it a link. With
    // the status text that gives the three queued records.
    control.container.fetchUrl(VbString("http://h/a.wrl"), nullptr, request);
    control.container.fetchUrl(VbString("http://h/page.html"), &target, nullptr);
    EXPECT_EQ(control.container.queuedCount(), 3u);
    control.destroyWindow();
    EXPECT_EQ(control.container.queuedCount(), 0u);
    // Runs the loop once more after the window went, to show that no freed record is still
    // delivered.
    ZxTestControl::pump();
    EXPECT_TRUE(control.container.shown.empty());
    EXPECT_TRUE(control.site.links.empty());
    // The download's request ends failed; the link asked for nothing to end.
    char closed[64];
    // Formatted with %p like the recorded call, because the printed form of a pointer depends on
    // the C library.
    std::snprintf(closed, sizeof closed, "close 2 %p", static_cast<void*>(request));
    // A download that never started is still opened, so that it can be ended and closed as failed
    // (2). The two spaces after open surround an empty type.
    EXPECT_EQ(control.streams.calls, (std::vector<std::string>{"open  http://h/a.wrl", "end 2", closed}));
    EXPECT_EQ(control.noWorldCalls, 0) << "a texture's request is no world";
    // With the window gone, posting fails at once.
    EXPECT_EQ(control.container.setStatusText(VbString("late")), 0xe0000000u);
    EXPECT_EQ(control.container.fetchUrl(VbString("http://h/b.wrl"), nullptr, request), 0xe0000000u);
}

TEST(ZxContainerTest, ObserversFireOnlyThroughAnAlreadyLoadedAuthoringLibrary) {
    // The library loaded below records its call in this struct through the observer pointer, so
    // the order and types of the fields must match what it expects.
    struct Observer {
        int calls;
        void* eventOut;
        void* userData;
    } observer{0, nullptr, nullptr};
    ZxTestControl control;
    int eventOut = 0;
    // The authoring library is not loaded yet, so the event is dropped. The last argument is 0 for
    // a native observer and 1 for a Java one.
    control.container.fireObserver(9, &eventOut, &observer, 77, 0);
    EXPECT_EQ(observer.calls, 0);
    EXPECT_EQ(GetModuleHandleA("hv10_rorara"), nullptr) << "the container loaded the library itself";

    HMODULE authoring = LoadLibraryA(ZX_STANDIN_AUTHORING);
    ASSERT_NE(authoring, nullptr);
    control.container.fireObserver(9, &eventOut, &observer, 77, 0);
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(observer.eventOut, &eventOut);
    EXPECT_EQ(observer.userData, reinterpret_cast<void*>(77));
    {
        // Java observers have no library on this system.
        LogLines log;
        // The authoring library is still loaded here, yet calls stays at 1: a Java observer does
        // not fall back to the native call.
        control.container.fireObserver(9, &eventOut, &observer, 77, 1);
        EXPECT_EQ(observer.calls, 1);
        EXPECT_TRUE(log.contains("Halvorn Player Java Interface library failed to load."));
    }
    // Drops the test's own reference. The next call can leave calls at 1 only if the container
    // neither held the library loaded nor kept its function's address.
    FreeLibrary(authoring);
    control.container.fireObserver(9, &eventOut, &observer, 77, 0);
    EXPECT_EQ(observer.calls, 1);
}

TEST(ZxContainerTest, AnObserverCallTheControlHandsOverIsUsedWithoutALookUp) {
    struct Seen {
        int calls;
        void* observer;
        void* eventOut;
        void* userData;
    };
    // Static because the lambda becomes a plain function pointer and so can capture nothing.
    static Seen seen;
    // Reset by hand, as a static keeps its counts when the test is repeated in one process.
    seen = Seen{0, nullptr, nullptr, nullptr};
    ZxHeadContainer::ObserverCall fire = [](IVrmlExEventOutObserver* observer, IVrmlExEventOut* eventOut,
                                            void* userData) -> HRESULT {
        seen = Seen{seen.calls + 1, observer, eventOut, userData};
        return S_OK;
    };
    ZxTestControl control;
    control.container.useObserverCall(fire);
    int observer = 0;
    int eventOut = 0;
    control.container.fireObserver(9, &eventOut, &observer, 77, 0);
    // The library is absent, so the one call counted below can only have come through the function
    // handed over.
    EXPECT_EQ(GetModuleHandleA("hv10_rorara"), nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.observer, &observer);
    EXPECT_EQ(seen.eventOut, &eventOut);
    EXPECT_EQ(seen.userData, reinterpret_cast<void*>(77));
    LogLines log;
    // The function handed over serves native observers alone; with a last argument of 1 it is not
    // called and the count stays at 1.
    control.container.fireObserver(9, &eventOut, &observer, 77, 1);
    EXPECT_EQ(seen.calls, 1) << "a Java observer";
}

TEST(ZxContainerTest, JavaScriptSupportIsAbsent) {
    ZxTestControl control;
    LogLines log;
    // Absence is reported as a null result, which callers must expect, along with the same log
    // line that a Java observer causes.
    EXPECT_EQ(control.container.createJavaLanguage(nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Halvorn Player Java Interface library failed to load."));
}

}  // namespace
