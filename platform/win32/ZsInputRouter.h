#pragma once
// Turns raw pointer and key input (from a display back-end or the test driver) into the
// input messages of the window under the pointer, the capture window or the focus window,
// queued on that window's thread. Callable from any thread.
#include "ZsWin32Types.h"

struct ZsRawInput {
    enum class Kind { Move, Button, Wheel, Key };
    Kind kind = Kind::Move;
    POINT screen{};     // pointer position on the screen
    int button = 0;     // 0 left, 1 middle, 2 right
    bool down = false;  // button or key pressed
    int wheel = 0;      // wheel delta, WHEEL_DELTA per notch
    int virtualKey = 0;
    bool repeat = false;  // an automatic repeat of a held key
};

class ZsInputRouter {
public:
    static void deliver(const ZsRawInput& input);
    // The last pointer position on the screen.
    static POINT cursor();
    // The user resized a top-level window: its thread moves it and hears WM_SIZE.
    static void resizeByUser(HWND window, int width, int height);
    // The user moved a top-level window to a screen position: its thread moves it and hears
    // WM_MOVE.
    static void moveByUser(HWND window, int x, int y);
    // The user asked to close a top-level window: its thread hears WM_CLOSE.
    static void closeByUser(HWND window);
};
