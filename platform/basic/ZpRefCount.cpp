#include "ZpRefCount.h"

#include "ZpLog.h"

ZpRefCount::~ZpRefCount() = default;

void ZpRefCount::ref()
{
    mCount.fetch_add(1, std::memory_order_relaxed);
}

void ZpRefCount::unref()
{
    int32_t before = mCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
        delete this;
    } else if (before <= 0) {
        // Releasing what nobody holds: deleting here could free an object that is not
        // ours (a member or a stack object), so undo and report instead.
        mCount.fetch_add(1, std::memory_order_relaxed);
        ZpLog::postError(0xc0000001u, "ZpRefCount::unref on an object with no reference");
    }
}

void ZpRefCount::unrefNoDelete()
{
    int32_t before = mCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before <= 0) {
        mCount.fetch_add(1, std::memory_order_relaxed);
        ZpLog::postError(0xc0000001u, "ZpRefCount::unrefNoDelete on an object with no reference");
    }
}
