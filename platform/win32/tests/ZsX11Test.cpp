// Runs under an X server of its own (cmake/with-xvfb.sh).
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <map>
#include <string>
#include <thread>

#include "ZsCursor.h"
#include "ZsWindowFixture.h"
#include "ZsX11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace {

// Drives the X11 display back end from outside: a second connection to the same server fakes
// input, moves, resizes or sends events, and the tests check what the windows hear and what the
// server shows. A test usually builds its windows with paintedWindow, empties the record with
// take, acts on the second connection, syncs it, and pumps the message queue until the expected
// message is recorded. A message left from before the take would satisfy the wait too early. The
// menu tests answer from a thread of their own, because TrackPopupMenuEx keeps the test's thread
// until the menu is gone.
class ZsX11Test : public ZsWindowFixture {
protected:
    // The connection is opened last, so a failed assertion above it returns with x still null;
    // TearDown tests for that before closing it.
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
    // The cast is to a reference, so it throws std::bad_cast if the current display is of another
    // kind, rather than giving a null to follow.
    ZsX11Display& display() { return dynamic_cast<ZsX11Display&>(ZsDisplay::current()); }

    // Pumps until a window heard the message; false after ten seconds without it.
    bool pumpUntilHeard(UINT message) {
        return pumpUntil([message](const ZsHeard& h) { return h.message == message; });
    }
    // Looks through the whole record before it blocks, so a message heard earlier ends the wait at
    // once. The record is looked at again only after GetMessageA has returned something: a message
    // sent straight to a window procedure does not by itself wake the loop.
    bool pumpUntil(const std::function<bool(const ZsHeard&)>& wanted) {
        UINT_PTR guard = SetTimer(nullptr, 0, 10000, nullptr);
        MSG msg;
        for (;;) {
            std::vector<ZsHeard> sofar;
            {
                // The record is copied under the lock and searched after it is released, so wanted
                // runs without holding the mutex.
                std::lock_guard<std::mutex> lock(mutex());
                sofar = heard();
            }
            for (const ZsHeard& h : sofar)
                if (wanted(h)) {
                    KillTimer(nullptr, guard);
                    return true;
                }
            // Zero means WM_QUIT and a negative result an error; both end the wait as a failure.
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) return false;
            // A timer made without a window posts WM_TIMER with a null hwnd and its id in wParam.
            // Comparing the id lets other timers, such as the tick of the moving test, pass
            // through.
            if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == guard) return false;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // The red window lies at the screen's origin, so root and client coordinates agree. The blue
    // child covers x 20 to 79 and y 30 to 69; tests pick points inside or outside that area on
    // purpose.
    HWND paintedWindow() {
        HWND top = topLevel(0, 0, 160, 120, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
        HWND inner = child(top, 20, 30, 60, 40);
        colours = {{top, 0xff0000}, {inner, 0x0000ff}};
        paintInColours(colours);
        ZsTestDriver::pumpUntilIdle();
        display().flush();
        return top;
    }

    // The test's own connection, apart from the one the display uses. Requests on two connections
    // have no common order, hence the XSync and flush calls between acting on one and looking
    // through the other.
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
    // Only the low 24 bits of an X pixel are compared, since the byte above them is no part of the
    // colour. Both pictures are read row by row from the top left.
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            if ((XGetPixel(image, px, py) & 0xffffff) != surface[static_cast<size_t>(py) * width + px]) ++mismatches;
    // Two blank pictures would match as well, so known points are checked too: (5, 5) is outside
    // the child and must be red, (30, 40) is inside it and must be blue.
    EXPECT_EQ(surface[static_cast<size_t>(5) * width + 5], 0xff0000u);
    EXPECT_EQ(surface[static_cast<size_t>(40) * width + 30], 0x0000ffu);
    EXPECT_EQ(mismatches, 0);
    XDestroyImage(image);
}

// Makes the same gestures twice, through the X server and through the test driver, and requires
// the same messages from both.
TEST_F(ZsX11Test, XInputGivesTheDriversMessages) {
    HWND top = paintedWindow();
    Window xid = display().xWindow(top);
    SetFocus(top);
    // The server sends keys to the window that has its own input focus, which is set here besides
    // the focus SetFocus gives.
    XSetInputFocus(x, xid, RevertToPointerRoot, CurrentTime);
    // A key held down repeats soon, so the server's own repeats arrive quickly.
    XkbSetAutoRepeatRate(x, XkbUseCoreKbd, 50, 50);
    XSync(x, False);
    std::vector<UINT> wanted{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP};
    // Bit 30 of a key message's lParam tells that the key was down before: clear on the first
    // press, set on a repeat.
    auto isRepeat = [](const ZsHeard& h) { return h.message == WM_KEYDOWN && (h.lParam & (1 << 30)); };

    take();
    // Screen -1 means the screen the pointer is on. The point (100, 10) is to the right of the
    // child, so the top window gets the click.
    XTestFakeMotionEvent(x, -1, 100, 10, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    // XTest takes keycodes, which depend on the server's keyboard map, so the code is looked up
    // from the keysym.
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
    // Button down, button up, key down, one repeat and key up; the indices used below rely on this
    // count.
    ASSERT_EQ(fromDriver.size(), 5u);

    // However many repeats the server made, each is the driver's repeat.
    ASSERT_GE(fromX.size(), 5u);
    auto same = [](const ZsHeard& p, const ZsHeard& q) {
        return p.window == q.window && p.message == q.message && p.wParam == q.wParam && p.lParam == q.lParam;
    };
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(same(fromX[i], fromDriver[i])) << i;
    // The last message is the release and is left out here: of seven messages, 3, 4 and 5 are
    // repeats and 6 is the key up.
    for (size_t i = 3; i + 1 < fromX.size(); ++i) EXPECT_TRUE(same(fromX[i], fromDriver[3])) << i;
    EXPECT_TRUE(same(fromX.back(), fromDriver[4]));
    // Checked on its own, because the comparison would also pass if both sides marked the first
    // press as a repeat.
    EXPECT_EQ(fromX[2].lParam & (1 << 30), 0);
}

// The keypad's 7 is Home without Num Lock and the digit with it, as on the keypad itself.
TEST_F(ZsX11Test, NumLockTurnsTheKeypadIntoDigits) {
    HWND top = paintedWindow();
    Window xid = display().xWindow(top);
    SetFocus(top);
    XSetInputFocus(x, xid, RevertToPointerRoot, CurrentTime);
    // Which modifier bit Num Lock has depends on the server's keyboard map; zero means it has
    // none.
    const unsigned numLock = XkbKeysymToModifiers(x, XK_Num_Lock);
    ASSERT_NE(numLock, 0u) << "the server binds Num Lock to no modifier";
    const KeyCode seven = XKeysymToKeycode(x, XK_KP_7);
    ASSERT_NE(seven, 0);
    // Sets the lock state outright instead of toggling it with a key, touching no modifier but Num
    // Lock. Returns the virtual key of the first WM_KEYDOWN, or 0 when none came; waiting for the
    // key up ensures that the key down before it is recorded.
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
    // The same physical key gives VK_NUMPAD7 (0x67) when locked and VK_HOME (36) when not. The
    // unlocked press comes second and leaves the lock off.
    EXPECT_EQ(press(true), WPARAM(0x67));
    EXPECT_EQ(press(false), WPARAM(36));
}

TEST_F(ZsX11Test, MovingAsTheUserOrAWindowManagerDoes) {
    HWND top = paintedWindow();
    Window xid = display().xWindow(top);
    // A move alone posts nothing that would end a wait for a message: a tick does.
    UINT_PTR tick = SetTimer(nullptr, 0, 10, nullptr);
    take();
    XMoveWindow(x, xid, 150, 90);
    XSync(x, False);
    ASSERT_TRUE(pumpUntilHeard(WM_MOVE));
    RECT rect{};
    GetWindowRect(top, &rect);
    EXPECT_EQ(rect.left, 150);
    EXPECT_EQ(rect.top, 90);
    EXPECT_EQ(rect.right - rect.left, 160);

    // A framing window manager tells where the window went by a notice of its own.
    XReparentWindow(x, xid, XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 400, 0, 0, 0), 5, 20);
    XSync(x, False);
    display().flush();
    // By X convention a ConfigureNotify sent by a window manager carries root coordinates, while
    // the server's own gives them relative to the parent. The window sits at (5, 20) in its new
    // parent, so ending at (300, 200) shows that the notice was believed.
    XEvent moved{};
    moved.xconfigure.type = ConfigureNotify;
    moved.xconfigure.event = xid;
    moved.xconfigure.window = xid;
    moved.xconfigure.x = 300;
    moved.xconfigure.y = 200;
    moved.xconfigure.width = 160;
    moved.xconfigure.height = 120;
    // Drops the WM_MOVE of the first move, which would otherwise end the next wait at once.
    take();
    XSendEvent(x, xid, False, StructureNotifyMask, &moved);
    XSync(x, False);
    ASSERT_TRUE(pumpUntilHeard(WM_MOVE));
    GetWindowRect(top, &rect);
    EXPECT_EQ(rect.left, 300);
    EXPECT_EQ(rect.top, 200);
    // The notice repeats the size the window has, 160 by 120, so it must not be reported as a
    // resize.
    EXPECT_EQ(take({WM_SIZE}).size(), 0u);
    KillTimer(nullptr, tick);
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
    // The width is in the low word and the height in the high word: 200 + 150 * 65536 = 9830600.
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(200, 150));
    RECT client;
    GetClientRect(top, &client);
    EXPECT_EQ(client.right, 200);

