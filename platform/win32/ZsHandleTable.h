#pragma once
// Handles with a generation: a slot freed and reused gets a new generation, so a handle kept
// after its object went away never finds the slot's next occupant. Not locked: each user
// guards its table with its own mutex.
#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class ZsHandleTable {
public:
    // The handle value is never 0 and fits in 48 bits.
    uintptr_t add(std::shared_ptr<T> object) {
        uint32_t index;
        if (mFreeHead < mSlots.size()) {
            index = static_cast<uint32_t>(mFreeHead);
            mFreeHead = mSlots[index].nextFree;
            if (mFreeHead == kNone) mFreeTail = kNone;
        } else {
            index = static_cast<uint32_t>(mSlots.size());
            mSlots.push_back(Slot{});
        }
        Slot& slot = mSlots[index];
        slot.object = std::move(object);
        return (static_cast<uintptr_t>(slot.generation) << 24) | (index + 1);
    }

    std::shared_ptr<T> get(uintptr_t handle) const {
        const Slot* slot = find(handle);
        return slot ? slot->object : nullptr;
    }

    // The removed object, or null for a stale or unknown handle.
    std::shared_ptr<T> remove(uintptr_t handle) {
        Slot* slot = const_cast<Slot*>(find(handle));
        if (!slot) return nullptr;
        std::shared_ptr<T> object = std::move(slot->object);
        slot->object.reset();
        slot->generation = (slot->generation + 1) & 0xffffff;
        if (slot->generation == 0) slot->generation = 1;
        // Freed slots are reused oldest first, so a stale handle's slot is taken late.
        size_t index = static_cast<size_t>(slot - mSlots.data());
        slot->nextFree = kNone;
        if (mFreeHead == kNone)
            mFreeHead = index;
        else
            mSlots[mFreeTail].nextFree = index;
        mFreeTail = index;
        return object;
    }

    template <class F>
    void forEach(F f) const {
        for (size_t i = 0; i < mSlots.size(); ++i)
            if (mSlots[i].object) f((static_cast<uintptr_t>(mSlots[i].generation) << 24) | (i + 1), mSlots[i].object);
    }

private:
    static constexpr size_t kNone = SIZE_MAX;
    struct Slot {
        uint32_t generation = 1;
        size_t nextFree = kNone;
        std::shared_ptr<T> object;
    };

    const Slot* find(uintptr_t handle) const {
        uintptr_t index = (handle & 0xffffff);
        uint32_t generation = static_cast<uint32_t>((handle >> 24) & 0xffffff);
        if (index == 0 || index > mSlots.size() || (handle >> 48) != 0) return nullptr;
        const Slot& slot = mSlots[index - 1];
        return slot.object && slot.generation == generation ? &slot : nullptr;
    }

    std::vector<Slot> mSlots;
    size_t mFreeHead = kNone;
    size_t mFreeTail = kNone;
};
