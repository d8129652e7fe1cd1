#include "ZpPendingStrings.h"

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
  list_ = list;
}

void ZpPendingStrings::addAfterFlush(std::string_view text) {
  flush();
  if (text.size() > kMostBytes - kMostLengthBytes) {
    // Longer than a part: it goes to the list on its own, as a token would.
    list_->setLocalValue(VbString(text), list_->getNum());
    return;
  }
  MFString::pack(packed_, text);
  ++count_;
}

void ZpPendingStrings::add(VbString&& text) {
  flush();
  if (list_ != nullptr) list_->takeLocalValue(std::move(text), list_->getNum());
}

void ZpPendingStrings::flush() {
  if (list_ != nullptr) list_->appendTexts(packed_, count_);
  packed_.clear();
  count_ = 0;
}

void ZpPendingStrings::finish() {
  flush();
  list_ = nullptr;
  if (packed_.capacity() > kKeptBytes) std::string().swap(packed_);
}
