#pragma once
// A bit set: bit i lives in byte i/8 under mask 1 << (i mod 8). Reads past the end answer
// false; writes past the end grow the set.
#include <cstdint>
#include <vector>

class ZptBitVec {
public:
    explicit ZptBitVec(uint32_t size = 0);

    // Every bit of the current size set (true) or cleared (false).
    ZptBitVec& operator=(bool all);
    void setAll(bool value) { *this = value; }

    // Keeps the bits below the new size; new bits are clear.
    void resize(uint32_t size);
    uint32_t getSize() const { return size_; }

    void set(uint32_t i);
    void clear(uint32_t i);
    void set(uint32_t i, bool value) { value ? set(i) : clear(i); }
    bool test(uint32_t i) const;
    bool operator[](uint32_t i) const { return test(i); }

    // Index of the first clear bit, or -1 when every bit is set (or the set is empty).
    int32_t firstFalse() const;
    // Index of the first set bit, or -1.
    int32_t firstTrue() const;

    const uint8_t* getBytes() const { return bytes_.data(); }
    uint32_t getByteCount() const { return static_cast<uint32_t>(bytes_.size()); }

private:
    uint32_t size_;
    std::vector<uint8_t> bytes_;
};
