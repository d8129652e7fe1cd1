#include "ZpLogLine.h"

#include <vector>

namespace {

constexpr char kCut[] = "...";
constexpr size_t kCutLength = sizeof kCut - 1;
// A value is never cut shorter than this: its beginning still says what it was.
constexpr size_t kKept = 40;

// The length of text's first n bytes, less the tail of a UTF-8 character they would split.
size_t wholeCharacters(std::string const& text, size_t from, size_t n) {
  while (n > 0 && (static_cast<unsigned char>(text[from + n]) & 0xC0) == 0x80) --n;
  return n;
}

struct Quoted {
  size_t begin;   // the first byte inside the quotes
  size_t length;  // the bytes inside them
};

// Runs between a quote and the next one of the same kind; an unclosed one runs to the end.
std::vector<Quoted> quotedRuns(std::string const& text) {
  std::vector<Quoted> runs;
  for (size_t at = 0; at < text.size(); ++at) {
    char const quote = text[at];
    if (quote != '\'' && quote != '"') continue;
    size_t const close = text.find(quote, at + 1);
    size_t const end = close == std::string::npos ? text.size() : close;
    runs.push_back({at + 1, end - at - 1});
    if (close == std::string::npos) break;
    at = close;
  }
  return runs;
}

}  // namespace

void ZpLogLine::fit(std::string& text, size_t max) {
  if (max < kCutLength) max = kCutLength;
  while (text.size() > max) {
    std::vector<Quoted> const runs = quotedRuns(text);
    Quoted const* longest = nullptr;
    for (Quoted const& run : runs)
      if (run.length > kKept + kCutLength && (longest == nullptr || run.length > longest->length)) longest = &run;
    if (longest == nullptr) break;
    size_t const excess = text.size() - max;
    size_t keep = longest->length > excess + kCutLength ? longest->length - excess - kCutLength : 0;
    if (keep < kKept) keep = kKept;
    keep = wholeCharacters(text, longest->begin, keep);
    text.replace(longest->begin + keep, longest->length - keep, kCut);
  }
  if (text.size() <= max) return;
  size_t const keep = wholeCharacters(text, 0, max - kCutLength);
  text.resize(keep);
  text += kCut;
}
