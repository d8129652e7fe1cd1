#pragma once
// Starts a URL binding on the calling thread and runs the thread's loop until it stops.
#include <string>

#include "ZuRecordingCallback.h"

struct ZuBindRun {
    // What BindToStorage answered.
    HRESULT started = E_FAIL;
    // The binding stopped before the safety bound ran out.
    bool finished = false;
};

// The loop runs until the callback hears its stop, waiting for messages at most
// safetyMs in all (a bound against hangs, not a clock).
ZuBindRun zuBindAndRun(const std::string& url, ZuRecordingCallback& callback, unsigned safetyMs = 30000);
// Runs the loop until nothing is left to dispatch and the worker has let every transfer go.
bool zuSettle(unsigned safetyMs = 30000);