    // The close request of the WM_DELETE_WINDOW protocol, as a window manager sends it when the
    // user closes a window. Format 32 data is held in longs, even where a long has 64 bits.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xid;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    // With an empty event mask the event goes to the client that created the window, whatever
    // events that client selected.
    XSendEvent(x, xid, False, NoEventMask, &close);
    XSync(x, False);
    ASSERT_TRUE(pumpUntilHeard(WM_DESTROY));
    EXPECT_EQ(take({WM_CLOSE}).size(), 1u);
    EXPECT_FALSE(IsWindow(top));
}

// A 16x16 cursor: a white square edged in black, see-through elsewhere, its hot spot at (3, 5).
HCURSOR squareCursor() {
    // One bit per pixel, two bytes per row, 16 rows: 32 bytes a plane. AND 1 with XOR 0 leaves the
    // screen as it is, AND 0 with XOR 0 is black, and AND 0 with XOR 1 is white.
    std::vector<uint8_t> andPlane(32, 0xff), xorPlane(32, 0);
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 12; ++x) {
            // The leftmost pixel is the highest bit. For x = 2 the mask is 0x20 in the row's first
            // byte, making 0xff into 0xdf; x = 11 is 0x10 in the second byte.
            andPlane[y * 2 + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
            const bool edge = x == 2 || x == 11 || y == 2 || y == 11;
            if (!edge) xorPlane[y * 2 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    return CreateCursor(nullptr, 3, 5, 16, 16, andPlane.data(), xorPlane.data());
}

TEST_F(ZsX11Test, TheCursorSetIsTheXCursorOverOurWindows) {
    HWND top = paintedWindow();
    int event = 0, error = 0;
    ASSERT_TRUE(XFixesQueryExtension(x, &event, &error));
    // The server shows the cursor of the window under the pointer, so the pointer must be over
    // ours before the image is asked for.
    XTestFakeMotionEvent(x, -1, 60, 60, CurrentTime);
    XSync(x, False);
    HCURSOR square = squareCursor();
    ASSERT_NE(square, nullptr);
    auto picture = ZsCursor::of(square);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 16);
    EXPECT_EQ(picture->hotX, 3);
    EXPECT_EQ(picture->hotY, 5);

    SetCursor(square);
    display().flush();
    XFixesCursorImage* shown = XFixesGetCursorImage(x);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 16);
    EXPECT_EQ(shown->height, 16);
    EXPECT_EQ(shown->xhot, 3);
    EXPECT_EQ(shown->yhot, 5);
    int wrong = 0;
    // A failed EXPECT does not stop the test, so the size is tested again here to keep the loop
    // from reading past a smaller image.
    for (int py = 0; py < 16 && shown->width == 16 && shown->height == 16; ++py)
        for (int px = 0; px < 16; ++px) {
            const uint32_t want = picture->pixels[static_cast<size_t>(py) * 16 + px];
            // XFixes hands pixels over as unsigned longs with the ARGB value in the low 32 bits.
            // The colour of a fully transparent pixel shows nowhere, so only its alpha is
            // compared.
            const auto got = static_cast<uint32_t>(shown->pixels[py * 16 + px]);
            if ((want >> 24) != (got >> 24) || ((want >> 24) && (want & 0xffffff) != (got & 0xffffff))) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    XFree(shown);

    // The system arrow is the server's own, not our square.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    display().flush();
    shown = XFixesGetCursorImage(x);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->width == 16 && shown->height == 16 && shown->xhot == 3 && shown->yhot == 5);
    XFree(shown);
    SetCursor(nullptr);
    DestroyCursor(square);
    (void)top;
}

