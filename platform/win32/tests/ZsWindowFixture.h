/*
 * Gives window tests a fixed screen, a clock under their control and two window classes sharing
 * one procedure. That procedure records every message it receives, then offers it to an optional
 * handler before the default handling. The record and the handler are static and guarded by one
 * mutex, because the procedure has no fixture to refer to and may run on several threads. A test
 * creates windows, lets messages flow and reads the record with take(), while setup and teardown
 * reset the shared state between tests.
 */
#pragma once
// A headless screen, a manual clock and a window class that records what its windows hear.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "ZsTestDriver.h"
#include "ZsTestSupport.h"
#include "ZsWin32.h"

struct ZsHeard {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

class ZsWindowFixture : public ZsConfigTest {
protected:
    static constexpr const char* kClass = "ZsRecorder";
    static constexpr const char* kDoubleClass = "ZsRecorderDbl";

    void SetUp() override {
        ZsConfigTest::SetUp();
        ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(1920, 1080, 32));
        ZsTestDriver::useManualClock(0);
        // Held to the end of the function. Registering a class sends no messages, so the procedure
        // cannot run here and wait for the same mutex.
        std::lock_guard<std::mutex> lock(mutex());
        heard().clear();
        handler() = nullptr;
        // Only windows of a CS_DBLCLKS class receive double-click messages, so the second class
        // exists beside the first.
        for (auto [name, style] : {std::pair{kClass, CS_HREDRAW | CS_VREDRAW}, std::pair{kDoubleClass, CS_DBLCLKS}}) {
            WNDCLASSA wc{};
            wc.style = style;
            wc.lpfnWndProc = &ZsWindowFixture::proc;
            wc.lpszClassName = name;
            RegisterClassA(&wc);
        }
    }
    void TearDown() override {
        // A test may already have destroyed some of these. Children are not listed, as they go
        // with their parent.
        for (HWND w : mTopLevels)
            if (IsWindow(w)) DestroyWindow(w);
        ZsTestDriver::pumpUntilIdle();
        {
            std::lock_guard<std::mutex> lock(mutex());
            handler() = nullptr;
        }
        // A class cannot be unregistered while one of its windows exists, so this follows the
        // destruction above.
        UnregisterClassA(kClass, nullptr);
        UnregisterClassA(kDoubleClass, nullptr);
        ZsTestDriver::useRealClock();
        ZsConfigTest::TearDown();
    }

    HWND topLevel(int x, int y, int w, int h, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                  const char* cls = kClass) {
        HWND window = CreateWindowExA(0, cls, "top", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        mTopLevels.push_back(window);
        return window;
    }
    static HWND child(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE,
                      const char* cls = kClass) {
        return CreateWindowExA(0, cls, "child", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    }

    // What windows heard since the last call, optionally only some messages.
    static std::vector<ZsHeard> take(std::vector<UINT> only = {}) {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<ZsHeard> out;
        for (const ZsHeard& h : heard())
            if (only.empty() || std::find(only.begin(), only.end(), h.message) != only.end()) out.push_back(h);
        // Everything is dropped, not just what was returned: take({WM_PAINT}) also discards a
        // WM_SIZE heard before it.
        heard().clear();
        return out;
    }
    // Answers instead of the default handling when it returns true.
    using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
    static void setHandler(Handler h) {
        std::lock_guard<std::mutex> lock(mutex());
        handler() = std::move(h);
    }

    // Each window paints itself in its colour (0xRRGGBB); the map must outlive the painting.
    static void paintInColours(std::map<HWND, uint32_t>& colours) {
        setHandler([&colours](HWND w, UINT message, WPARAM, LPARAM, LRESULT&) {
            if (message != WM_PAINT) return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            // A window missing from the map is added with 0 and so paints black.
            uint32_t rgb = colours[w];
            HBRUSH brush = CreateSolidBrush(RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff));
            RECT client;
            GetClientRect(w, &client);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            // BeginPaint and EndPaint bracket the drawing and validate the window; without them
            // WM_PAINT would keep coming.
            EndPaint(w, &ps);
            return true;
        });
    }

    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<ZsHeard>& heard() {
        static std::vector<ZsHeard> h;
        return h;
    }
    static Handler& handler() {
        static Handler h;
        return h;
    }
    static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        Handler h;
        {
            std::lock_guard<std::mutex> lock(mutex());
            heard().push_back(ZsHeard{window, message, wParam, lParam, GetCurrentThreadId()});
            // The handler is copied under the lock and called after its release. It may then send
            // messages that re-enter this procedure, or call take(), without locking the same
            // mutex twice.
            h = handler();
        }
        LRESULT result = 0;
        if (h && h(window, message, wParam, lParam, result)) return result;
        return DefWindowProcA(window, message, wParam, lParam);
    }

    std::vector<HWND> mTopLevels;
};
