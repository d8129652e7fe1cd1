#pragma once

#include <cstdint>

// What a console reports back to its owner (the dashboard).
class ZpConsoleCallback {
public:
    virtual ~ZpConsoleCallback() = default;
    // The user has seen messages of this kind (0 errors, 1 warnings, 2 all).
    virtual void consoleStateChanged(int32_t kind) = 0;
    virtual void getConsoleGeometry(int32_t* x, int32_t* y, int32_t* width, int32_t* height) = 0;
    virtual void setConsoleGeometry(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void sendFeedback() = 0;
};
