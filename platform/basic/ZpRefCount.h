#pragma once

#include <atomic>
#include <cstdint>

// Base of shared objects. The count starts at 0; the holder that drops it to zero
// deletes the object. The count is atomic because objects are handed between threads.
class ZpRefCount {
public:
    ZpRefCount() = default;
    // A copy is a new object: it does not inherit the holders of the original.
    ZpRefCount(const ZpRefCount&) : mCount(0) {}
    ZpRefCount& operator=(const ZpRefCount&) { return *this; }
    virtual ~ZpRefCount();

    virtual void ref();
    // Drops one reference and deletes the object when none is left.
    virtual void unref();
    // Drops one reference but never deletes (the caller keeps ownership).
    virtual void unrefNoDelete();

    int32_t getRefCount() const { return mCount.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> mCount{0};
};
