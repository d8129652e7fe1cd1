/*
 * Answers version questions from one atomic int, loaded once per call so that major and minor
 * belong together.
 */
#include "ZptVersion.h"

#include <atomic>

namespace {

constexpr int kMajor = 1;
constexpr int kMinor = 16;

// Packed as major << 16 | minor so both halves change together.
std::atomic<int> g_version{kMajor << 16 | kMinor};

}  // namespace

int ZptCheckVersion(int major, int minor) {
    int v = g_version.load();
    int haveMajor = v >> 16, haveMinor = v & 0xffff;
    // The minor counts only when the majors match: 1.16 satisfies 1.15 and 0.99, but not 1.17 or
    // 2.0.
    return (haveMajor > major || (haveMajor == major && haveMinor >= minor)) ? 1 : 0;
}

void ZptGetVersion(int& major, int& minor) {
    int v = g_version.load();
    major = v >> 16;
    minor = v & 0xffff;
}

// The masks keep the packed value non-negative and the minor out of the major's bits.
void ZptSetVersionForTesting(int major, int minor) { g_version.store((major & 0x7fff) << 16 | (minor & 0xffff)); }

void ZptResetVersionForTesting() { g_version.store(kMajor << 16 | kMinor); }
