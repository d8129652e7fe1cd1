#pragma once
// A message sent to another thread's window, or work handed to a window's owning thread.
// The sender waits until done; result and done are guarded by the sender queue's lock.
#include <functional>
#include <memory>

#include "ZsWin32Types.h"

class ZsMessageQueue;

class ZsSentMessage {
public:
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> task;               // set for work instead of a message; nobody waits
    std::shared_ptr<ZsMessageQueue> sender;   // the waiting thread's queue
    LRESULT result = 0;
    bool done = false;
};
