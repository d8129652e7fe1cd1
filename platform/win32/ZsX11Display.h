#pragma once
// Top-level windows shown as X windows. One thread opens the display and is the only one
// to call Xlib: other threads hand it work through a queue and a wake-up pipe. X events
// become raw input, user moves, resizes and close requests; pixels go out with XShmPutImage when
// MIT-SHM attaches, else XPutImage. Cursors become core X cursors; a tracked popup menu
// is a plain list in an override-redirect window holding the pointer and keyboard.
#include <functional>
#include <memory>
#include <vector>

#include "ZsDisplay.h"

class ZsX11Display : public ZsDisplay {
public:
    // Opens DISPLAY; when it cannot be opened the reason is logged and the display answers
    // not ready, so top-level windows fail to create.
    static std::unique_ptr<ZsDisplay> open();
    ~ZsX11Display() override;

    const char* name() const override { return "x11"; }
    bool ready() const override;
    ZsScreenMode nativeMode() const override;
    void createWindow(HWND window, const std::shared_ptr<ZsSurface>& surface, const RECT& screen,
                      const std::string& title) override;
    void destroyWindow(HWND window) override;
    void showWindow(HWND window, bool shown) override;
    void moveWindow(HWND window, const RECT& screen) override;
    void setTitle(HWND window, const std::string& title) override;
    void present(HWND window, const RECT& rect) override;
    void setCursor(HCURSOR cursor) override;
    int trackMenu(const std::vector<ZsMenuItem>& items, int x, int y, unsigned flags) override;

    // Returns once every change handed over so far has reached the X server.
    void flush();
    // The X window showing a top-level window (0 when none); for tests that look at X.
    unsigned long xWindow(HWND window) const;
    // Called on the X thread once a menu's window is up and holds the input: the window
    // and its items' rectangles on the screen.
    using MenuShown = std::function<void(unsigned long window, const std::vector<RECT>& items)>;
    void onMenuShown(MenuShown shown);

    struct Impl;

private:
    ZsX11Display();
    std::unique_ptr<Impl> mImpl;
};
