/*
 * Turns enumeration values into constant text in two ways. Data types and orders go through a
 * switch on the enumerators, while orientations, color models and compressions index a table
 * through pick. Both ways fall back to kUnknown, so a caller gets a printable string even for a
 * value cast from an arbitrary integer.
 */
#include "pxlNames.h"

namespace {

constexpr const char* kUnknown = "unknown";

// N is deduced from the array, so the bound follows the table's length. Values start at 1: with 8
// names, 1 gives names[0], 8 gives names[7], and 0 or 9 gives kUnknown.
template <int N>
const char* pick(const char* const (&names)[N], int index) {
  return index >= 1 && index <= N ? names[index - 1] : kUnknown;
}

}  // namespace

const char* pxlDataTypeName(pxlDataType type) {
  switch (type) {
    case pxlDataBit: return "bit";
    case pxlDataUChar: return "unsigned char";
    case pxlDataChar: return "char";
    case pxlDataUShort: return "unsigned short";
    case pxlDataShort: return "short";
    case pxlDataUInt: return "unsigned integer";
    case pxlDataInt: return "integer";
    case pxlDataFloat: return "float";
    case pxlDataDouble: return "double";
  }
  // Reached by values that match no case.
  return kUnknown;
}

const char* pxlOrientationName(pxlOrientation orientation) {
  static const char* const names[] = {"upper-left", "upper-right", "lower-right", "lower-left",
                                      "left-upper", "right-upper", "right-lower", "left-lower"};
  return pick(names, orientation);
}

const char* pxlOrderName(pxlOrder order) {
  switch (order) {
    case pxlOrderInterleaved: return "interleaved";
    case pxlOrderSequential: return "sequential";
    case pxlOrderSeparate: return "separate";
  }
  return kUnknown;
}

const char* pxlColorModelName(pxlColorModel model) {
  // Position decides the meaning: "RGB" is third and so answers value 3. An entry inserted in the
  // middle would shift every name after it.
  static const char* const names[] = {"negative", "luminance",      "RGB",  "color index",
                                      "RGBA",     "HSV",            "CMY",  "CMYK",
                                      "BGR",      "ABGR",           "multi-spectral",
                                      "YCC",      "luminance-alpha"};
  return pick(names, model);
}

const char* pxlCompressionName(pxlCompression compression) {
  static const char* const names[] = {"none", "KVR-RLE", "CCITT Group 3", "CCITT Group 4",
                                      "Lempel-Ziv & Welch", "JPEG", "Mac-RLE", "ZIP deflate/inflate"};
  return pick(names, compression);
}
