#pragma once

#include <cstdint>
#include <vector>

class ZpTransaction;
class ZpTransactionManager;
class ZptMutex;

// Calls run(arg) on the transaction thread at priority 14, as often as it is scheduled:
// any number of transactions may be pending at once (timers, media events). The pending
// list is guarded by the client's own lock, which is never held while anyone waits for
// the transaction thread. Destruction aborts everything pending.
//
// The base destructor runs after the derived part is gone, so a client destroyed off the
// transaction thread must stop its schedulers and call abortAll() in its own destructor:
// otherwise the worker may start run() on a half-destroyed object.
class ZpTransactionClient {
public:
  ZpTransactionClient();
  virtual ~ZpTransactionClient();
  ZpTransactionClient(ZpTransactionClient const&) = delete;
  ZpTransactionClient& operator=(ZpTransactionClient const&) = delete;

  // The status word of the submission; synchronous on the transaction thread runs at once.
  uint32_t schedule(ZpTransactionManager* manager, void* arg, uint32_t synchronous);
  // 0x20000000 when something was pending and every abort succeeded or found the manager
  // not running; 0xe0000000 otherwise, also when nothing was pending.
  uint32_t abortAll();
  int32_t getPendingCount() const;

protected:
  // Non-zero for success.
  virtual uint32_t run(void* arg) = 0;

private:
  class ClientTransaction;
  static void unlockAfterSubmit(void* userData);
  // False when abortAll has already taken the transaction off the list.
  bool leavePending(ZpTransaction* transaction);

  ZptMutex* lock_;
  std::vector<ZpTransaction*> pending_;
};
