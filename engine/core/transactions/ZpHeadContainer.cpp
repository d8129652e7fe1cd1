/*
 * Supplies the answers a host inherits for operations it does not override: arguments are ignored,
 * most status results are ZP_SUCCESS, and the window queries return null.
 */
#include "ZpHeadContainer.h"

#include "ZpStatus.h"

ZpHeadContainer::~ZpHeadContainer() = default;

uint32_t ZpHeadContainer::reserved1(uintptr_t, uintptr_t) { return ZP_SUCCESS; }
uint32_t ZpHeadContainer::requestRepaint() { return ZP_SUCCESS; }
uint32_t ZpHeadContainer::invalidateRect(ZpHostRect const*, uint32_t) { return ZP_SUCCESS; }
uint32_t ZpHeadContainer::setCapture(uint32_t) { return ZP_SUCCESS; }
ZpHostWindow ZpHeadContainer::getCapture() { return nullptr; }
uint32_t ZpHeadContainer::setFocus() { return ZP_SUCCESS; }
ZpHostWindow ZpHeadContainer::getFocus() { return nullptr; }
uint32_t ZpHeadContainer::reserved10(uintptr_t, uintptr_t, uintptr_t) { return ZP_SUCCESS; }
// A bare 0 rather than ZP_SUCCESS; bit 31 is clear, so zpFailed still reads it as no failure.
uint32_t ZpHeadContainer::reserved11(uintptr_t, uintptr_t, uintptr_t) { return 0; }
uint32_t ZpHeadContainer::reserved12(uintptr_t, uintptr_t) { return ZP_SUCCESS; }
uint32_t ZpHeadContainer::reserved13(uintptr_t, uintptr_t, uintptr_t) { return ZP_SUCCESS; }
uint32_t ZpHeadContainer::reserved15(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  return ZP_SUCCESS;
}
// Equals ZP_WORLD_NOT_BUILT: zpSucceeded accepts it, so only a comparison with ZP_SUCCESS tells
// the two apart.
uint32_t ZpHeadContainer::reserved16(uintptr_t) { return 0x20000001u; }
void ZpHeadContainer::reserved18(uintptr_t) {}
