#pragma once
// A growable array of pointers. Capacity grows in multiples of the step; new slots are null.
// Callers grow(n) before touching slot n-1; an access past the end grows the array too, so a
// forgotten grow never writes out of bounds.
#include <cstdint>
#include <vector>

class ZptArrayBase {
public:
    explicit ZptArrayBase(uint32_t step = 4) : step_(step ? step : 1) {}

    // Makes at least n slots available. False (reported) when memory ran out.
    bool grow(uint32_t n);
    uint32_t getSize() const { return static_cast<uint32_t>(slots_.size()); }
    uint32_t getStep() const { return step_; }

    void*& operator[](uint32_t i);
    // Null past the end.
    void* get(uint32_t i) const { return i < slots_.size() ? slots_[i] : nullptr; }
    void set(uint32_t i, void* p) { (*this)[i] = p; }
    void** data() { return slots_.data(); }

private:
    uint32_t step_;
    std::vector<void*> slots_;
    void* spill_ = nullptr;
};
