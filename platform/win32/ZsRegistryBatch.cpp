/*
 * Holds a hive's batch for the lifetime of an object: the constructor begins it, commit() writes
 * it, and the destructor abandons a batch that was begun but not committed.
 */
#include "ZsRegistryBatch.h"

#include "ZsRegistry.h"

ZsRegistryBatch::ZsRegistryBatch(HKEY key) : mStatus(static_cast<LONG>(ERROR_INVALID_HANDLE)) {
    ZsRegistry::OpenKey open;
    if (!ZsRegistry::resolve(key, open)) {
        mFailure = "the registry key handle is not open";
        return;
    }
    mHive = open.hive;
    mStatus = mHive->begin(mFailure);
    mOpen = mStatus == static_cast<LONG>(ERROR_SUCCESS);
}

ZsRegistryBatch::~ZsRegistryBatch() {
    if (mOpen) mHive->abandon();
}

LONG ZsRegistryBatch::commit() {
    if (!mOpen) return mStatus;
    mOpen = false;
    return mHive->commit(mFailure);
}
