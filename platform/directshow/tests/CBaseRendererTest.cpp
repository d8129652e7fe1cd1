/*
 * Checks when a renderer draws a sample: at once, not at all, or after waiting for the clock, and
 * how a video renderer treats late pictures. The clock moves only when a test sets it, and the
 * renderer logs its steps under a lock, because the streaming thread writes them while the test
 * thread reads. Each test starts a running renderer, passes samples to Receive and compares the
 * logged steps or the drawn and dropped counts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CBaseReferenceClock.h"
#include "CBaseVideoRenderer.h"
#include "CMemAllocator.h"
#include "ZcCom.h"

namespace {

// A clock whose time the test sets.
class SetClock : public CBaseReferenceClock {
public:
    // The clock's thread is stopped while the object is still whole; after this destructor, now_
    // and the GetPrivateTime override are gone.
    ~SetClock() override { StopThread(); }
    REFERENCE_TIME GetPrivateTime() override { return now_; }
    void set(REFERENCE_TIME t) {
        // The new time is stored before the thread is woken, so that the thread finds it when it
        // looks.
        now_ = t;
        TriggerThread();
    }

private:
    std::atomic<REFERENCE_TIME> now_{0};
};

// Records what the renderer does, in order.
template <class Base>
class Recording : public Base {
public:
    Recording() : Base(CLSID_NULL, "Recording", nullptr) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return note("render"), S_OK; }
    void OnWaitStart() override { note("wait"); }
    void OnWaitEnd() override { note("woken"); }
    HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override {
        // 2 is free as a marker, since S_OK is 0, S_FALSE is 1 and failure codes are negative.
        if (decision == 2) return Base::ShouldDrawSampleNow(sample, start, end);
        return decision;
    }

    void note(const char* what) {
        std::lock_guard<std::mutex> guard(m);
        steps.push_back(what);
    }
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> guard(m);
        return steps;
    }

    HRESULT decision = 2;  // 2: the base class decides
    std::mutex m;
    std::vector<std::string> steps;
};

// Takes the one 16-byte buffer of a pool made just for this sample. The pool reference held here
// is dropped before returning, so the caller has only the sample to release.
IMediaSample* sampleAt(REFERENCE_TIME start, REFERENCE_TIME end) {
    auto* pool = new CMemAllocator();
    pool->AddRef();
    ALLOCATOR_PROPERTIES wanted{1, 16, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    pool->SetProperties(&wanted, &actual);
    pool->Commit();
    IMediaSample* sample = nullptr;
    pool->GetBuffer(&sample, nullptr, nullptr, 0);
    pool->Release();
    sample->SetActualDataLength(16);
    sample->SetTime(&start, &end);
    return sample;
}

bool eventually(const std::function<bool()>& done) {
    // The limit turns a step that never comes into a failed check instead of a hang.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

template <class Base>
class RunningRenderer {
public:
    RunningRenderer() : clock(new SetClock()), renderer(new Recording<Base>()) {
        clock->AddRef();
        renderer->AddRef();
        renderer->SetSyncSource(clock);
        // Running from 0 makes stream time equal to clock time, so a sample's start can be
        // compared directly with the value given to set.
        renderer->Run(0);
    }
    ~RunningRenderer() {
        renderer->Stop();
        renderer->Release();
        clock->Release();
    }
    SetClock* clock;
    Recording<Base>* renderer;
};

TEST(CBaseRendererTest, TheDecisionRendersDropsOrWaitsForTheClock) {
    struct Case {
        HRESULT decision;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {S_OK, {"render"}},
        {S_FALSE, {}},
    };
    // The clock stays at 0 while the sample starts at 50000000 (5 s), so the absence of "wait"
    // shows that the decision alone settled the matter. Receive reports S_OK for the dropped
    // sample too.
    for (const Case& c : cases) {
        RunningRenderer<CBaseRenderer> r;
        r.renderer->decision = c.decision;
        IMediaSample* sample = sampleAt(50000000, 50400000);
        EXPECT_EQ(r.renderer->Receive(sample), S_OK);
        sample->Release();
        EXPECT_EQ(r.renderer->taken(), c.steps) << std::hex << c.decision;
    }

    // Waiting: the sample is rendered once the graph clock reaches its start, not before.
    RunningRenderer<CBaseRenderer> r;
    r.renderer->decision = E_FAIL;
    IMediaSample* sample = sampleAt(50000000, 50400000);
    // Receive blocks while the sample waits, so it needs a thread of its own.
    std::thread streaming([&] { r.renderer->Receive(sample); });
    // The first step logged is "wait", so one step means that the sample is already being held
    // when the clock moves.
    ASSERT_TRUE(eventually([&] { return r.renderer->taken().size() == 1; }));
    r.clock->set(49999999);
    r.clock->set(50000000);
    streaming.join();
    sample->Release();
    EXPECT_EQ(r.renderer->taken(), (std::vector<std::string>{"wait", "woken", "render"}));
}

// The clock never leaves 0 here, so only Stop, called from the other thread, can end the wait. The
// renderer then logs "woken" without "render", and Receive gives S_FALSE.
TEST(CBaseRendererTest, StoppingReleasesAWaitingSampleUnrendered) {
    RunningRenderer<CBaseRenderer> r;
    r.renderer->decision = E_FAIL;
    IMediaSample* sample = sampleAt(50000000, 50400000);
    HRESULT received = E_UNEXPECTED;
    std::thread streaming([&] { received = r.renderer->Receive(sample); });
    ASSERT_TRUE(eventually([&] { return r.renderer->taken().size() == 1; }));
    r.renderer->Stop();
    streaming.join();
    sample->Release();
    EXPECT_EQ(received, S_FALSE);
    EXPECT_EQ(r.renderer->taken(), (std::vector<std::string>{"wait", "woken"}));
}

// Pictures less than a frame time late are drawn, later ones dropped; both are counted.
TEST(CBaseRendererTest, LatePicturesAreDrawnWithinAFrameTimeElseDropped) {
    RunningRenderer<CBaseVideoRenderer> r;
    // The decision stays 2, so the base class judges against a clock at 1 s. In the first case the
    // picture is 10000000 - 9700000 = 300000 units late, less than its length of 400000, and is
    // drawn.
    r.clock->set(10000000);
    struct Case {
        REFERENCE_TIME start;
        REFERENCE_TIME end;
        bool drawn;
    };
    const Case cases[] = {
        {9700000, 10100000, true},   // 30 ms late, frame of 40 ms
        {9500000, 9900000, false},   // 50 ms late
        {9800000, 9800001, true},    // no end time: 40 ms assumed, 20 ms late
        {9000000, 9000001, false},   // 100 ms late
    };
    long drawn = 0;
    long dropped = 0;
    // One renderer takes all the cases, so the counts add up: drawn and dropped go 1 and 0, 1 and
    // 1, 2 and 1, 2 and 2.
    for (const Case& c : cases) {
        IMediaSample* sample = sampleAt(c.start, c.end);
        EXPECT_EQ(r.renderer->Receive(sample), S_OK);
        sample->Release();
        c.drawn ? ++drawn : ++dropped;
        EXPECT_EQ(r.renderer->FramesDrawn(), drawn) << c.start;
        EXPECT_EQ(r.renderer->FramesDropped(), dropped) << c.start;
    }
}

}  // namespace
