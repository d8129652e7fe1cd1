#pragma once
// Through this the back-end reports to its user (the engine installs one on each view).

class KelView;

class KelErrorCallback {
public:
    // severity: 1 log, 2 warning, 3 error, 4 fatal.
    virtual void report(int code, int severity, KelView* view, const char* text) = 0;

protected:
    // The view keeps the callback without owning it.
    ~KelErrorCallback() = default;
};
