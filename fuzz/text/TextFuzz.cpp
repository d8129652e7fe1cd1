// The text layer as a Text node drives it, from bytes: FontStyle values (face list,
// language, size, spacing, direction, justification), lengths and maxExtent, and strings
// of any bytes. The strings go through both UTF-8 decoders at every width; the lines are
// looked up in the font cache of the style (outlines, advances, boxes) and laid out.
// Values reach the layer only as the nodes pass them on: a size that is not a positive
// number is 1, a spacing that is not a number is 1, a bad length is -1 and a bad
// maxExtent is 0.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "OutlineFontCache.h"
#include "UTF8ToString.h"
#include "UTF8ToUCS2.h"
#include "VbString.h"
#include "ZpBox2f.h"
#include "ZpTextLayout.h"

namespace {

// A Text node lays out few characters compared with what it may hold; a bound keeps a run short.
constexpr size_t kMostCharacters = 512;

float anyFloat(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return -std::numeric_limits<float>::infinity();
    case 3: return FLT_MAX;
    case 4: return -FLT_MAX;
    case 5: return FLT_MIN / 4;
    case 6: return 0.0f;
    case 7: return -1.0f;
    case 8: return in.ConsumeFloatingPoint<float>();
    default: return static_cast<float>(in.ConsumeIntegralInRange<int>(-40, 40)) * 0.25f;
  }
}

class CacheMetrics : public ZpTextMetrics {
public:
  explicit CacheMetrics(OutlineFontCache* cache) : cache_(cache) {}
  float ascent() override { return cache_->getAscent(); }
  float descent() override { return cache_->getDescent(); }
  ZptVec2f advance(unsigned short code) override { return cache_->getAdvance(code); }
  void glyphBox(unsigned short code, ZpBox2f& box) override { cache_->extendGlyphBox(code, box); }
  float maxAdvance(std::span<const ZpTextLine> lines) override {
    return cache_->getMaxAdvance(lines.data(), static_cast<int>(lines.size()));
  }

private:
  OutlineFontCache* cache_;
};

// Both decoders over one string, as the Text, PopupText and screen-text nodes use them.
void decodeEveryWay(std::string const& text) {
  for (int width = 0; width <= 5; ++width) {
    std::vector<unsigned char> out(static_cast<size_t>(std::max(width, 1)) * text.size() + 1);
    size_t bytes = 0;
    UTF8ToUCS2(text.data(), text.size(), out.data(), &bytes, width);
    if (bytes >= out.size()) std::abort();
  }
  std::vector<WCHAR> wide(text.size() + 1);
  std::vector<char> ansi(text.size() + 1);
  int count = 0;
  UTF8ToString(text.c_str(), wide.data(), ansi.data(), &count);
  if (count < 0 || static_cast<size_t>(count) > text.size()) std::abort();
  uint32_t code = 0;
  for (size_t i = 0; i < text.size(); ++i) decodeUTF8Char(text.data() + i, text.size() - i, &code);
}

}  // namespace

// fontconfig keeps a block of its configuration to the end of the process, which no caller
// can free; every run would otherwise end on that leak.
extern "C" char const* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ZpTextSettings settings;
  settings.horizontal = in.ConsumeBool();
  settings.leftToRight = in.ConsumeBool();
  settings.topToBottom = in.ConsumeBool();
  std::string const major = in.ConsumeRandomLengthString(12);
  std::string const minor = in.ConsumeRandomLengthString(12);
  if (int const code = ZpTextSettings::justifyCode(major.c_str()); code >= 0) settings.major = code;
  if (int const code = ZpTextSettings::justifyCode(minor.c_str()); code >= 0) settings.minor = code;
  settings.spacing = anyFloat(in);
  if (!std::isfinite(settings.spacing)) settings.spacing = 1.0f;
  float fontSize = anyFloat(in);
  if (!(fontSize > 0) || !std::isfinite(fontSize)) fontSize = 1.0f;
  float maxExtent = anyFloat(in);
  if (!(maxExtent >= 0) || !std::isfinite(maxExtent)) maxExtent = 0.0f;
  std::string const faces = in.ConsumeRandomLengthString(64);
  std::string const language = in.ConsumeRandomLengthString(16);

  int const lineCount = in.ConsumeIntegralInRange<int>(0, 6);
  std::vector<std::vector<unsigned char>> codes;
  std::vector<ZpTextLine> lines;
  std::vector<float> lengths;
  size_t total = 0;
  for (int i = 0; i < lineCount; ++i) {
    float length = anyFloat(in);
    if (!(length >= 0) || !std::isfinite(length)) length = -1.0f;
    lengths.push_back(length);
    std::string const text = in.ConsumeRandomLengthString(128);
    decodeEveryWay(text);
    std::vector<unsigned char> line(2 * text.size() + 1);
    size_t bytes = 0;
    UTF8ToUCS2(text.data(), text.size(), line.data(), &bytes, 2);
    size_t const count = std::min(bytes / 2, kMostCharacters - total);
    total += count;
    line.resize(2 * count + 1);
    codes.push_back(std::move(line));
    lines.push_back(ZpTextLine{nullptr, static_cast<int>(count)});
  }
  for (size_t i = 0; i < lines.size(); ++i) lines[i].codes = codes[i].data();

  OutlineFontCache* const cache = OutlineFontCache::getOutlineFontCache(VbString(faces.c_str()), fontSize,
                                                                        VbString(language.c_str()));
  if (cache == nullptr) return 0;
  CacheMetrics metrics(cache);
  for (ZpTextLine const& line : lines) {
    cache->getStringWidth(line);
    for (int k = 0; k < line.count; ++k) cache->getGlyph(ZpTextLayout::codeAt(line, k));
  }
  std::vector<float> const extra = ZpTextLayout::computeSpacing(metrics, settings, lines, lengths, maxExtent);
  if (extra.size() != lines.size()) std::abort();
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    ZpTextLayout::lineOrigin(metrics, settings, lines, extra, i);
    ZpTextLayout::lineBox(metrics, settings, lines, extra, i);
  }
  cache->unref();
  return 0;
}
