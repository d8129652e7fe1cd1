/*
 * Checks the event classes against one table, whose rows build an event with arguments, by default
 * and as a copy, and know which fields to look at. The first test runs every row through the same
 * steps and follows the reference count from creation to the last unref. The second assigns one
 * event to another and checks that the values arrive while the target's count stays. Events are
 * made with new and released with unref; a class such as ZmStartEvent has a protected destructor,
 * so delete is not open to the tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ZmActiveEvent.h"
#include "ZmCatastrophicErrorEvent.h"
#include "ZmDurationChangedEvent.h"
#include "ZmEndOfMediaEvent.h"
#include "ZmInitializedEvent.h"
#include "ZmPrefetchCompleteEvent.h"
#include "ZmSetGainEvent.h"
#include "ZmShutdownEvent.h"
#include "ZmStartEvent.h"
#include "ZmStopAtTimeEvent.h"
#include "ZmStopByRequestEvent.h"
#include "ZmStopEvent.h"

namespace {

// No node exists at this address. It is a recognisable non-null value to pass and compare, so
// nothing may dereference it.
ZmNode* const kSource = reinterpret_cast<ZmNode*>(0x1000);

// Each class built three ways: with arguments, by default, and copied from the first. The
// check sees the fields the class adds; `made` says whether the values were the given ones.
struct EventCase {
    std::string name;
    // The table writes it as a plain number, so changing the value of a constant makes the row
    // fail.
    ZmEventType_s type;
    std::function<ZmEvent*()> make;
    std::function<ZmEvent*()> makeDefault;
    // The argument must really be of the row's class, as it is cast down without a check.
    std::function<ZmEvent*(ZmEvent*)> copy;
    std::function<void(ZmEvent*, bool made)> checkFields;
};

template <typename E>
std::function<ZmEvent*(ZmEvent*)> copier() {
    // The copy constructor of E runs, not just that of ZmEvent, so the fields E adds are copied
    // too.
    return [](ZmEvent* e) -> ZmEvent* { return new E(*static_cast<E*>(e)); };
}

template <typename E>
std::function<ZmEvent*()> defaulter() {
    return []() -> ZmEvent* { return new E(); };
}

// Three different times in seconds and microseconds, so a field filled from the wrong argument
// fails its comparison.
const ZmTime a(5, 250000), b(7, 0), c(1700000000, 1);

std::vector<EventCase> cases() {
    // For the rows that compare nothing beyond type, source and reference count.
    auto none = [](ZmEvent*, bool) {};
    return {
        {"EndOfMedia", 1, [] { return new ZmEndOfMediaEvent(kSource, a); },
         defaulter<ZmEndOfMediaEvent>(), copier<ZmEndOfMediaEvent>(),
         [](ZmEvent* e, bool made) {
             EXPECT_TRUE(static_cast<ZmEndOfMediaEvent*>(e)->mediaTime == (made ? a : ZmTime()));
         }},
        {"DurationChanged", 2, [] { return new ZmDurationChangedEvent(kSource, a, b); },
         defaulter<ZmDurationChangedEvent>(), copier<ZmDurationChangedEvent>(),
         [](ZmEvent* e, bool made) {
             auto* d = static_cast<ZmDurationChangedEvent*>(e);
             EXPECT_TRUE(d->oldDuration == (made ? a : ZmTime()));
             EXPECT_TRUE(d->newDuration == (made ? b : ZmTime()));
         }},
        {"PrefetchComplete", 3, [] { return new ZmPrefetchCompleteEvent(kSource); },
         defaulter<ZmPrefetchCompleteEvent>(), copier<ZmPrefetchCompleteEvent>(), none},
        {"Start", 4, [] { return new ZmStartEvent(kSource, a, c); }, defaulter<ZmStartEvent>(),
         copier<ZmStartEvent>(),
         [](ZmEvent* e, bool made) {
             auto* s = static_cast<ZmStartEvent*>(e);
             EXPECT_TRUE(s->mediaTime == (made ? a : ZmTime()));
             EXPECT_TRUE(s->startTime == (made ? c : ZmTime()));
         }},
        {"Active", 5, [] { return new ZmActiveEvent(kSource); }, defaulter<ZmActiveEvent>(),
         copier<ZmActiveEvent>(), none},
        {"Stop", 6, [] { return new ZmStopEvent(kSource, a); }, defaulter<ZmStopEvent>(),
         copier<ZmStopEvent>(),
         [](ZmEvent* e, bool made) {
             EXPECT_TRUE(static_cast<ZmStopEvent*>(e)->mediaTime == (made ? a : ZmTime()));
         }},
        {"StopAtTime", 7, [] { return new ZmStopAtTimeEvent(kSource, a, c); },
         defaulter<ZmStopAtTimeEvent>(), copier<ZmStopAtTimeEvent>(),
         [](ZmEvent* e, bool made) {
             auto* s = static_cast<ZmStopAtTimeEvent*>(e);
             EXPECT_TRUE(s->mediaTime == (made ? a : ZmTime()));
             EXPECT_TRUE(s->stopTime == (made ? c : ZmTime()));
         }},
        {"StopByRequest", 8, [] { return new ZmStopByRequestEvent(kSource, b); },
         defaulter<ZmStopByRequestEvent>(), copier<ZmStopByRequestEvent>(),
         [](ZmEvent* e, bool made) {
             // The cast to the base is enough, since the media time lives in ZmStopEvent.
             EXPECT_TRUE(static_cast<ZmStopEvent*>(e)->mediaTime == (made ? b : ZmTime()));
         }},
        {"Initialized", 9, [] { return new ZmInitializedEvent(kSource, 227); },
         defaulter<ZmInitializedEvent>(), copier<ZmInitializedEvent>(),
         [](ZmEvent* e, bool made) {
             EXPECT_EQ(static_cast<ZmInitializedEvent*>(e)->result, made ? 227 : 0);
         }},
        {"Shutdown", 10, [] { return new ZmShutdownEvent(kSource); }, defaulter<ZmShutdownEvent>(),
         copier<ZmShutdownEvent>(), none},
        {"SetGain", 11, [] { return new ZmSetGainEvent(kSource, 0.25f); },
         defaulter<ZmSetGainEvent>(), copier<ZmSetGainEvent>(),
         [](ZmEvent* e, bool made) {
             // 0.25 has an exact binary form, so the floats can be compared for equality.
             EXPECT_EQ(static_cast<ZmSetGainEvent*>(e)->getGain(), made ? 0.25f : 0.0f);
         }},
        {"CatastrophicError", -100, [] { return new ZmCatastrophicErrorEvent(kSource, 1091); },
         defaulter<ZmCatastrophicErrorEvent>(), copier<ZmCatastrophicErrorEvent>(),
         [](ZmEvent* e, bool made) {
             EXPECT_EQ(static_cast<ZmCatastrophicErrorEvent*>(e)->getResult(), made ? 1091 : 0);
         }},
    };
}

TEST(ZmEventTest, EachClassCarriesItsTypeSourceAndFieldsThroughConstructionDefaultAndCopy) {
    for (const EventCase& ec : cases()) {
        // Adds the row's name to a failure message, since all rows share the checks below.
        SCOPED_TRACE(ec.name);
        ZmEvent* made = ec.make();
        EXPECT_EQ(made->getEventType(), ec.type);
        EXPECT_EQ(made->getSource(), kSource);
        EXPECT_EQ(made->getRefCount(), 1u);
        ec.checkFields(made, true);

        ZmEvent* blank = ec.makeDefault();
        EXPECT_EQ(blank->getEventType(), ec.type);
        EXPECT_EQ(blank->getSource(), nullptr);
        ec.checkFields(blank, false);

        // A copy is an event of its own: same values, its own single reference.
        made->ref();
        // The original is at count 2 here, so a count copied along would show up as 2 instead of
        // 1.
        ZmEvent* copy = ec.copy(made);
        EXPECT_EQ(copy->getEventType(), ec.type);
        EXPECT_EQ(copy->getSource(), kSource);
        EXPECT_EQ(copy->getRefCount(), 1u);
        ec.checkFields(copy, true);

        // The extra reference goes first, then the one from new; after the second unref the event
        // must not be used.
        EXPECT_EQ(made->unref(), 1u);
        EXPECT_EQ(made->unref(), 0u);
        EXPECT_EQ(blank->unref(), 0u);
        EXPECT_EQ(copy->unref(), 0u);
    }
}

TEST(ZmEventTest, AssignmentCopiesValuesButNotTheReferenceCount) {
    auto* target = new ZmStopAtTimeEvent();
    // Raises the target to count 2 while the source has 1, so the two counts can be told apart.
    target->ref();
    auto* source = new ZmStopAtTimeEvent(kSource, a, c);
    *target = *source;
    EXPECT_EQ(target->getEventType(), ZM_STOP_AT_TIME_EVENT);
    EXPECT_EQ(target->getSource(), kSource);
    EXPECT_TRUE(target->mediaTime == a);
    EXPECT_TRUE(target->stopTime == c);
    // Still 2: one from new, one from ref. With the source's 1 copied over, the second unref of
    // the target below would come after its last reference was gone.
    EXPECT_EQ(target->getRefCount(), 2u);
    source->unref();
    target->unref();
    target->unref();
}

}  // namespace
