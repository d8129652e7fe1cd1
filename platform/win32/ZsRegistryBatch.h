#pragma once
// Registry calls made as one change. From construction to commit() the hive that key
// belongs to is locked against other processes and other threads; this thread's registry
// calls on it read and change a private copy, and commit() writes the copy once. Other
// processes therefore see all of the batch's changes or none, and a batch that is dropped
// without commit() changes nothing. Batches of one thread nest: an inner commit joins the
// outer batch, an inner drop undoes only the inner one's changes.
//
// While a batch is open, its thread touches no other hive: two processes could each hold
// one hive's batch and wait for the other's.
#include <memory>
#include <string>

#include "ZsWin32Types.h"

class ZsRegistryHive;

class ZsRegistryBatch {
public:
    // key: a predefined root or a key opened from one.
    explicit ZsRegistryBatch(HKEY key);
    ~ZsRegistryBatch();
    ZsRegistryBatch(const ZsRegistryBatch&) = delete;
    ZsRegistryBatch& operator=(const ZsRegistryBatch&) = delete;

    // ERROR_SUCCESS while the batch holds its hive; otherwise failure() says why.
    LONG status() const { return mStatus; }
    // Writes the batch's changes (an inner batch leaves that to the outer one); the answer
    // of the write, or status() when the batch never held its hive. Ends the batch.
    LONG commit();
    // Why the batch could not be opened or written, in words ("" when it could).
    const std::string& failure() const { return mFailure; }

private:
    std::shared_ptr<ZsRegistryHive> mHive;
    LONG mStatus;
    bool mOpen = false;
    std::string mFailure;
};
