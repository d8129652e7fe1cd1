/*
 * Computes where text goes without drawing it: the extra gap within each line, each line's
 * starting pen position and each line's box. A caller first gets the gaps from computeSpacing,
 * then passes the same settings, lines and gaps to the origin and box functions, which hold no
 * state of their own. Boxes are built by starting at the line's origin and walking the pen over
 * its glyphs. Font measurements come through the metrics interface, so the arithmetic here does
 * not depend on a particular font source.
 */
#include "ZpTextLayout.h"

#include <cmath>
#include <cstring>

int ZpTextSettings::justifyCode(const char* text) {
  // strcmp needs a real string, so null is answered first, with the same -1 as an unknown word.
  if (text == nullptr) return -1;
  if (std::strcmp(text, "FIRST") == 0) return kFirst;
  if (std::strcmp(text, "BEGIN") == 0) return kBegin;
  if (std::strcmp(text, "MIDDLE") == 0) return kMiddle;
  if (std::strcmp(text, "END") == 0) return kEnd;
  return -1;
}

std::vector<float> ZpTextLayout::computeSpacing(ZpTextMetrics& metrics, const ZpTextSettings& settings,
                                                std::span<const ZpTextLine> lines,
                                                const std::vector<float>& lengths, float maxExtent) {
  size_t const n = lines.size();
  std::vector<float> extra(n, 0.0f);
  float const height = metrics.ascent() + metrics.descent();
  auto natural = [&](const ZpTextLine& line) {
    // In vertical text each character takes one full ascent plus descent, whatever its own
    // advance.
    if (!settings.horizontal) return height * static_cast<float>(line.count);
    float sum = 0;
    for (int c = 0; c < line.count; ++c) sum += metrics.advance(codeAt(line, c))[0];
    return std::fabs(sum);
  };
  auto stretched = [&](size_t i) { return i < lengths.size() && lengths[i] > 0; };
  float widest = 0;
  int widestCount = 0;
  bool anyLine = false;
  for (size_t i = 0; i < n; ++i) {
    int const count = lines[i].count;
    float width = natural(lines[i]);
    if (stretched(i)) {
      // The difference is shared among the gaps between characters, one fewer than the characters.
      // Four characters 6 wide with length 9 get (9 - 6) / 3 = 1 each. A single character has no
      // gap, so its length cannot change how it looks.
      if (count > 1) extra[i] = (lengths[i] - width) / static_cast<float>(count - 1);
      width = lengths[i];
    }
    // On a tie the earlier line stays the widest, and its character count decides whether
    // squeezing happens at all.
    if (!anyLine || width > widest) {
      widest = width;
      widestCount = count;
      anyLine = true;
    }
  }
  // Passing this test also means widest is above 0, so the division below is defined.
  if (maxExtent > 0 && widest > maxExtent && widestCount > 1) {
    // The widths are measured again rather than kept: squeezing is rare, the lines many.
    float const factor = maxExtent / widest - 1.0f;
    // Each line shrinks in proportion to its own width. Continuing the example, a maxExtent of 4.5
    // against 9 gives a factor of -0.5; the gap becomes 1 - 0.5 * 9 / 3 = -0.5, and the line
    // measures 6 - 3 * 0.5 = 4.5.
    for (size_t i = 0; i < n; ++i) {
      int const count = lines[i].count;
      if (count > 1)
        extra[i] += factor * (stretched(i) ? lengths[i] : natural(lines[i])) / static_cast<float>(count - 1);
      else
        extra[i] = 0;
    }
  }
  return extra;
}

