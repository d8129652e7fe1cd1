/*
 * Maps destination positions to source positions and copies the chosen samples without blending.
 * The constructor works out the column map once; produceRow then fetches a source row through the
 * callback, keeps it for repeats and picks its columns. Asking for rows in order makes the most of
 * that.
 */
#include "detail/ZpImageSampler.h"

#include <cstring>
#include <new>

// Takes the source position under the destination pixel's centre: from 4 to 2, positions 0 and 1
// give 1 and 3.
int ZpImageSampler::sourceIndex(int i, int dst, int src) {
  const int s = int((double(i) + 0.5) / double(dst) * double(src));
  return s < src ? s : src - 1;
}

ZpImageSampler::ZpImageSampler(RowSource source, void* context, int srcWidth, int srcHeight, int components,
                               int dstWidth, int dstHeight)
    : source_(source), context_(context), srcHeight_(srcHeight), components_(components), dstWidth_(dstWidth),
      dstHeight_(dstHeight), sameWidth_(srcWidth == dstWidth), valid_(false), lastRow_(-1) {
  if (!source || srcWidth < 1 || srcHeight < 1 || components < 1 || dstWidth < 1 || dstHeight < 1) return;
  try {
    columns_.resize(size_t(dstWidth));
    for (int c = 0; c < dstWidth; ++c) columns_[size_t(c)] = sourceIndex(c, dstWidth, srcWidth);
    row_.resize(size_t(srcWidth) * size_t(components));
  } catch (const std::bad_alloc&) {
    return;
  }
  valid_ = true;
}

bool ZpImageSampler::produceRow(int r, short* out) {
  if (!valid_ || r < 0 || r >= dstHeight_ || !out) return false;
  const int s = sourceIndex(r, dstHeight_, srcHeight_);
  if (s != lastRow_) {
    // lastRow_ changes only after success, so a failed row is fetched again.
    if (source_(row_.data(), s, context_) != 0) return false;
    lastRow_ = s;
  }
  const size_t k = size_t(components_);
  if (sameWidth_) {
    std::memcpy(out, row_.data(), row_.size() * sizeof(short));
    return true;
  }
  for (int c = 0; c < dstWidth_; ++c)
    std::memcpy(out + size_t(c) * k, row_.data() + size_t(columns_[size_t(c)]) * k, k * sizeof(short));
  return true;
}
