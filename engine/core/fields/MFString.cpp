/*
 * Holds VbString objects in the raw block that MField allocates, so constructing, moving and
 * destroying them is done by hand. ensureSpace constructs strings up to the wanted count, while
 * reserveSpace adds room and leaves the count alone; appendTexts uses the latter to build strings
 * straight from packed text. The block's count has to equal the number of constructed strings,
 * because destroyStrings goes by it.
 */
#include "MFString.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>


MFString::~MFString() { destroy(nullptr); }

void MFString::destroyStrings(Header* buffer) const {
  if (buffer == nullptr) return;
  auto* strings = reinterpret_cast<VbString*>(reinterpret_cast<char*>(buffer) + headerSize);
  for (int i = 0; i < buffer->count; ++i) strings[i].~VbString();
}

void MFString::destroy(ZpNodeAuditor*) {
  Header* const buffer = releaseBuffer();
  destroyStrings(buffer);
  freeBuffer(buffer);
}

void MFString::constructElement(void* place) { ::new (place) VbString(); }

ZpField* MFString::constructAt(void* place) const { return ::new (place) MFString; }

// Exactly `count` strings are constructed; slots beyond the count are raw memory.
bool MFString::ensureSpace(int n) {
  if (n == 0) {
    // A size of 0 empties the list, whereas a smaller non-zero size leaves the count as it is.
    destroy(nullptr);
    return true;
  }
  if (!reserveSpace(n)) return false;
  for (int i = buffer_->count; i < n; ++i) constructElement(elementAt(i));
  if (buffer_->count < n) buffer_->count = n;
  return true;
}

bool MFString::reserveSpace(int n) {
  if (!checkSize(n)) return false;
  if (buffer_ == nullptr || buffer_->capacity < n) {
    // String objects are not moved as bytes: the new block takes the old strings over.
    Header* const grown = allocateBuffer(grownCapacity(n));
    if (grown == nullptr) return false;
    auto* strings = reinterpret_cast<VbString*>(reinterpret_cast<char*>(grown) + headerSize);
    int const kept = getNum();
    // Moved-from strings are still objects, so the old block keeps its count and destroyStrings
    // runs over it before it is freed.
    for (int i = 0; i < kept; ++i) ::new (&strings[i]) VbString(std::move(data()[i]));
    grown->count = kept;
    Header* const old = releaseBuffer();
    destroyStrings(old);
    freeBuffer(old);
    buffer_ = grown;
  }
  return true;
}

void MFString::setLocalNum(int n, ZpNodeAuditor*) {
  if (n < 0) n = 0;
  if (n == 0) {
    destroy(nullptr);
    return;
  }
  if (n < getNum()) {
    // The count is lowered after the loop, whose bound is read from getNum() on each turn.
    for (int i = n; i < getNum(); ++i) data()[i].~VbString();
    setCount(n);
    return;
  }
  ensureSpace(n);
}

void MFString::setLocalValue(VbString const& token, int index) {
  if (ensureSpaceFor(index)) data()[index] = token;
}

void MFString::takeLocalValue(VbString&& token, int index) {
  if (ensureSpaceFor(index)) data()[index] = std::move(token);
}

void MFString::set1LocalValue(int i, VbString const& value) {
  VbString copy = value;  // value may be an element of this list, which growth can move
  if (ensureSpaceFor(i)) data()[i] = std::move(copy);
}

void MFString::setLocalValues(int first, int n, VbString const* values) {
  if (n <= 0) return;
  // Written as a subtraction because first + n could overflow: with first 2147483600 and n 100,
  // just 47 is left below INT32_MAX.
  if (first < 0 || values == nullptr || n > INT32_MAX - first) {
    refusePosition(first);
    return;
  }
  // Values taken from this very list must survive the growth that may move it.
  VbString const* const begin = data();
  // The copy also covers overlap: moving elements 0 to 2 up by one in place would overwrite
  // element 1 before it is read.
  if (begin != nullptr && values >= begin && values < begin + getNum()) {
    std::vector<VbString> const copy(values, values + n);
    if (!ensureSpace(first + n)) return;
    for (int i = 0; i < n; ++i) data()[first + i] = copy[static_cast<size_t>(i)];
    return;
  }
  if (!ensureSpace(first + n)) return;
  for (int i = 0; i < n; ++i) data()[first + i] = values[i];
}

void MFString::appendTexts(std::string_view packed, size_t count) {
  if (count == 0) return;
  int const first = getNum();
  // What the size limit leaves room for is taken; the rest is refused (and logged).
  size_t const most = maxBytes() / sizeof(VbString);
  // Mirrors checkSize, which wants five spare elements inside the limit: with most 100 and first
  // 10, room is 85, and 10 + 85 + 5 is just allowed.
  size_t const room = most > static_cast<size_t>(first) + 5 ? most - 5 - static_cast<size_t>(first) : 0;
  size_t const taken = std::min(count, room);
  // Called for the refusal it records; the answer is not needed, and the cap keeps the cast within
  // int.
  if (taken < count) checkSize(static_cast<int>(std::min<size_t>(first + count, INT32_MAX)));
  // The room must be made before strings is computed, since growth moves the block.
  if (taken == 0 || !reserveSpace(first + static_cast<int>(taken))) return;
  // Each string is made in place from its text: the block is written once.
  auto* const strings = reinterpret_cast<VbString*>(elementAt(first));
  auto const* const bytes = reinterpret_cast<unsigned char const*>(packed.data());
  size_t at = 0;
  size_t made = 0;
  for (; made < taken && at < packed.size(); ++made) {
    size_t length = 0;
    for (int shift = 0; at < packed.size(); shift += 7) {
      unsigned char const byte = bytes[at++];
      // Seven bits a byte, lowest first: the bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
      length |= static_cast<size_t>(byte & 0x7f) << shift;
      if (byte < 0x80) break;
    }
    // A length that runs past the end of packed is cut to the bytes that remain.
    length = std::min(length, packed.size() - at);
    ::new (&strings[made]) VbString(packed.substr(at, length));
    at += length;
  }
  // The count rises by what was really made, which is less than taken when packed ends early.
  buffer_->count = first + static_cast<int>(made);
}

void MFString::genericCopyValue(ZpField const* source) {
  if (!checkSource(source) || source == this) return;
  auto const* list = static_cast<MFString const*>(source);
  int const n = list->getNum();
  setLocalNum(n, nullptr);
  // When growth is refused the old strings stay as they were.
  if (getNum() != n) return;
  for (int i = 0; i < n; ++i) data()[i] = list->data()[i];
}

void MFString::copyValue(ZpField const* source, ZpNodeAuditor*) { genericCopyValue(source); }

int MFString::write1Value(FILE* file, int i, int, int) const {
  if (i < 0 || i >= getNum()) return 0;
  VbString const& text = data()[i];
  ZpFieldText::writeQuoted(file, text.getString(), static_cast<size_t>(text.getLength()));
  // Strings do not count towards the line width.
  return 0;
}

bool MFString::isEqual(ZpField const* other) const {
  if (other == nullptr || other->getType() != getType()) return false;
  auto const* list = static_cast<MFString const*>(other);
  if (list->getNum() != getNum()) return false;
  for (int i = 0; i < getNum(); ++i)
    if (!(data()[i] == list->data()[i])) return false;
  return true;
}