namespace {

// The ascent and descent, asked once for all the lines of a layout.
struct Heights {
  float a;
  float d;
};

ZptVec2f originOf(ZpTextMetrics& metrics, Heights heights, const ZpTextSettings& settings,
                  std::span<const ZpTextLine> lines, const std::vector<float>& extra, int i) {
  float const a = heights.a;
  float const d = heights.d;
  float const s = settings.spacing;
  float const lineCount = static_cast<float>(lines.size());
  float const index = static_cast<float>(i);
  int const count = lines[static_cast<size_t>(i)].count;
  float const gap = static_cast<size_t>(i) < extra.size() ? extra[static_cast<size_t>(i)] : 0.0f;
  float x = 0;
  float y = 0;
  if (settings.horizontal) {
    int const major = settings.major;
    // Only END and MIDDLE place the line by its width.
    float w = 0;
    if (major == ZpTextSettings::kEnd || major == ZpTextSettings::kMiddle) {
      for (int c = 0; c < count; ++c) w += metrics.advance(ZpTextLayout::codeAt(lines[static_cast<size_t>(i)], c))[0];
      // Guarded because an empty line would otherwise count minus one gap.
      if (count > 0) w += static_cast<float>(count - 1) * gap;
    }
    if (settings.leftToRight)
      x = major == ZpTextSettings::kEnd ? -w : major == ZpTextSettings::kMiddle ? -w / 2 : 0;
    else
      x = major == ZpTextSettings::kEnd ? w : major == ZpTextSettings::kMiddle ? w / 2 : 0;
    // The distance from the first baseline to the last. With a = 0.8, d = 0.2, s = 1 and three
    // lines it is 2. Top to bottom, END then puts the first baseline at 2.2 and the last at 0.2,
    // so the last descent rests on 0; BEGIN starts at -0.8, so the first ascent touches 0.
    float const block = (a + d) * (lineCount - 1) * s;
    switch (settings.minor) {
      case ZpTextSettings::kFirst: y = 0; break;
      case ZpTextSettings::kBegin: y = settings.topToBottom ? -a : d; break;
      case ZpTextSettings::kMiddle: y = settings.topToBottom ? (block + (d - a)) / 2 : -(block + (a - d)) / 2; break;
      default: y = settings.topToBottom ? block + d : (a + d) * (1 - lineCount) * s - a; break;
    }
    y += (settings.topToBottom ? -1.0f : 1.0f) * (a + d) * s * index;
  } else {
    float column = (a + d) * static_cast<float>(count);
    if (count > 0) column += static_cast<float>(count - 1) * gap;
    float const g = metrics.maxAdvance(lines);
    int const minor = settings.minor;
    bool const start = minor == ZpTextSettings::kFirst || minor == ZpTextSettings::kBegin;
    // These are baselines, so the ascent or descent is taken off to bring the column's edge, not
    // its baseline, to the origin. For END the last glyph's edge lands on 0.
    if (settings.topToBottom)
      y = start ? -a : minor == ZpTextSettings::kMiddle ? column / 2 - a : column - a;
    else
      y = start ? d : minor == ZpTextSettings::kMiddle ? d - column / 2 : d - column;
    // Columns stand s * g apart. Left to right with three columns and s * g = 1, FIRST and BEGIN
    // give 0, 1, 2 and END gives -3, -2, -1.
    int const major = settings.major;
    bool const first = major == ZpTextSettings::kFirst || major == ZpTextSettings::kBegin;
    if (settings.leftToRight)
      x = first ? index * s * g
                : major == ZpTextSettings::kMiddle ? -lineCount * s * g / 2 + index * s * g
                                                   : -lineCount * s * g + index * s * g;
    else
      x = first ? -g * s - index * s * g
                : major == ZpTextSettings::kMiddle ? -index * s * g : (lineCount - 1) * s * g - index * s * g;
  }
  return ZptVec2f(x, y);
}

ZpBox2f boxOf(ZpTextMetrics& metrics, Heights heights, const ZpTextSettings& settings,
             std::span<const ZpTextLine> lines, const std::vector<float>& extra, int i) {
  ZpBox2f box;
  box.makeEmpty();
  const ZpTextLine& line = lines[static_cast<size_t>(i)];
  float const gap = static_cast<size_t>(i) < extra.size() ? extra[static_cast<size_t>(i)] : 0.0f;
  float const height = heights.a + heights.d;
  ZptVec2f pen = originOf(metrics, heights, settings, lines, extra, i);
  ZptVec2f advance;
  ZpBox2f glyph;
  auto extendBy = [&] {
    // A glyph without contours adds nothing to the box, but the pen still moves past it below.
    if (glyph.isEmpty()) return;
    box.extend(ZptVec2f(glyph.getMin()[0] + pen[0], glyph.getMin()[1] + pen[1]));
    box.extend(ZptVec2f(glyph.getMax()[0] + pen[0], glyph.getMax()[1] + pen[1]));
  };
  for (int c = 0; c < line.count; ++c) {
    metrics.glyph(ZpTextLayout::codeAt(line, c), advance, glyph);
    if (settings.horizontal) {
      if (settings.leftToRight) {
        extendBy();
        pen[0] += gap + advance[0];
      } else {
        // Right to left, the pen stands at the glyph's right edge, so it steps back by the advance
        // before the glyph is placed.
        pen[0] -= advance[0];
        extendBy();
        pen[0] -= gap;
      }
    } else if (settings.topToBottom) {
      // The step comes before each glyph except the first, which sits at the origin itself.
      if (c > 0) pen[1] -= gap + height;
      extendBy();
    } else {
      extendBy();
      pen[1] += gap + height;
    }
  }
  return box;
}

}  // namespace

ZptVec2f ZpTextLayout::lineOrigin(ZpTextMetrics& metrics, const ZpTextSettings& settings,
                                  std::span<const ZpTextLine> lines, const std::vector<float>& extra, int i) {
  return originOf(metrics, Heights{metrics.ascent(), metrics.descent()}, settings, lines, extra, i);
}

ZpBox2f ZpTextLayout::lineBox(ZpTextMetrics& metrics, const ZpTextSettings& settings,
                              std::span<const ZpTextLine> lines, const std::vector<float>& extra, int i) {
  return boxOf(metrics, Heights{metrics.ascent(), metrics.descent()}, settings, lines, extra, i);
}

void ZpTextLayout::lineBoxes(ZpTextMetrics& metrics, const ZpTextSettings& settings,
                             std::span<const ZpTextLine> lines, const std::vector<float>& extra,
                             ZpLineBoxes& boxes) {
  Heights const heights{metrics.ascent(), metrics.descent()};
  ZpBox2f const empty;
  boxes.clear();
  boxes.reserve(lines.size());
  // Pushes one box per line, empty ones included, so a box has the same index as its line.
  for (size_t i = 0; i < lines.size(); ++i)
    boxes.push_back(lines[i].count > 0 ? boxOf(metrics, heights, settings, lines, extra, static_cast<int>(i)) : empty);
}
