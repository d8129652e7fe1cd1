#include "ZpTextLayout.h"

#include <cmath>
#include <cstring>

int ZpTextSettings::justifyCode(const char* text) {
  if (text == nullptr) return -1;
  if (std::strcmp(text, "FIRST") == 0) return kFirst;
  if (std::strcmp(text, "BEGIN") == 0) return kBegin;
  if (std::strcmp(text, "MIDDLE") == 0) return kMiddle;
  if (std::strcmp(text, "END") == 0) return kEnd;
  return -1;
}

std::vector<float> ZpTextLayout::computeSpacing(ZpTextMetrics& metrics, const ZpTextSettings& settings,
                                                const std::vector<ZpTextLine>& lines,
                                                const std::vector<float>& lengths, float maxExtent) {
  size_t const n = lines.size();
  std::vector<float> extra(n, 0.0f);
  std::vector<float> width(n, 0.0f);
  float const height = metrics.ascent() + metrics.descent();
  float widest = 0;
  int widestCount = 0;
  bool anyLine = false;
  for (size_t i = 0; i < n; ++i) {
    int const count = lines[i].count;
    float natural = 0;
    if (settings.horizontal) {
      for (int c = 0; c < count; ++c) natural += metrics.advance(codeAt(lines[i], c))[0];
      natural = std::fabs(natural);
    } else {
      natural = height * static_cast<float>(count);
    }
    width[i] = natural;
    if (i < lengths.size() && lengths[i] > 0) {
      width[i] = lengths[i];
      if (count > 1) extra[i] = (lengths[i] - natural) / static_cast<float>(count - 1);
    }
    if (!anyLine || width[i] > widest) {
      widest = width[i];
      widestCount = count;
      anyLine = true;
    }
  }
  if (maxExtent > 0 && widest > maxExtent && widestCount > 1) {
    float const factor = maxExtent / widest - 1.0f;
    for (size_t i = 0; i < n; ++i) {
      int const count = lines[i].count;
      if (count > 1)
        extra[i] += factor * width[i] / static_cast<float>(count - 1);
      else
        extra[i] = 0;
    }
  }
  return extra;
}

ZptVec2f ZpTextLayout::lineOrigin(ZpTextMetrics& metrics, const ZpTextSettings& settings,
                                  const std::vector<ZpTextLine>& lines, const std::vector<float>& extra, int i) {
  float const a = metrics.ascent();
  float const d = metrics.descent();
  float const s = settings.spacing;
  float const lineCount = static_cast<float>(lines.size());
  float const index = static_cast<float>(i);
  int const count = lines[static_cast<size_t>(i)].count;
  float const gap = static_cast<size_t>(i) < extra.size() ? extra[static_cast<size_t>(i)] : 0.0f;
  float x = 0;
  float y = 0;
  if (settings.horizontal) {
    float w = 0;
    for (int c = 0; c < count; ++c) w += metrics.advance(codeAt(lines[static_cast<size_t>(i)], c))[0];
    if (count > 0) w += static_cast<float>(count - 1) * gap;
    int const major = settings.major;
    if (settings.leftToRight)
      x = major == ZpTextSettings::kEnd ? -w : major == ZpTextSettings::kMiddle ? -w / 2 : 0;
    else
      x = major == ZpTextSettings::kEnd ? w : major == ZpTextSettings::kMiddle ? w / 2 : 0;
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
    if (settings.topToBottom)
      y = start ? -a : minor == ZpTextSettings::kMiddle ? column / 2 - a : column - a;
    else
      y = start ? d : minor == ZpTextSettings::kMiddle ? d - column / 2 : d - column;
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

ZpBox2f ZpTextLayout::lineBox(ZpTextMetrics& metrics, const ZpTextSettings& settings,
                              const std::vector<ZpTextLine>& lines, const std::vector<float>& extra, int i) {
  ZpBox2f box;
  box.makeEmpty();
  const ZpTextLine& line = lines[static_cast<size_t>(i)];
  float const gap = static_cast<size_t>(i) < extra.size() ? extra[static_cast<size_t>(i)] : 0.0f;
  float const height = metrics.ascent() + metrics.descent();
  ZptVec2f pen = lineOrigin(metrics, settings, lines, extra, i);
  auto extendBy = [&](unsigned short code) {
    ZpBox2f glyph;
    metrics.glyphBox(code, glyph);
    if (glyph.isEmpty()) return;
    box.extend(ZptVec2f(glyph.getMin()[0] + pen[0], glyph.getMin()[1] + pen[1]));
    box.extend(ZptVec2f(glyph.getMax()[0] + pen[0], glyph.getMax()[1] + pen[1]));
  };
  for (int c = 0; c < line.count; ++c) {
    unsigned short const code = codeAt(line, c);
    if (settings.horizontal) {
      float const advance = metrics.advance(code)[0];
      if (settings.leftToRight) {
        extendBy(code);
        pen[0] += gap + advance;
      } else {
        pen[0] -= advance;
        extendBy(code);
        pen[0] -= gap;
      }
    } else if (settings.topToBottom) {
      if (c > 0) pen[1] -= gap + height;
      extendBy(code);
    } else {
      extendBy(code);
      pen[1] += gap + height;
    }
  }
  return box;
}
