#pragma once
// A slot array of the device layer (textures, bitmaps): the first empty slot below the
// count is reused, otherwise the entry goes at the count, doubling the capacity when full.
// Slots hold pointers the registry does not own.
#include <new>
#include <vector>

template <class T>
class KelD3DRegistry {
public:
    static constexpr int kInitialCapacity = 10;

    KelD3DRegistry() : slots_(kInitialCapacity, nullptr) {}

    // The slot's index, or -1 when the registry cannot grow.
    int add(T* item) {
        for (int i = 0; i < count_; ++i) {
            if (!slots_[i]) {
                slots_[i] = item;
                return i;
            }
        }
        if (count_ == capacity()) {
            try {
                slots_.resize(slots_.size() * 2, nullptr);
            } catch (const std::bad_alloc&) {
                return -1;
            }
        }
        slots_[count_] = item;
        return count_++;
    }
    bool inCapacity(int index) const { return index >= 0 && index < capacity(); }
    bool inUse(int index) const { return index >= 0 && index < count_; }
    // Null outside the used slots and for an empty one.
    T* at(int index) const { return inUse(index) ? slots_[index] : nullptr; }
    void put(int index, T* item) {
        if (inCapacity(index)) slots_[index] = item;
    }
    void empty(int index) { put(index, nullptr); }
    // Every slot empty and the count 0; the capacity stays.
    void clear() {
        for (T*& slot : slots_) slot = nullptr;
        count_ = 0;
    }
    int count() const { return count_; }
    int capacity() const { return static_cast<int>(slots_.size()); }

private:
    std::vector<T*> slots_;
    int count_ = 0;
};
