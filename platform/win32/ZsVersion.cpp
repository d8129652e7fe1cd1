/*
 * Keeps one system version for the whole process behind a mutex, starting from the defaults in
 * Version.
 */
#include "ZsVersion.h"

#include <mutex>

namespace {

struct Version {
    DWORD major = 5, minor = 0, build = 2195, platform = VER_PLATFORM_WIN32_NT;
};

std::mutex gMutex;
Version gVersion;

}  // namespace

void ZsVersion::get(DWORD& major, DWORD& minor, DWORD& build, DWORD& platform) {
    // The four values are copied under one lock, so a caller never gets a mix of two versions.
    std::lock_guard<std::mutex> lock(gMutex);
    major = gVersion.major;
    minor = gVersion.minor;
    build = gVersion.build;
    platform = gVersion.platform;
}

void ZsVersion::set(DWORD major, DWORD minor, DWORD build, DWORD platform) {
    std::lock_guard<std::mutex> lock(gMutex);
    gVersion = Version{major, minor, build, platform};
}

void ZsVersion::reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gVersion = Version{};
}
