/*
 * Formats each report into a fixed buffer, cutting long text, and passes it to one process-wide
 * handler. The handler is atomic, so it can be swapped while other threads report.
 */
#include "ZptDiagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

void writeToStderr(const char* message) { std::fprintf(stderr, "%s\n", message); }

std::atomic<ZptErrorHandler> g_handler{&writeToStderr};

}  // namespace

ZptErrorHandler ZptSetErrorHandler(ZptErrorHandler handler) {
    ZptErrorHandler previous = g_handler.exchange(handler ? handler : &writeToStderr);
    // The default is returned as null, which restores it when passed back.
    return previous == &writeToStderr ? nullptr : previous;
}

void ZptReportError(const char* format, ...) {
    char text[1024];
    int prefix = std::snprintf(text, sizeof text, "hvt13: ");
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + prefix, sizeof text - prefix, format, args);
    va_end(args);
    g_handler.load()(text);
}
