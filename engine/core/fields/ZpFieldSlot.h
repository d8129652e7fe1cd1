#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ZpFieldClassOf.h"

namespace zpdetail {

constexpr size_t slotAlignment = alignof(std::max_align_t);

constexpr size_t roundUpToSlot(size_t size) { return (size + slotAlignment - 1) & ~(slotAlignment - 1); }

template <ZpField::Type T>
constexpr size_t slotOf() {
  using F = typename ZpFieldClassOf<T>::type;
  static_assert(alignof(F) <= slotAlignment, "field objects fit max_align_t slots");
  return roundUpToSlot(sizeof(F));
}

// Indexed by type code; 0 where no field class exists (MFBool, MFImage).
inline constexpr std::array<size_t, ZpField::typeCount> slotSizes{
    slotOf<ZpField::SFBool>(),     slotOf<ZpField::SFColor>(),  slotOf<ZpField::SFFloat>(),
    slotOf<ZpField::SFImage>(),    slotOf<ZpField::SFInt32>(),  slotOf<ZpField::SFNode>(),
    slotOf<ZpField::SFRotation>(), slotOf<ZpField::SFString>(), slotOf<ZpField::SFTime>(),
    slotOf<ZpField::SFVec2f>(),    slotOf<ZpField::SFVec3f>(),  0,
    slotOf<ZpField::MFColor>(),    slotOf<ZpField::MFFloat>(),  0,
    slotOf<ZpField::MFInt32>(),    slotOf<ZpField::MFNode>(),   slotOf<ZpField::MFRotation>(),
    slotOf<ZpField::MFString>(),   slotOf<ZpField::MFTime>(),   slotOf<ZpField::MFVec2f>(),
    slotOf<ZpField::MFVec3f>(),
};

}  // namespace zpdetail

// Sizes and alignment of field slots in a node's field block. Every slot starts at
// a multiple of max_align_t's alignment and reserves its field object's size rounded
// up to it, so any field class can be placed in any slot.
struct ZpFieldSlot {
  static constexpr size_t alignment = zpdetail::slotAlignment;

  static constexpr size_t roundUp(size_t size) { return zpdetail::roundUpToSlot(size); }

  // The slot size of a type code; 0 for codes with no field class.
  static constexpr size_t sizeOf(ZpField::Type type) {
    auto const code = static_cast<int32_t>(type);
    if (code < 0 || code >= ZpField::typeCount) return 0;
    return zpdetail::slotSizes[static_cast<size_t>(code)];
  }
};
