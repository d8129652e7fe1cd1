/*
 * Evaluates a tree of tests over the first bytes of a file. The factories work out needed_ from
 * the leaves up, so the root already knows how many header bytes the whole tree can touch.
 * evaluate compares that count with the available bytes once, and evaluateChecked then recurses
 * without further bounds checks. String leaves give their text through stringValue, which the
 * kStringEqual case calls. Each node owns its operands, so deleting the root frees the tree.
 */
#include "pxlMatchNode.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int widthOf(pxlMatchNode::Kind kind) {
  switch (kind) {
    case pxlMatchNode::kUChar:
    case pxlMatchNode::kChar: return 1;
    case pxlMatchNode::kUShort:
    case pxlMatchNode::kShort: return 2;
    case pxlMatchNode::kUInt:
    case pxlMatchNode::kInt: return 4;
    default: return 0;
  }
}

// offset + width, or INT_MAX when the read could never lie inside a header.
int neededFor(int offset, int width) {
  if (offset < 0 || width < 0) return INT_MAX;
  // The sum is made in 64 bits because a large offset plus the width could overflow an int. Offset
  // 4 with width 2 gives 6.
  return int(std::min<int64_t>(int64_t(offset) + width, INT_MAX));
}

}  // namespace

pxlMatchNode::pxlMatchNode(int kind, int value, int length, char* text, int needed, pxlMatchNode* left,
                           pxlMatchNode* right)
    : kind_(kind), value_(value), length_(length), text_(text), needed_(needed), left_(left), right_(right) {}

pxlMatchNode::~pxlMatchNode() {
  delete left_;
  delete right_;
  std::free(text_);
}

pxlMatchNode* pxlMatchNode::number(int value) { return new pxlMatchNode(kNumber, value, 0, nullptr, 0, nullptr, nullptr); }

pxlMatchNode* pxlMatchNode::string(const char* text) {
  char* copy = strdup(text ? text : "");
  const size_t n = std::strlen(copy);
  return new pxlMatchNode(kString, 0, int(std::min<size_t>(n, INT_MAX)), copy, 0, nullptr, nullptr);
}

pxlMatchNode* pxlMatchNode::header(Kind kind, int offset, int length) {
  // A header string has no fixed width, so its own length counts: 4 bytes at offset 8 need 12.
  const int width = kind == kHeaderString ? length : widthOf(kind);
  return new pxlMatchNode(kind, offset, kind == kHeaderString ? length : 0, nullptr, neededFor(offset, width),
                          nullptr, nullptr);
}

pxlMatchNode* pxlMatchNode::binary(Kind kind, pxlMatchNode* left, pxlMatchNode* right) {
  // Both operands read from the same header start, so the larger need covers both: needs of 1 and
  // 8 give 8, not 9.
  const int needed = std::max(left ? left->needed_ : 0, right ? right->needed_ : 0);
  return new pxlMatchNode(kind, 0, 0, nullptr, needed, left, right);
}

int pxlMatchNode::evaluate(const unsigned char* header, long available) const {
  // A short header makes the whole expression 0, even a kOr with one side that would fit. A tree
  // of constants needs 0 bytes and is evaluated even with a null header.
  if (needed_ > available || (needed_ > 0 && !header)) return 0;
  return evaluateChecked(header);
}

void pxlMatchNode::stringValue(const unsigned char* header, const char*& text, int& length) const {
  if (kind_ == kHeaderString) {
    // A zero-length read at offset 0 passes the check in evaluate with a null header, so the
    // pointer is formed only for a positive length.
    text = length_ > 0 ? reinterpret_cast<const char*>(header + value_) : "";
    length = length_;
  } else {
    text = text_ ? text_ : "";
    length = length_;
  }
}

// Callers have checked that the header holds needed_ bytes, which covers every
// read of every node below this one.
int pxlMatchNode::evaluateChecked(const unsigned char* h) const {
  switch (kind_) {
    case kNumber: return value_;
    case kUChar: return h[value_];
    case kChar: return static_cast<signed char>(h[value_]);
    // Multi-byte reads take the high byte first whatever the host order: bytes 1 and 2 give 258.
    case kUShort: return h[value_] * 256 + h[value_ + 1];
    // Narrowing to 16 bits brings in the sign: bytes FF FE give 65534 as kUShort but -2 here.
    case kShort: return int16_t(uint16_t(h[value_] * 256 + h[value_ + 1]));
    case kUInt:
    case kInt:
      return int32_t(uint32_t(h[value_]) << 24 | uint32_t(h[value_ + 1]) << 16 | uint32_t(h[value_ + 2]) << 8 |
                     uint32_t(h[value_ + 3]));
    case kAnd: return left_->evaluateChecked(h) && right_->evaluateChecked(h) ? 1 : 0;
    case kOr: return left_->evaluateChecked(h) || right_->evaluateChecked(h) ? 1 : 0;
    case kStringEqual: {
      const char *a, *b;
      int na, nb;
      left_->stringValue(h, a, na);
      right_->stringValue(h, b, nb);
      // Header bytes have no terminating zero, so the lengths must match first and then bound the
      // comparison.
      return na == nb && std::strncmp(a, b, size_t(na)) == 0 ? 1 : 0;
    }
    default: break;
  }
  // Relies on the six comparison kinds being contiguous in the enum, from kEqual to kGreater.
  if (kind_ >= kEqual && kind_ <= kGreater) {
    const int l = left_->evaluateChecked(h);
    const int r = right_->evaluateChecked(h);
    switch (kind_) {
      case kEqual: return l == r;
      case kNotEqual: return l != r;
      case kLessEqual: return l <= r;
      case kGreaterEqual: return l >= r;
      case kLess: return l < r;
      case kGreater: return l > r;
      default: break;
    }
  }
  return 0;  // a string node has no number value
}
