#pragma once
// An event object of the kernel calls, set and reset from any thread. A thread waits for
// events together with its messages (MsgWaitForMultipleObjects): while it waits its queue
// is entered on each event, so that setting one wakes it. An auto-reset event lets one
// wait through per setting.
#include <memory>
#include <mutex>
#include <vector>

#include "ZsWin32Types.h"

class ZsMessageQueue;

class ZsEvent {
public:
    ZsEvent(bool manualReset, bool signalled) : mManualReset(manualReset), mSignalled(signalled) {}

    // The handles of the kernel calls; null for an unknown or closed one.
    static HANDLE open(bool manualReset, bool signalled);
    static std::shared_ptr<ZsEvent> find(HANDLE handle);
    static bool close(HANDLE handle);

    void set();
    void reset();
    // Whether it is set; answering yes resets an auto-reset event.
    bool take();

    void enter(const std::shared_ptr<ZsMessageQueue>& queue);
    void leave(const ZsMessageQueue* queue);

private:
    std::mutex mMutex;
    const bool mManualReset;
    bool mSignalled;
    std::vector<std::shared_ptr<ZsMessageQueue>> mWaiters;
};
