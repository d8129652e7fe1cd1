#include "ZpPendingStrings.h"

#include <cstdint>

#include "MFString.h"
#include "VbString.h"

namespace {

// Gathered strings go to the list in parts of at most this many, so that the gathering
// stays small beside the list, and offsets within a part fit 32 bits.
constexpr size_t kMostStrings = size_t{1} << 20;
constexpr size_t kMostBytes = size_t{1} << 28;
// Room kept for the next list after a larger one went.
constexpr size_t kKeptBytes = size_t{1} << 16;

}  // namespace

void ZpPendingStrings::start(MFString* list) {
  joined_.clear();
  ends_.clear();
  list_ = list;
}

void ZpPendingStrings::add(std::string_view text) {
  if (ends_.size() >= kMostStrings || joined_.size() + text.size() > kMostBytes) flush();
  if (text.size() > UINT32_MAX) {
    // Longer than an offset can tell: it goes to the list on its own, as a token would.
    list_->setLocalValue(VbString(text), list_->getNum());
    return;
  }
  joined_.append(text);
  ends_.push_back(static_cast<uint32_t>(joined_.size()));
}

void ZpPendingStrings::flush() {
  if (list_ != nullptr) list_->appendTexts(joined_, ends_);
  joined_.clear();
  ends_.clear();
}

void ZpPendingStrings::finish() {
  flush();
  list_ = nullptr;
  if (joined_.capacity() > kKeptBytes) std::string().swap(joined_);
  if (ends_.capacity() * sizeof(uint32_t) > kKeptBytes) std::vector<uint32_t>().swap(ends_);
}
