#pragma once
// Wraps the engine's render window handle for the media manager. The handle is kept as an
// opaque pointer so the media core does not depend on the window layer's types.
#include "ZmWindow.h"

class ZmWin32Window : public ZmWindow {
public:
    ZmWin32Window() = default;
    explicit ZmWin32Window(void* hwnd) : hwnd_(hwnd) {}
    ZmWin32Window(const ZmWin32Window&) = default;
    ZmWin32Window& operator=(const ZmWin32Window&) = default;
    ~ZmWin32Window() override;

    void* getHwnd() const { return hwnd_; }

private:
    void* hwnd_ = nullptr;
};
