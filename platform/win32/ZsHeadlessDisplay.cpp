/*
 * Reads the size and depth of the memory-only screen from the environment, falling back to a
 * default mode when the setting is unset, empty or malformed.
 */
#include "ZsHeadlessDisplay.h"

#include <cstdio>
#include <cstdlib>

#include "ZpEnvSetting.h"

ZsScreenMode ZsHeadlessDisplay::screenFromEnvironment() {
    ZsScreenMode mode{1920, 1080, 32};
    const char* text = std::getenv("HALVORN_SCREEN");
    if (!text || !*text) return mode;
    int w = 0, h = 0, bits = 0;
    char tail = 0;
    bool depthOk = false;
    // The %c catches trailing text: "800x600x16" converts 3 fields, "800x600x16b" converts 4 and
    // is refused.
    if (std::sscanf(text, "%dx%dx%d%c", &w, &h, &bits, &tail) == 3)
        for (int allowed : {1, 2, 4, 8, 16, 24, 32}) depthOk = depthOk || bits == allowed;
    if (!depthOk || w < 1 || h < 1 || w > 16384 || h > 16384) {
        ZpEnvSetting::warnBad("HALVORN_SCREEN", text,
                              "is not WIDTHxHEIGHTxDEPTH (sides 1 to 16384, depth 1, 2, 4, 8, 16, 24 or 32)",
                              "1920x1080x32");
        return mode;
    }
    return ZsScreenMode{w, h, bits};
}
