#pragma once
// The process's thread service.
#include "ZptThread.h"

class ZptThreadManager {
public:
    // The one instance (never null, never deleted).
    static ZptThreadManager* getThreadManager();

    // A thread, created but not started; null for a null procedure. The three integers are
    // passed through to ZptThread unchanged.
    ZptThread* create(ZptThreadProc proc, void* arg, int priority, int flags, int stack);
    ZptThread* createThread(ZptThreadProc proc, void* arg, int priority, int flags, int stack) {
        return create(proc, arg, priority, flags, stack);
    }
    // See ZptThread. A null thread answers ZPT_BAD_ARG.
    ZptResult start(ZptThread* thread);
    ZptResult wait(ZptThread* thread, uint32_t ms);
    // Deletes the thread object (null is ignored).
    void deleteThread(ZptThread* thread);

    // Whether the calling thread is the given one.
    bool isCurrentThread(const ZptThread* thread) const;
    ZptThreadId getCurrentThreadId() const { return ZptThread::currentId(); }

    // Called by a worker after each transaction it ran. Nothing to do on this system: the
    // scheduler shares the processor without help.
    void onTransactionDone() {}

private:
    ZptThreadManager() = default;
};
