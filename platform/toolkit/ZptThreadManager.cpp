/*
 * Refuses and reports null arguments, then leaves the work to ZptThread; no list of threads is
 * kept, so whoever called create holds the only pointer and must pass it to deleteThread.
 */
#include "ZptThreadManager.h"

#include "ZptDiagnostics.h"

ZptThreadManager* ZptThreadManager::getThreadManager() {
    // Built on the first call; the language runs this initialisation once even when several
    // threads arrive together.
    static ZptThreadManager manager;
    return &manager;
}

ZptThread* ZptThreadManager::create(ZptThreadProc proc, void* arg, int priority, int flags, int stack) {
    if (!proc) {
        ZptReportError("thread creation without an entry function refused");
        return nullptr;
    }
    return new ZptThread(proc, arg, priority, flags, stack);
}

ZptResult ZptThreadManager::start(ZptThread* thread) {
    if (!thread) {
        ZptReportError("start of a null thread");
        return ZPT_BAD_ARG;
    }
    return thread->start();
}

ZptResult ZptThreadManager::wait(ZptThread* thread, uint32_t ms) {
    if (!thread) {
        ZptReportError("wait for a null thread");
        return ZPT_BAD_ARG;
    }
    return thread->wait(ms);
}

void ZptThreadManager::deleteThread(ZptThread* thread) { delete thread; }

// Compares ids, so it also works before start; null answers false.
bool ZptThreadManager::isCurrentThread(const ZptThread* thread) const {
    return thread && thread->getThreadId() == ZptThread::currentId();
}