// Popup menus as plain list windows, answered by the user through XTest from another thread
// once the menu holds the input.
class ZsX11MenuTest : public ZsX11Test {
protected:
    // Item rectangles are in root coordinates, so their centres can be clicked as they are.
    struct Shown {
        unsigned long window = 0;
        std::vector<RECT> items;
    };
    void SetUp() override {
        ZsX11Test::SetUp();
        // Answers one whenShown only: the promise is dropped once set, since setting it twice
        // would throw, and a menu nobody waits for is ignored.
        display().onMenuShown([this](unsigned long window, const std::vector<RECT>& items) {
            std::lock_guard<std::mutex> lock(shownMutex);
            if (!shownPromise) return;
            shownPromise->set_value(Shown{window, items});
            shownPromise.reset();
        });
    }
    void TearDown() override {
        // Joined first, as the thread uses this object's members and destroying a joinable
        // std::thread ends the program. The listener goes next, because it captures this.
        if (user.joinable()) user.join();
        display().onMenuShown(nullptr);
        ZsX11Test::TearDown();
    }
    // Item i has the command id 100 + i. A breakAt of -1 matches no item and leaves one column.
    HMENU numberedMenu(int count, int breakAt) {
        HMENU menu = CreatePopupMenu();
        for (int i = 0; i < count; ++i)
            AppendMenuA(menu, i == breakAt ? MF_MENUBARBREAK : 0, 100 + i, ("Item " + std::to_string(i)).c_str());
        return menu;
    }
    // Runs act with a connection of its own once the next menu is up; what it saw of the menu
    // is kept in seen.
    void whenShown(std::function<void(Display*, const Shown&)> act) {
        {
            // The promise is in place before the caller opens the menu, so the notice cannot come
            // too early to be caught.
            std::lock_guard<std::mutex> lock(shownMutex);
            shownPromise.emplace();
            shownFuture = shownPromise->get_future();
        }
        user = std::thread([this, act] {
            // The wait is bounded so that joining the thread ends even if no menu comes up.
            if (shownFuture.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return;
            seen = shownFuture.get();
            // A connection of its own, so that the two threads do not share one Xlib Display.
            Display* own = XOpenDisplay(nullptr);
            if (!own) return;
            XWindowAttributes attributes{};
            // Read before act runs, because the answer takes the menu down.
            if (XGetWindowAttributes(own, seen.window, &attributes)) {
                overrideRedirect = attributes.override_redirect;
                menuRect = RECT{attributes.x, attributes.y, attributes.x + attributes.width,
                                attributes.y + attributes.height};
            }
            act(own, seen);
            XSync(own, False);
            XCloseDisplay(own);
        });
    }
    static void clickAt(Display* own, int px, int py) {
        XTestFakeMotionEvent(own, -1, px, py, CurrentTime);
        XTestFakeButtonEvent(own, 1, True, CurrentTime);
        XTestFakeButtonEvent(own, 1, False, CurrentTime);
    }
    static void press(Display* own, KeySym key) {
        const KeyCode code = XKeysymToKeycode(own, key);
        XTestFakeKeyEvent(own, code, True, CurrentTime);
        XTestFakeKeyEvent(own, code, False, CurrentTime);
    }
    static POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    std::mutex shownMutex;
    std::optional<std::promise<Shown>> shownPromise;
    std::future<Shown> shownFuture;
    std::thread user;
    // This and the two fields below are written by the user thread without a lock; read them only
    // after user.join().
    Shown seen;
    bool overrideRedirect = false;
    RECT menuRect{};
};

TEST_F(ZsX11MenuTest, AClickChoosesAnItemOfTheSecondColumn) {
    HWND top = paintedWindow();
    HMENU menu = numberedMenu(30, 25);
    whenShown([](Display* own, const Shown& shown) {
        const POINT at = centre(shown.items[27]);
        clickAt(own, at.x, at.y);
    });
    const BOOL chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 40, top, nullptr);
    user.join();
    DestroyMenu(menu);
    // Item 27 has the id 100 + 27.
    EXPECT_EQ(chosen, 127);
    // Override-redirect keeps a window manager from framing or placing the menu.
    EXPECT_TRUE(overrideRedirect);
    ASSERT_EQ(seen.items.size(), 30u);
    // Items 0 to 24 go down the first column, 25 to 29 down the second beside it.
    EXPECT_EQ(seen.items[25].top, seen.items[0].top);
    EXPECT_GE(seen.items[25].left, seen.items[24].right);
    EXPECT_GT(seen.items[24].top, seen.items[23].top);
    // The items start one pixel inside the menu's window.
    EXPECT_EQ(seen.items[0].left, menuRect.left + 1);
    EXPECT_EQ(menuRect.left, 100);
    EXPECT_EQ(menuRect.top, 40);
    // Gone once answered.
    XWindowAttributes attributes{};
    XSync(x, False);
    // A menu window that was destroyed and one merely unmapped both count as gone.
    EXPECT_FALSE(XGetWindowAttributes(x, seen.window, &attributes) && attributes.map_state == IsViewable);
}

