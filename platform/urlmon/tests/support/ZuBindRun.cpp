/*
 * Runs a URL binding to its end on the test's own thread. zuBindAndRun registers the callback in a
 * fresh context, starts the binding and, if it is asynchronous, pumps messages until the callback
 * has seen its stop or the safety time is up. zuSettle waits in the same way until the worker has
 * no running transfer.
 */
#include "ZuBindRun.h"

#include <chrono>

#include "ZcText.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZuTransferWorker.h"

namespace {
using Clock = std::chrono::steady_clock;

bool runUntil(const std::function<bool()>& done, unsigned safetyMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(safetyMs);
    for (;;) {
        ZsTestDriver::pumpUntilIdle();
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        // Wakes for a message or after 50 ms, because the worker's count can change without a
        // message reaching this thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}
}  // namespace

ZuBindRun zuBindAndRun(const std::string& url, ZuRecordingCallback& callback, unsigned safetyMs) {
    ZuBindRun run;
    IMoniker* moniker = nullptr;
    std::u16string wide = ZcText::widen(url.c_str());
    if (FAILED(CreateURLMoniker(nullptr, wide.c_str(), &moniker))) return run;
    IBindCtx* context = nullptr;
    CreateBindCtx(0, &context);
    RegisterBindStatusCallback(context, &callback, nullptr, 0);
    IStream* stream = nullptr;
    run.started = moniker->BindToStorage(context, nullptr, IID_IStream, reinterpret_cast<void**>(&stream));
    context->Release();
    moniker->Release();
    if (run.started == MK_S_ASYNCHRONOUS) run.finished = runUntil([&] { return callback.stopped; }, safetyMs);
    return run;
}

bool zuSettle(unsigned safetyMs) {
    return runUntil([] { return ZuTransferWorker::instance().runningCount() == 0; }, safetyMs);
}
