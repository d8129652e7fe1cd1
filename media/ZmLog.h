#pragma once
// The media core's debug log. It writes nothing: failures leave the media core only as
// result codes and catastrophic-error events, and the engine decides what the user sees.
// The format checks still run, so a wrong argument shows up at compile time.
class ZmLog {
public:
    static void postDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void postTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
