/*
 * Sends a text to the capture if one is set, otherwise to the target named in the environment.
 * Both happen under gMutex, so texts do not mix and setCapture waits for a write in progress.
 */
#include "ZsDebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex gMutex;
ZsDebugOutput::Capture& capture() {
    // Never deleted, so text written while statics are being destroyed still finds it.
    static ZsDebugOutput::Capture* c = new ZsDebugOutput::Capture();
    return *c;
}

}  // namespace

void ZsDebugOutput::write(const char* text) {
    if (!text) return;
    std::lock_guard<std::mutex> lock(gMutex);
    if (capture()) {
        // Runs with gMutex held, so a capture must not call write or setCapture itself.
        capture()(text);
        return;
    }
    const char* target = std::getenv("HALVORN_DEBUG_OUTPUT");
    if (!target || !*target) return;
    if (std::strcmp(target, "stderr") == 0) {
        std::fputs(text, stderr);
        return;
    }
    if (FILE* f = std::fopen(target, "a")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

void ZsDebugOutput::setCapture(Capture c) {
    std::lock_guard<std::mutex> lock(gMutex);
    capture() = std::move(c);
}
