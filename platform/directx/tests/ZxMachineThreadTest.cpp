// Separate DirectDraw objects on separate threads at once share one machine: the budget,
// forced failures, busy counts, surface loss, the log and the live count stay consistent.
#include <atomic>
#include <thread>

#include "ZxDirectDrawFixture.h"

namespace {

class ZxMachineThreadTest : public ZxDirectDrawFixture {};

TEST_F(ZxMachineThreadTest, ObjectsOnTwoThreadsShareTheMachine) {
    HWND top = topLevel(10, 10, 200, 150, WS_POPUP | WS_VISIBLE);
    HWND inner = child(top, 10, 10, 64, 64);
    ZsTestDriver::pumpUntilIdle();
    constexpr int kRounds = 200;
    // One 32 x 32 surface at 4 bytes a pixel is 4096 bytes, so the budget set below is 24576
    // bytes. Worker and main loop each release their small surface within the round that made it.
    constexpr uint64_t kSurface = 32 * 4 * 32;
    ZxMachine::setVideoMemory(6 * kSurface);
    // The 50 here is the number of failed locks that the log check at the end expects.
    ZxMachine::forceFailure({"Lock", 0, 10, 50, DDERR_SURFACEBUSY});
    ZxMachine::setBusyBlts(30);
    std::atomic<bool> done{false};
    std::atomic<int> outOfMemory{0};

    // Back-end side: video surfaces, locks and blits to the primary without a clipper.
    std::thread worker([&] {
        IDirectDraw* dd = makeDirectDraw();
        IDirectDrawSurface* primary = makePrimary(dd);
        DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
        for (int i = 0; i < kRounds; ++i) {
            DDSURFACEDESC d = describe(32, 32, DDSCAPS_VIDEOMEMORY, &x888);
            IDirectDrawSurface* s = nullptr;
            HRESULT r = dd->CreateSurface(&d, &s, nullptr);
            if (r == DDERR_OUTOFVIDEOMEMORY) ++outOfMemory;
            // Running out of video memory is a permitted result, so the round is given up without
            // ending the test.
            if (!s) continue;
            DDSURFACEDESC locked{};
            locked.dwSize = sizeof locked;
            // A Lock that failed holds nothing, so Unlock follows a successful one only.
            if (s->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) == DD_OK) s->Unlock(nullptr);
            // The observer can lose surfaces at any moment, even between this check and the blit,
            // which is why the results of Restore and Blt are not asserted.
            if (s->IsLost() != DD_OK) s->Restore();
            RECT dest{20, 20, 52, 52};
            primary->Blt(&dest, s, nullptr, DDBLT_WAIT, nullptr);
            if (primary->IsLost() != DD_OK) primary->Restore();
            s->Release();
        }
        primary->Release();
        dd->Release();
    });
    // Something else losing surfaces and reading the machine meanwhile.
    std::thread observer([&] {
        while (!done) {
            ZxMachine::loseSurfaces();
            EXPECT_GE(ZxMachine::liveObjects(), 0);
            // Holds at every instant: memory given back twice by racing threads would push the
            // free amount above the budget.
            EXPECT_LE(ZxMachine::videoMemoryFree(), 6 * kSurface);
            ZxMachine::callLog();
        }
    });

    // User-interface side: its own object for the mode list and a clipped present.
    IDirectDraw* dd = makeDirectDraw(top);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, inner), DD_OK);
    IDirectDrawSurface* primary = makePrimary(dd);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface* back = makeSurface(dd, 64, 64, DDSCAPS_SYSTEMMEMORY, &x888);
    int modes = 0;
    // Without a capture the lambda converts to the plain callback pointer; the counter travels
    // through the context argument instead.
    auto count = [](DDSURFACEDESC*, LPVOID context) -> HRESULT {
        ++*static_cast<int*>(context);
        return DDENUMRET_OK;
    };
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &modes, count), DD_OK);
        DDSURFACEDESC d = describe(32, 32, DDSCAPS_VIDEOMEMORY, &x888);
        IDirectDrawSurface* s = nullptr;
        if (dd->CreateSurface(&d, &s, nullptr) == DD_OK) s->Release();
        // The inner window's client area on the screen: 10 + 10 = 20, and 20 + 64 = 84. The worker
        // blits into the same area.
        RECT dest{20, 20, 84, 84};
        primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr);
        if (primary->IsLost() != DD_OK) primary->Restore();
    }
    worker.join();
    // Set after the worker has ended, so surfaces keep being lost throughout both loops.
    done = true;
    observer.join();
    EXPECT_GT(modes, 0);
    back->Release();
    primary->Release();
    clipper->Release();
    dd->Release();
    // Exact values can be checked from here on, as both threads are joined and every object is
    // released.
    EXPECT_EQ(ZxMachine::liveObjects(), 0);
    EXPECT_EQ(ZxMachine::videoMemoryFree(), 6 * kSurface);
    size_t busyLocks = 0;
    for (const ZxLoggedCall& c : ZxMachine::callLog())
        if (c.call == "Lock" && c.result == DDERR_SURFACEBUSY) ++busyLocks;
    EXPECT_EQ(busyLocks, 50u);
}

}  // namespace
