#include "ZpPendingStrings.h"

#include <algorithm>
#include <cstdint>

#include "MFString.h"
#include "VbString.h"

namespace {

// Room kept for the next list after a larger one went.
constexpr size_t kKeptBytes = size_t{1} << 16;

}  // namespace

void ZpPendingStrings::start(MFString* list) {
  packed_.clear();
  count_ = 0;
  leftOut_ = 0;
  list_ = list;
}

void ZpPendingStrings::addAfterFlush(std::string_view text) {
  flush();
  if (leftOut_ > 0) {
    ++leftOut_;
    return;
  }
  if (text.size() > kMostBytes - kMostLengthBytes) {
    // Longer than a part: it goes to the list on its own, as a token would.
    MField::QuietRefusals const quiet;
    list_->setLocalValue(VbString(text), list_->getNum());
    if (quiet.refused()) leftOut_ = 1;
    return;
  }
  MFString::pack(packed_, text);
  ++count_;
}

void ZpPendingStrings::add(VbString&& text) {
  flush();
  if (leftOut_ > 0) {
    ++leftOut_;
    return;
  }
  if (list_ == nullptr) return;
  MField::QuietRefusals const quiet;
  list_->takeLocalValue(std::move(text), list_->getNum());
  if (quiet.refused()) leftOut_ = 1;
}

void ZpPendingStrings::flush() {
  if (list_ != nullptr && count_ > 0) {
    // What the list cannot hold is counted here, and its reader says so once.
    MField::QuietRefusals const quiet;
    int const before = list_->getNum();
    list_->appendTexts(packed_, count_);
    size_t const taken = static_cast<size_t>(std::max(0, list_->getNum() - before));
    if (taken < count_) leftOut_ += count_ - taken;
  }
  packed_.clear();
  count_ = 0;
}

void ZpPendingStrings::finish() {
  flush();
  list_ = nullptr;
  if (packed_.capacity() > kKeptBytes) std::string().swap(packed_);
}
