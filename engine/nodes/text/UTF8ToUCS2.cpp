/*
 * Converts UTF-8 to codes of a fixed byte width, one sequence at a time. The lead byte gives the
 * sequence length, the decoder checks and assembles the bits, and the conversion loop substitutes
 * what is malformed or too wide before writing. Malformed input never stops the loop, as each
 * round consumes at least one byte.
 */
#include "UTF8ToUCS2.h"

#include "ZpLog.h"

namespace {

constexpr uint32_t kInvalidCode = 0x20;
constexpr uint32_t kReplacementCode = 0xFFFD;
constexpr uint32_t kNarrowReplacementCode = '?';

int sizeClass(uint32_t code)
{
  if (code < 0x100) return 1;
  if (code < 0x10000) return 2;
  return 4;
}

void writeCode(unsigned char* dst, uint32_t code, int width)
{
  for (int i = width - 1; i >= 0; --i) {
    dst[i] = static_cast<unsigned char>(code & 0xFF);
    code >>= 8;
  }
}

}  // namespace

int utf8SequenceLength(unsigned char lead)
{
  if (lead < 0x80) return 1;
  if ((lead & 0xC0) == 0x80 || lead >= 0xFE) return 0;
  int length = 0;
  // Counts the leading one bits: 0xE2 is 11100010, so the length is 3.
  for (unsigned char bit = 0x80; lead & bit; bit >>= 1) ++length;
  return length;
}

int decodeUTF8Char(const char* p, size_t available, uint32_t* code)
{
  *code = 0;
  if (!p || available == 0) return 0;
  auto const* bytes = reinterpret_cast<const unsigned char*>(p);
  int length = utf8SequenceLength(bytes[0]);
  if (length == 0 || static_cast<size_t>(length) > available) return 0;
  // The lead keeps the bits below its length marker: 7 for a single byte, 7 - n for n bytes.
  uint32_t value = length == 1 ? bytes[0] : bytes[0] & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (bytes[i] & 0x3Fu);
  }
  *code = value;
  return sizeClass(value);
}

int UTF8ToUCS2(const char* src, size_t srcLength, unsigned char* dst, size_t* outBytes, int width)
{
  if (width < 1) width = 1;
  if (width > 4) width = 4;
  size_t written = 0;
  size_t invalid = 0;
  int tooWide = 0;
  if (src) {
    size_t at = 0;
    while (at < srcLength) {
      uint32_t code = 0;
      int size = decodeUTF8Char(src + at, srcLength - at, &code);
      if (size == 0) {
        code = kInvalidCode;
        ++invalid;
        // Stepping a single byte lets decoding resume at the next valid lead; a text cut off after
        // E2 82 yields two spaces.
        ++at;
      } else {
        // The decoder answers a size class, not a length, so the length is taken from the lead
        // again.
        at += static_cast<size_t>(utf8SequenceLength(static_cast<unsigned char>(src[at])));
        if (size > width) {
          code = width == 1 ? kNarrowReplacementCode : kReplacementCode;
          tooWide = 1;
        }
      }
      // Without dst the loop still counts, so *outBytes tells the size needed.
      if (dst) writeCode(dst + written, code, width);
      written += static_cast<size_t>(width);
    }
  }
  if (dst) dst[written] = 0;
  if (outBytes) *outBytes = written;
  if (invalid > 0)
    ZpLog::postWarn(0x800003f4u, invalid == 1 ? "Text holds %zu byte that is not UTF-8; it is shown as a space"
                                              : "Text holds %zu bytes that are not UTF-8; each is shown as a space",
                    invalid);
  return tooWide;
}
