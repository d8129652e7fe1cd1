#pragma once
// A thread made by ZptThreadManager. It does not run until start().
#include <cstdint>
#include <memory>

#include "ZptResult.h"

// Thread ids are process-unique 64-bit numbers, never 0 and never reused.
using ZptThreadId = uint64_t;
// Entry function: one pointer argument, a 32-bit result (kept, readable through getExitCode).
using ZptThreadProc = uint32_t (*)(void* arg);

class ZptThread {
public:
    // The three integers are kept as given (priority class, flags, stack class); the system
    // scheduler decides the rest.
    ZptThread(ZptThreadProc proc, void* arg, int priority, int flags, int stack);
    // Deleting a thread that runs does not stop it: it is reported, left to finish on its
    // own, and forgotten. Callers wait for the thread first.
    ~ZptThread();
    ZptThread(const ZptThread&) = delete;
    ZptThread& operator=(const ZptThread&) = delete;

    // Runs the entry function. ZPT_OK; ZPT_BAD_CALL when already started; ZPT_FAIL when the
    // system refused to make the thread.
    ZptResult start();
    // Waits for the entry function to return: ZPT_OK when it has, ZPT_TIMEOUT when ms ran out
    // (ZPT_WAIT_FOREVER: no limit). ZPT_BAD_CALL (reported, no wait) for a thread never
    // started or a thread waiting for itself.
    ZptResult wait(uint32_t ms);

    // Known from creation, before start.
    ZptThreadId getThreadId() const { return id_; }
    bool isStarted() const;
    bool hasEnded() const;
    // The entry function's result (0xffffffff when it threw); 0 until it ended.
    uint32_t getExitCode() const;
    int getPriority() const { return priority_; }
    int getFlags() const { return flags_; }
    int getStackClass() const { return stack_; }

    // The calling thread's id (threads not made here get one on first use).
    static ZptThreadId currentId();

    // Off by default. On, for the whole process: a system thread whose entry function has
    // returned is parked and runs the next entry function started, in place of a new system
    // thread; on a loaded machine a thread's making and joining cost far more than a hand-over.
    // For programs that run many short-lived scenes (the fuzz targets): thread-local values
    // then outlive each entry function. Threads started while it was off are not affected.
    static void setReuse(bool reuse);
    // System threads parked for reuse now.
    static int parkedCount();
    // Waits until at least count system threads are parked, or ms have passed; whether they
    // are. A thread parks a moment after its entry function returns, so after its join.
    static bool waitParked(int count, uint32_t ms);

    struct State;

private:
    ZptThreadProc proc_;
    void* arg_;
    int priority_, flags_, stack_;
    ZptThreadId id_;
    std::shared_ptr<State> state_;
};
