/*
 * Collects the display's full screen modes and picks the one nearest to a wanted size. addMode
 * folds the colour depths of one size into a single record, and choose scores the records by size
 * difference, with a penalty that rules out sizes lacking 16, 24 or 32 bits. If nothing usable
 * remains, the answer tells the caller to stay in a window.
 */
#include "ZpDisplayModeChoice.h"

#include <cstdio>
#include <cstdlib>

#include "ZpLog.h"

namespace {

// Added to the cost of a mode without a usable depth, so a total from here up means refusal. kNone
// lies higher still, so that a first such mode can be recorded at all.
constexpr int64_t kUnusable = 1000000;
constexpr int64_t kNone = 10000000;

void traceBlock(const char* line1, const char* line2)
{
  ZpLog::postTrace("##################################################\n");
  ZpLog::postTrace("# %s\n", line1);
  if (line2) ZpLog::postTrace("# %s\n", line2);
  ZpLog::postTrace("##################################################\n");
}

}  // namespace

void ZpDisplayModeChoice::addMode(int32_t width, int32_t height, int32_t bits)
{
  Record* record = nullptr;
  for (Record& r : mRecords)
    if (r.width == width && r.height == height) record = &r;
  if (!record) {
    mRecords.push_back({width, height, false, false, false, false});
    // The pointer is good only until the next push_back, which may move the records.
    record = &mRecords.back();
  }
  if (bits == 8) record->has8 = true;
  if (bits == 16) record->has16 = true;
  if (bits == 24) record->has24 = true;
  if (bits == 32) record->has32 = true;
}

void ZpDisplayModeChoice::trace() const
{
  auto yes = [](bool b) { return b ? 'Y' : 'N'; };
  ZpLog::postTrace("Optional full screen modes\n");
  ZpLog::postTrace("widthxheight  8 bit, 16 bit, 24 bit, 32 bit\n");
  for (const Record& r : mRecords)
    ZpLog::postTrace("%5dx%5d:   %c      %c      %c      %c\n", r.width, r.height, yes(r.has8), yes(r.has16),
                     yes(r.has24), yes(r.has32));
}

ZpDisplayModeChoice::Choice ZpDisplayModeChoice::choose(int32_t width, int32_t height) const
{
  int64_t best = kNone;
  const Record* chosen = nullptr;
  for (const Record& r : mRecords) {
    // Asking for 1000x700, 1024x768 costs 24 + 68 = 92 and 800x600 costs 200 + 100 = 300, so the
    // larger one wins. Widening to 64 bits first keeps the subtraction from overflowing.
    int64_t cost = std::llabs(static_cast<int64_t>(r.width) - width) + std::llabs(static_cast<int64_t>(r.height) - height);
    if (!r.has16 && !r.has24 && !r.has32) cost += kUnusable;
    // Strictly less, so among equal costs the mode added first is kept.
    if (cost < best) {
      best = cost;
      chosen = &r;
      if (cost == 0) break;
    }
  }
  if (!chosen || best >= kUnusable) {
    traceBlock("No full screen mode with 16, 24 or 32 bits per pixel is available:", "staying in a window");
    return {false, 0, 0, 0, false};
  }
  if (best > 0) {
    char line[128];
    std::snprintf(line, sizeof line, "Your display does not support a resolution of %dx%d;", width, height);
    char used[128];
    std::snprintf(used, sizeof used, "using %dx%d instead", chosen->width, chosen->height);
    traceBlock(line, used);
  }
  // Prefers 16 bits, then 32, then 24. A record that got this far has at least one of them, so the
  // last 16 is not reached.
  const int32_t depth = chosen->has16 ? 16 : chosen->has32 ? 32 : chosen->has24 ? 24 : 16;
  return {true, chosen->width, chosen->height, depth, best == 0};
}
