/*
 * Keeps one display back-end for the process and, beside it, the screen mode the program is told
 * about. The first call to current, or a call to use, makes the back-end and installs it, which
 * resets the reported mode and the mode list to what that back-end offers. setMode changes only
 * the reported mode and the depth in the registry, not the back-end. The mode functions call
 * current first, so that there is a mode to report, and then read or write it under the state's
 * lock.
 */
#include "ZsDisplay.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ZpEnvSetting.h"
#include "ZpLog.h"
#include "ZsHeadlessDisplay.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"
#include "ZsX11Display.h"

namespace {

struct State {
    std::recursive_mutex mutex;
    std::unique_ptr<ZsDisplay> display;
    ZsScreenMode mode;
    std::vector<ZsScreenMode> modes;
    PALETTEENTRY palette[256];
};

State& state() {
    static State* s = new State();
    return *s;
}

void writeDepthSetting(int bits) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_CONFIG, "Display\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != 0)
        return;
    std::string text = std::to_string(bits);
    // The size counts the terminating null, as REG_SZ data must: "16" is stored as 3 bytes.
    RegSetValueExA(key, "BitsPerPixel", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// Called with the state's lock held and a display that is not null. A mode set earlier is lost, as
// the native one takes its place.
void install(State& s, std::unique_ptr<ZsDisplay> display) {
    s.display = std::move(display);
    s.mode = s.display->nativeMode();
    s.modes = ZsDisplay::defaultModesFor(*s.display);
    writeDepthSetting(s.mode.bits);
}

std::unique_ptr<ZsDisplay> make(const std::string& name, const ZsScreenMode* mode) {
    // mode matters to the headless screen only. Any name but x11 ends up headless, so callers
    // check the name first.
    if (name == "x11") return ZsX11Display::open();
    return std::make_unique<ZsHeadlessDisplay>(mode ? *mode : ZsHeadlessDisplay::screenFromEnvironment());
}

// The twenty static colours take both ends of the table, 0 to 9 and 246 to 255; the cube fills 10
// to 225 and the greys 226 to 245.
void fillPalette(PALETTEENTRY* p) {
    static const BYTE statics[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    for (int i = 0; i < 10; ++i) p[i] = PALETTEENTRY{statics[i][0], statics[i][1], statics[i][2], 0};
    for (int i = 0; i < 10; ++i) p[246 + i] = PALETTEENTRY{statics[10 + i][0], statics[10 + i][1], statics[10 + i][2], 0};
    // A 6x6x6 colour cube, then a grey ramp.
    int n = 10;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p[n++] = PALETTEENTRY{static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51), 0};
    // The cube leaves n at 226, so i runs from 0 to 19 and the greys from 8 to 8 + 19 * 12 = 236.
    for (int i = 0; n < 246; ++i, ++n) {
        BYTE v = static_cast<BYTE>(8 + i * 12);
        p[n] = PALETTEENTRY{v, v, v, 0};
    }
}

}  // namespace

ZsDisplay& ZsDisplay::current() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.display) {
        const char* chosen = std::getenv("HALVORN_DISPLAY");
        // An empty HALVORN_DISPLAY counts as unset, while DISPLAY only has to exist.
        std::string name = chosen && *chosen ? chosen : (std::getenv("DISPLAY") ? "x11" : "headless");
        if (name != "x11" && name != "headless") {
            ZpEnvSetting::warnBad("HALVORN_DISPLAY", name.c_str(), "is not x11 or headless", "headless");
            name = "headless";
        }
        install(s, make(name, nullptr));
    }
    return *s.display;
}

bool ZsDisplay::use(const char* name, const ZsScreenMode* mode) {
    std::string wanted = name ? name : "";
    if (wanted != "x11" && wanted != "headless") {
        ZpLog::postError(0xc0000031u, "Display '%s' is neither 'headless' nor 'x11'", wanted.c_str());
        return false;
    }
    if (!ZsWindowTree::topLevels().empty()) {
        ZpLog::postError(0xc0000032u, "Display '%s' cannot be chosen once top-level windows exist", wanted.c_str());
        return false;
    }
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The old back-end is destroyed before the new one is made, so the two never exist together.
    s.display.reset();
    install(s, make(wanted, mode));
    return true;
}

std::vector<ZsScreenMode> ZsDisplay::defaultModesFor(const ZsDisplay& display) {
    ZsScreenMode native = display.nativeMode();
    bool fitOnly = std::strcmp(display.name(), "x11") == 0;
    std::vector<ZsScreenMode> out;
    const int sizes[5][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {native.width, native.height}};
    for (const auto& size : sizes) {
        if (fitOnly && (size[0] > native.width || size[1] > native.height)) continue;
        for (int bits : {8, 16, 24, 32}) {
            ZsScreenMode m{size[0], size[1], bits};
            bool known = false;
            // The native size may repeat one of the four before it: on a headless screen of
            // 1024x768 the list has 16 modes, not 20.
            for (const ZsScreenMode& o : out) known = known || o == m;
            if (!known) out.push_back(m);
        }
    }
    return out;
}

ZsScreenMode ZsDisplay::mode() {
    current();
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().mode;
}

std::vector<ZsScreenMode> ZsDisplay::modes() {
    current();
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().modes;
}

void ZsDisplay::setModes(const std::vector<ZsScreenMode>& modes) {
    current();
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().modes = modes;
}

void ZsDisplay::setMode(const ZsScreenMode& mode) {
    current();
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        state().mode = mode;
    }
    // Written after the lock is let go. The mode is not checked against the list here;
    // ChangeDisplaySettingsA does that before it calls.
    writeDepthSetting(mode.bits);
}

const PALETTEENTRY* ZsDisplay::systemPalette() {
    static const PALETTEENTRY* palette = [] {
        // Filled once, by whichever call comes first. The pointer stays good because the state is
        // never destroyed.
        fillPalette(state().palette);
        return state().palette;
    }();
    return palette;
}
