#include "ZpNumberRun.h"

#include "MFColor.h"
#include "MField.h"
#include "MFFloat.h"
#include "MFInt32.h"
#include "MFRotation.h"
#include "MFTime.h"
#include "MFVec2f.h"
#include "MFVec3f.h"
#include "ZpDecimal.h"
#include "ZpFieldText.h"
#include "ZpParserNodeEntry.h"
#include "ZpVrmlLexer.h"

namespace {

using Text = unsigned char const*;

char const* chars(Text p) { return reinterpret_cast<char const*>(p); }

// A plain decimal number at p, cut where the token machine cuts a number token; null
// for one that may go on in the next chunk, for hexadecimal (a number followed by x),
// and for anything else.
[[gnu::always_inline]] inline Text readNumber(Text p, Text end, ZpDecimal& decimal) {
  auto const* const stop = reinterpret_cast<Text>(ZpDecimal::read(chars(p), chars(end), decimal));
  if (stop == nullptr || stop == end || *stop == 'x' || *stop == 'X') return nullptr;
  return stop;
}

// What one number gives an element, as its token's text would.
struct AsFloat {
  float operator()(ZpDecimal const& decimal, Text begin, Text end) const {
    return decimal.toFloat(chars(begin), chars(end));
  }
};
struct AsDouble {
  double operator()(ZpDecimal const& decimal, Text begin, Text end) const {
    return decimal.toDouble(chars(begin), chars(end));
  }
};
// Its sign and whole digits.
struct AsInt32 {
  int32_t operator()(ZpDecimal const&, Text begin, Text) const { return parseInt32(chars(begin)); }
};

template <typename T, typename Value>
void store(T& element, Value const* values) {
  if constexpr (std::is_same_v<T, VbTime>) element.setValue(values[0]);
  else if constexpr (std::is_arithmetic_v<T>) element = values[0];
  else
    for (int i = 0; i < ZpValueTraits<T>::components; ++i) element[i] = values[i];
}

template <typename T, typename Convert>
Text readElements(ZpParserNodeEntry& entry, Text p, Text const end, int32_t& line, unsigned char& previous) {
  constexpr int count = ZpValueTraits<T>::components;
  using Value = decltype(Convert{}(ZpDecimal{}, nullptr, nullptr));
  auto& list = *static_cast<MFieldOf<T>*>(entry.field);
  for (;;) {
    // An element is taken whole or not at all, so that the grammar stays between
    // elements; the lines it crosses count once it is taken.
    Value values[count];
    Text at = p;
    int32_t elementLine = line;
    unsigned char last = previous;
    for (int i = 0; i < count; ++i) {
      if (i > 0) at = ZpValueRun::skipSeparators(at, end, elementLine, last);
      ZpDecimal decimal;
      Text const stop = readNumber(at, end, decimal);
      if (stop == nullptr) return p;
      values[i] = Convert{}(decimal, at, stop);
      last = stop[-1];
      at = stop;
    }
    // Past what the list can hold, values are counted, not stored.
    if (entry.valuesLeftOut > 0) entry.valuesLeftOut += count;
    else if (T* const element = list.elementToFill(entry.valueCount / count)) store(*element, values);
    else entry.valuesLeftOut = count;
    entry.valueCount += count;
    line = elementLine;
    previous = last;
    p = ZpValueRun::skipSeparators(at, end, line, previous);
  }
}

}  // namespace

bool ZpNumberRun::aim(ZpParserNodeEntry* entry) {
  entry_ = nullptr;
  if (entry == nullptr || entry->field == nullptr) return false;
  type_ = entry->field->getType();
  switch (type_) {
    case ZpField::MFColor:
    case ZpField::MFFloat:
    case ZpField::MFInt32:
    case ZpField::MFRotation:
    case ZpField::MFTime:
    case ZpField::MFVec2f:
    case ZpField::MFVec3f: entry_ = entry; return true;
    default: return false;
  }
}

unsigned char const* ZpNumberRun::read(unsigned char const* p, unsigned char const* end, int32_t& line,
                                       unsigned char& previous) {
  if (entry_ == nullptr) return p;
  ZpParserNodeEntry& entry = *entry_;
  bool const first = entry.valueCount == 0;
  // Its reader tells of a list refused for its size, once.
  MField::QuietRefusals const quiet;
  Text stop = p;
  switch (type_) {
    case ZpField::MFColor: stop = readElements<VbColor, AsFloat>(entry, p, end, line, previous); break;
    case ZpField::MFFloat: stop = readElements<float, AsFloat>(entry, p, end, line, previous); break;
    case ZpField::MFInt32: stop = readElements<int32_t, AsInt32>(entry, p, end, line, previous); break;
    case ZpField::MFRotation: stop = readElements<ZptRotation, AsFloat>(entry, p, end, line, previous); break;
    case ZpField::MFTime: stop = readElements<VbTime, AsDouble>(entry, p, end, line, previous); break;
    case ZpField::MFVec2f: stop = readElements<ZptVec2f, AsFloat>(entry, p, end, line, previous); break;
    case ZpField::MFVec3f: stop = readElements<ZptVec3f, AsFloat>(entry, p, end, line, previous); break;
    default: break;
  }
  if (first && entry.valueCount > 0) entry.markSpecified();
  return stop;
}
