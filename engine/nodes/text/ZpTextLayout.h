#pragma once

#include <span>
#include <vector>

#include "OutlineFontCache.h"
#include "ZpBox2f.h"
#include "ZpLargeBlockAllocator.h"
#include "ZptVec2f.h"

// A Text's lines and their boxes, one of each per string: a world may give millions.
using ZpTextLines = std::vector<ZpTextLine, ZpLargeBlockAllocator<ZpTextLine>>;
using ZpLineBoxes = std::vector<ZpBox2f, ZpLargeBlockAllocator<ZpBox2f>>;

// What text layout reads of a font: the advance and contour box of each character, the
// ascent and descent, and the widest advance over a text's characters.
class ZpTextMetrics {
public:
  virtual ~ZpTextMetrics() = default;
  virtual float ascent() = 0;
  virtual float descent() = 0;
  virtual ZptVec2f advance(unsigned short code) = 0;
  // box made empty, then extended by the glyph's contour points.
  virtual void glyphBox(unsigned short code, ZpBox2f& box) = 0;
  // Both of one character at once.
  virtual void glyph(unsigned short code, ZptVec2f& advanceOut, ZpBox2f& box) {
    advanceOut = advance(code);
    glyphBox(code, box);
  }
  virtual float maxAdvance(std::span<const ZpTextLine> lines) = 0;
};

// The FontStyle values a layout follows; justification codes 0 FIRST, 1 BEGIN, 2 MIDDLE,
// 3 END.
struct ZpTextSettings {
  static constexpr int kFirst = 0;
  static constexpr int kBegin = 1;
  static constexpr int kMiddle = 2;
  static constexpr int kEnd = 3;

  bool horizontal = true;
  bool leftToRight = true;
  bool topToBottom = true;
  int major = kBegin;
  int minor = kFirst;
  float spacing = 1.0f;

  // The code of a justify string, compared exactly; -1 for any other.
  static int justifyCode(const char* text);
};

// Places the lines of a Text: the extra gap between the characters of each line (from
// `length` and `maxExtent`), each line's origin and its box. Glyphs keep their size.
class ZpTextLayout {
public:
  static unsigned short codeAt(const ZpTextLine& line, int i) {
    return static_cast<unsigned short>(line.codes[2 * i] << 8 | line.codes[2 * i + 1]);
  }

  // The extra gap of each line. A length above 0 stretches or squeezes its line to it;
  // a maxExtent above 0 squeezes every line by the factor that fits the widest one,
  // unless that one has a single character.
  static std::vector<float> computeSpacing(ZpTextMetrics& metrics, const ZpTextSettings& settings,
                                           std::span<const ZpTextLine> lines, const std::vector<float>& lengths,
                                           float maxExtent);
  static ZptVec2f lineOrigin(ZpTextMetrics& metrics, const ZpTextSettings& settings,
                             std::span<const ZpTextLine> lines, const std::vector<float>& extra, int i);
  // The union of the line's glyph boxes laid out from its origin; empty without contours.
  static ZpBox2f lineBox(ZpTextMetrics& metrics, const ZpTextSettings& settings, std::span<const ZpTextLine> lines,
                         const std::vector<float>& extra, int i);
  // Every line's box, empty for a line without characters.
  static void lineBoxes(ZpTextMetrics& metrics, const ZpTextSettings& settings, std::span<const ZpTextLine> lines,
                        const std::vector<float>& extra, ZpLineBoxes& boxes);
};
