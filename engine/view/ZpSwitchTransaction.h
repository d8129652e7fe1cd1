#pragma once

#include <atomic>
#include <memory>
#include <semaphore>

#include "ZpTransaction.h"

class ZpWin32View;

// The transaction thread's half of a full-screen switch: the renderer lets go of its
// back-end while the user-interface thread re-creates the windows, then takes the new
// render window. A signals the user-interface thread, B the transaction thread.
class ZpSwitchTransaction : public ZpTransaction {
public:
  struct Handshake {
    std::binary_semaphore a{0};
    std::binary_semaphore b{0};
    // The transaction went without running (refused or aborted).
    std::atomic<bool> dropped{false};
    // The user-interface thread could not make the new windows.
    std::atomic<bool> noWindows{false};
  };

  ZpSwitchTransaction(ZpWin32View* view, std::shared_ptr<Handshake> handshake)
      : mView(view), mHandshake(std::move(handshake)) {}
  ~ZpSwitchTransaction() override;
  uint32_t execute() override;

private:
  ZpWin32View* mView;
  std::shared_ptr<Handshake> mHandshake;
  bool mRan = false;
};
