#pragma once
// The media core's reference count: 1 at creation (the creator's reference), the object
// deletes itself when the count reaches 0. The count is atomic, so the last release may
// happen on any thread; what the object holds is still guarded by its owners' locks.
#include <atomic>
#include <cstdint>

class ZmRefCount {
public:
    ZmRefCount() = default;
    // A copy is a new object with its own single reference.
    ZmRefCount(const ZmRefCount&) {}
    ZmRefCount& operator=(const ZmRefCount&) { return *this; }

    // The new count.
    virtual uint32_t ref();
    // The new count; at 0 the object is deleted and 0 is answered.
    virtual uint32_t unref();

    uint32_t getRefCount() const { return count_.load(std::memory_order_acquire); }

protected:
    virtual ~ZmRefCount();

private:
    std::atomic<uint32_t> count_{1};
};
