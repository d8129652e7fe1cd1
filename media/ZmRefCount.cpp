/*
 * Counts references atomically and deletes the object on the last unref.
 */
#include "ZmRefCount.h"

ZmRefCount::~ZmRefCount() = default;

uint32_t ZmRefCount::ref() {
    return count_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t ZmRefCount::unref() {
    uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
    }
    // A local copy, still readable after the delete.
    return left;
}
