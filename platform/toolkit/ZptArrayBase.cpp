#include "ZptArrayBase.h"

#include <cstddef>
#include <new>

#include "ZptDiagnostics.h"

bool ZptArrayBase::grow(uint32_t n) {
    if (n <= slots_.size()) return true;
    uint64_t wanted = (static_cast<uint64_t>(n) + step_ - 1) / step_ * step_;
    try {
        slots_.resize(static_cast<size_t>(wanted), nullptr);
    } catch (const std::bad_alloc&) {
        ZptReportError("array: out of memory growing to %u slots", n);
        return false;
    }
    return true;
}

void*& ZptArrayBase::operator[](uint32_t i) {
    if (i >= slots_.size() && (i == UINT32_MAX || !grow(i + 1))) {
        // Nowhere to put it: hand out a scratch slot rather than write out of bounds.
        ZptReportError("array: slot %u cannot be reached", i);
        spill_ = nullptr;
        return spill_;
    }
    return slots_[i];
}