TEST_F(ZsX11MenuTest, KeysMoveDownAndReturnChooses) {
    HWND top = paintedWindow();
    HMENU menu = numberedMenu(4, -1);
    whenShown([](Display* own, const Shown&) {
        // Nothing is lit at first: Down lights item 0, Down item 1, Up item 0, Down item 1, so
        // Return chooses id 101.
        press(own, XK_Down);
        press(own, XK_Down);
        press(own, XK_Up);
        press(own, XK_Down);
        press(own, XK_Return);
    });
    take();
    // Without TPM_RETURNCMD the choice reaches the owner as WM_COMMAND.
    EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 20, 20, top, nullptr));
    user.join();
    DestroyMenu(menu);
    ASSERT_TRUE(pumpUntilHeard(WM_COMMAND));
    std::vector<ZsHeard> commands = take({WM_COMMAND});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].window, top);
    EXPECT_EQ(commands[0].wParam, WPARAM(101));
}

TEST_F(ZsX11MenuTest, EscapeOrAClickOutsideCancels) {
    HWND top = paintedWindow();
    struct Case {
        const char* name;
        std::function<void(Display*, const Shown&)> act;
    };
    // The outside click is at x = 81 - 40 = 41 and y = 5, left of and above a menu opened at (80,
    // 30).
    const Case cases[] = {
        {"escape", [](Display* own, const Shown&) { press(own, XK_Escape); }},
        {"click outside", [](Display* own, const Shown& shown) { clickAt(own, shown.items[0].left - 40, 5); }},
        {"return with nothing lit", [](Display* own, const Shown&) { press(own, XK_Return); }},
    };
    for (const Case& c : cases) {
        HMENU menu = numberedMenu(3, -1);
        whenShown(c.act);
        // Zero stands for no choice and cannot be mistaken for an item, as the ids start at 100.
        EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 80, 30, top, nullptr), 0) << c.name;
        // The next round assigns a new thread to user, which would end the program if the old one
        // were still joinable.
        user.join();
        DestroyMenu(menu);
    }
    // The pointer is ours again: a click reaches the window.
    take();
    // The point (10, 100) is in the top window and clear of the child; a menu still holding the
    // pointer would take the click instead.
    XTestFakeMotionEvent(x, -1, 10, 100, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(pumpUntilHeard(WM_LBUTTONUP));
}

}  // namespace
