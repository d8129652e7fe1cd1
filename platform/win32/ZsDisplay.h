#pragma once
// The display back-end that shows top-level windows: "headless" (memory surfaces only) or
// "x11". HALVORN_DISPLAY names it; unset, x11 when DISPLAY is set, else headless. It also
// keeps the screen mode that the metrics, device capabilities and display settings report.
#include <memory>
#include <string>
#include <vector>

#include "ZsWin32Types.h"

class ZsSurface;
struct ZsMenuItem;

struct ZsScreenMode {
    int width = 0;
    int height = 0;
    int bits = 0;
    bool operator==(const ZsScreenMode&) const = default;
};

class ZsDisplay {
public:
    virtual ~ZsDisplay() = default;

    // The back-end in use, chosen on first use.
    static ZsDisplay& current();
    // Picks the back-end ("headless" or "x11") and, when given, the headless screen's mode;
    // refused (false, logged) once a top-level window exists or for an unknown name.
    static bool use(const char* name, const ZsScreenMode* mode);

    // The screen mode now reported, and the modes a display change may pick.
    static ZsScreenMode mode();
    static std::vector<ZsScreenMode> modes();
    static void setModes(const std::vector<ZsScreenMode>& modes);
    // Emulates a mode change: metrics, capabilities and the current-config registry follow.
    static void setMode(const ZsScreenMode& mode);
    // The fixed system palette of palette-indexed modes.
    static const PALETTEENTRY* systemPalette();

    virtual const char* name() const = 0;
    // Whether top-level windows can be shown (false when the X display could not be opened).
    virtual bool ready() const = 0;
    virtual ZsScreenMode nativeMode() const = 0;

    virtual void createWindow(HWND window, const std::shared_ptr<ZsSurface>& surface, const RECT& screen,
                              const std::string& title) = 0;
    virtual void destroyWindow(HWND window) = 0;
    virtual void showWindow(HWND window, bool shown) = 0;
    // The program moved or resized the window.
    virtual void moveWindow(HWND window, const RECT& screen) = 0;
    virtual void setTitle(HWND window, const std::string& title) = 0;
    // A rectangle of the window's surface changed.
    virtual void present(HWND window, const RECT& rect) = 0;
    // The cursor SetCursor made current (null: none); shown over every top-level window.
    virtual void setCursor(HCURSOR) {}
    // Shows a popup menu tracked at a screen point (TrackPopupMenuEx's flags) and waits for
    // the user, dispatching the caller's messages meanwhile: the chosen item's index, -1
    // when cancelled. Without a user to ask nothing is chosen.
    virtual int trackMenu(const std::vector<ZsMenuItem>&, int /*x*/, int /*y*/, unsigned /*flags*/) { return -1; }

    // 640x480, 800x600, 1024x768, 1280x1024 and the native size at 8, 16, 24 and 32 bits
    // (on x11 only the sizes that fit the X screen).
    static std::vector<ZsScreenMode> defaultModesFor(const ZsDisplay& display);
};
