/*
 * Stores bits eight to a byte, lowest bit first, and keeps the unused bits of the last byte zero
 * through every change. Growing within a byte and searching for a set bit both rely on that.
 */
#include "ZptBitVec.h"

#include <algorithm>

ZptBitVec::ZptBitVec(uint32_t size) : size_(size), bytes_((static_cast<size_t>(size) + 7) / 8, 0) {}

ZptBitVec& ZptBitVec::operator=(bool all) {
    std::fill(bytes_.begin(), bytes_.end(), all ? 0xff : 0x00);
    // Bits past the size stay clear so that a later resize exposes only clear bits.
    if (all && (size_ & 7)) bytes_.back() = static_cast<uint8_t>((1u << (size_ & 7)) - 1);
    return *this;
}

void ZptBitVec::resize(uint32_t size) {
    if (size < size_) {
        bytes_.resize((static_cast<size_t>(size) + 7) / 8);
        // Shrinking to 10 bits keeps two bytes and masks the second with (1 << 2) - 1 = 3, so only
        // bits 8 and 9 survive.
        if (size & 7) bytes_.back() &= static_cast<uint8_t>((1u << (size & 7)) - 1);
    } else {
        bytes_.resize((static_cast<size_t>(size) + 7) / 8, 0);
    }
    size_ = size;
}

void ZptBitVec::set(uint32_t i) {
    if (i >= size_) resize(i + 1);
    bytes_[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
}

void ZptBitVec::clear(uint32_t i) {
    if (i >= size_) return;  // already clear
    bytes_[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7)));
}

bool ZptBitVec::test(uint32_t i) const { return i < size_ && (bytes_[i >> 3] >> (i & 7) & 1u); }

int32_t ZptBitVec::firstFalse() const {
    for (size_t b = 0; b < bytes_.size(); ++b) {
        if (bytes_[b] == 0xff) continue;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            uint32_t i = static_cast<uint32_t>(b * 8 + bit);
            // Unused bits read as clear, so they must not be taken for an answer. With 10 bits all
            // set, the search reaches index 10 and returns -1.
            if (i >= size_) return -1;
            if (!(bytes_[b] >> bit & 1u)) return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t ZptBitVec::firstTrue() const {
    for (size_t b = 0; b < bytes_.size(); ++b) {
        if (bytes_[b] == 0) continue;
        for (uint32_t bit = 0; bit < 8; ++bit)
            if (bytes_[b] >> bit & 1u) return static_cast<int32_t>(b * 8 + bit);
    }
    return -1;
}
