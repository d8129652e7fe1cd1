// Screen metrics and display settings over ZsDisplay's emulated screen mode.
#include <cstring>

#include "ZsDisplay.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

void fill(DEVMODEA* out, const ZsScreenMode& mode) {
    // Cleared first and copied one short, so the name ends in a null. Fields not set in this
    // function keep what the caller had in them.
    std::memset(out->dmDeviceName, 0, sizeof out->dmDeviceName);
    std::strncpy(out->dmDeviceName, "DISPLAY", sizeof out->dmDeviceName - 1);
    out->dmSize = sizeof(DEVMODEA);
    out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    out->dmBitsPerPel = static_cast<DWORD>(mode.bits);
    out->dmPelsWidth = static_cast<DWORD>(mode.width);
    out->dmPelsHeight = static_cast<DWORD>(mode.height);
    out->dmDisplayFlags = 0;
    out->dmDisplayFrequency = 60;
}

}  // namespace

// Width and height follow the emulated mode; a metric not listed here answers 0.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
            return ZsDisplay::mode().width;
        case SM_CYSCREEN:
            return ZsDisplay::mode().height;
        // A small child window's back buffer must not be clamped larger than the window.
        case SM_CXMIN:
        case SM_CYMIN:
            return 1;
        case SM_CXMAXTRACK:
        case SM_CYMAXTRACK:
            return 16384;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 4;
        default:
            return 0;
    }
}

BOOL EnumDisplaySettingsA(LPCSTR, DWORD modeNumber, DEVMODEA* mode) {
    if (!mode) return FALSE;
    if (modeNumber == ENUM_CURRENT_SETTINGS || modeNumber == ENUM_REGISTRY_SETTINGS) {
        fill(mode, ZsDisplay::mode());
        return TRUE;
    }
    std::vector<ZsScreenMode> modes = ZsDisplay::modes();
    // modeNumber indexes the list from 0, so a caller counting up can stop at the first FALSE.
    if (modeNumber >= modes.size()) return FALSE;
    fill(mode, modes[modeNumber]);
    return TRUE;
}

// Without a mode this goes back to the native one, which is not looked up in the list. With one,
// the fields not flagged in dmFields keep their current value, and the result must be listed:
// asking only for 16 bits at 1024x768x32 looks for 1024x768x16.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    ZsScreenMode wanted = ZsDisplay::current().nativeMode();
    if (mode) {
        ZsScreenMode now = ZsDisplay::mode();
        wanted = now;
        if (mode->dmFields & DM_PELSWIDTH) wanted.width = static_cast<int>(mode->dmPelsWidth);
        if (mode->dmFields & DM_PELSHEIGHT) wanted.height = static_cast<int>(mode->dmPelsHeight);
        if (mode->dmFields & DM_BITSPERPEL) wanted.bits = static_cast<int>(mode->dmBitsPerPel);
        bool listed = false;
        for (const ZsScreenMode& m : ZsDisplay::modes()) listed = listed || m == wanted;
        if (!listed) return DISP_CHANGE_BADMODE;
    }
    // A test ends here, after the check and before any change.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    // Asking for the mode already in force succeeds without a message to the windows.
    if (wanted == ZsDisplay::mode()) return DISP_CHANGE_SUCCESSFUL;
    ZsDisplay::setMode(wanted);
    // Sent, not posted: it arrives while the caller's own state still says it is switching.
    for (HWND top : ZsWindowTree::topLevels())
        SendMessageA(top, WM_DISPLAYCHANGE, static_cast<WPARAM>(wanted.bits), MAKELPARAM(wanted.width, wanted.height));
    return DISP_CHANGE_SUCCESSFUL;
}
