// Runs under an X server of its own (xvfb-run).
#include <gtest/gtest.h>

#include <map>

#include "ZsWindowFixture.h"
#include "ZsX11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class ZsX11Test : public ZsWindowFixture {
protected:
    void SetUp() override {
        ZsWindowFixture::SetUp();
        ZsTestDriver::useRealClock();  // X events arrive in real time
        ASSERT_TRUE(ZsDisplay::use("x11", nullptr));
        ASSERT_TRUE(ZsDisplay::current().ready());
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        ZsWindowFixture::TearDown();
    }
    ZsX11Display& display() { return dynamic_cast<ZsX11Display&>(ZsDisplay::current()); }

    // Pumps until a window heard the message; false after ten seconds without it.
    bool pumpUntilHeard(UINT message) {
        return pumpUntil([message](const ZsHeard& h) { return h.message == message; });
    }
    bool pumpUntil(const std::function<bool(const ZsHeard&)>& wanted) {
        UINT_PTR guard = SetTimer(nullptr, 0, 10000, nullptr);
        MSG msg;
        for (;;) {
            std::vector<ZsHeard> sofar;
            {
                std::lock_guard<std::mutex> lock(mutex());
                sofar = heard();
            }
            for (const ZsHeard& h : sofar)
                if (wanted(h)) {
                    KillTimer(nullptr, guard);
                    return true;
                }
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) return false;
            if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == guard) return false;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    HWND paintedWindow() {
        HWND top = topLevel(0, 0, 160, 120, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
        HWND inner = child(top, 20, 30, 60, 40);
        colours = {{top, 0xff0000}, {inner, 0x0000ff}};
        paintInColours(colours);
        ZsTestDriver::pumpUntilIdle();
        display().flush();
        return top;
    }

    Display* x = nullptr;
    std::map<HWND, uint32_t> colours;
};

TEST_F(ZsX11Test, PaintedWindowReadsBackFromXAsItDoesHeadless) {
    HWND top = paintedWindow();
    Window xid = display().xWindow(top);
    ASSERT_NE(xid, 0u);
    int width, height;
    std::vector<uint32_t> surface = ZsTestDriver::readClient(top, width, height);
    ASSERT_EQ(width, 160);
    XImage* image = XGetImage(x, xid, 0, 0, 160, 120, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int mismatches = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            if ((XGetPixel(image, px, py) & 0xffffff) != surface[static_cast<size_t>(py) * width + px]) ++mismatches;
    EXPECT_EQ(surface[static_cast<size_t>(5) * width + 5], 0xff0000u);
    EXPECT_EQ(surface[static_cast<size_t>(40) * width + 30], 0x0000ffu);
    EXPECT_EQ(mismatches, 0);
    XDestroyImage(image);
}

TEST_F(ZsX11Test, XInputGivesTheDriversMessages) {
    HWND top = paintedWindow();
    Window xid = display().xWindow(top);
    SetFocus(top);
    XSetInputFocus(x, xid, RevertToPointerRoot, CurrentTime);
    // A key held down repeats soon, so the server's own repeats arrive quickly.
    XkbSetAutoRepeatRate(x, XkbUseCoreKbd, 50, 50);
    XSync(x, False);
    std::vector<UINT> wanted{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP};
    auto isRepeat = [](const ZsHeard& h) { return h.message == WM_KEYDOWN && (h.lParam & (1 << 30)); };

    take();
    XTestFakeMotionEvent(x, -1, 100, 10, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    KeyCode a = XKeysymToKeycode(x, XK_a);
    XTestFakeKeyEvent(x, a, True, CurrentTime);
    XSync(x, False);
    ASSERT_TRUE(pumpUntil(isRepeat));  // held until the server repeats it
    XTestFakeKeyEvent(x, a, False, CurrentTime);
    XSync(x, False);
    ASSERT_TRUE(pumpUntilHeard(WM_KEYUP));
    std::vector<ZsHeard> fromX = take(wanted);

    ZsTestDriver::pointerMove(100, 10);
    ZsTestDriver::click(0, 100, 10);
    ZsTestDriver::keyDown('A');
    ZsTestDriver::keyRepeat('A', 1);
    ZsTestDriver::keyUp('A');
    ZsTestDriver::pumpUntilIdle();
    std::vector<ZsHeard> fromDriver = take(wanted);
    ASSERT_EQ(fromDriver.size(), 5u);

    // However many repeats the server made, each is the driver's repeat.
    ASSERT_GE(fromX.size(), 5u);
    auto same = [](const ZsHeard& p, const ZsHeard& q) {
        return p.window == q.window && p.message == q.message && p.wParam == q.wParam && p.lParam == q.lParam;
    };
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(same(fromX[i], fromDriver[i])) << i;
    for (size_t i = 3; i + 1 < fromX.size(); ++i) EXPECT_TRUE(same(fromX[i], fromDriver[3])) << i;
    EXPECT_TRUE(same(fromX.back(), fromDriver[4]));
    EXPECT_EQ(fromX[2].lParam & (1 << 30), 0);
}

// The keypad's 7 is Home without Num Lock and the digit with it, as on the keypad itself.
TEST_F(ZsX11Test, NumLockTurnsTheKeypadIntoDigits) {
    HWND top = paintedWindow();
    Window xid = display().xWindow(top);
    SetFocus(top);
    XSetInputFocus(x, xid, RevertToPointerRoot, CurrentTime);
    const unsigned numLock = XkbKeysymToModifiers(x, XK_Num_Lock);
    ASSERT_NE(numLock, 0u) << "the server binds Num Lock to no modifier";
    const KeyCode seven = XKeysymToKeycode(x, XK_KP_7);
    ASSERT_NE(seven, 0);
    auto press = [&](bool locked) {
        XkbLockModifiers(x, XkbUseCoreKbd, numLock, locked ? numLock : 0);
        XTestFakeKeyEvent(x, seven, True, CurrentTime);
        XTestFakeKeyEvent(x, seven, False, CurrentTime);
        XSync(x, False);
        take();
        EXPECT_TRUE(pumpUntilHeard(WM_KEYUP));
        std::vector<ZsHeard> keys = take({WM_KEYDOWN});
        return keys.empty() ? WPARAM(0) : keys.front().wParam;
    };
    take();
    EXPECT_EQ(press(true), WPARAM(0x67));
    EXPECT_EQ(press(false), WPARAM(36));
}

TEST_F(ZsX11Test, ResizingAndClosingAsTheUserDoes) {
    HWND top = paintedWindow();
    Window xid = display().xWindow(top);
    take();
    XResizeWindow(x, xid, 200, 150);
    XSync(x, False);
    ASSERT_TRUE(pumpUntilHeard(WM_SIZE));
    std::vector<ZsHeard> sizes = take({WM_SIZE});
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(200, 150));
    RECT client;
    GetClientRect(top, &client);
    EXPECT_EQ(client.right, 200);

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xid;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    XSendEvent(x, xid, False, NoEventMask, &close);
    XSync(x, False);
    ASSERT_TRUE(pumpUntilHeard(WM_DESTROY));
    EXPECT_EQ(take({WM_CLOSE}).size(), 1u);
    EXPECT_FALSE(IsWindow(top));
}

}  // namespace
