#pragma once
// Top-level windows that exist only as memory surfaces; tests drive input through
// ZsTestDriver and read the pixels back.
#include "ZsDisplay.h"

class ZsHeadlessDisplay : public ZsDisplay {
public:
    // HALVORN_SCREEN=WxHxDEPTH (1, 2, 4, 8, 16, 24 or 32 bits) or 1920x1080x32.
    static ZsScreenMode screenFromEnvironment();
    explicit ZsHeadlessDisplay(const ZsScreenMode& mode) : mMode(mode) {}

    const char* name() const override { return "headless"; }
    bool ready() const override { return true; }
    ZsScreenMode nativeMode() const override { return mMode; }
    void createWindow(HWND, const std::shared_ptr<ZsSurface>&, const RECT&, const std::string&) override {}
    void destroyWindow(HWND) override {}
    void showWindow(HWND, bool) override {}
    void moveWindow(HWND, const RECT&) override {}
    void setTitle(HWND, const std::string&) override {}
    void present(HWND, const RECT&) override {}

private:
    ZsScreenMode mMode;
};
