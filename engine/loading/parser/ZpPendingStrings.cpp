#include "ZpPendingStrings.h"

#include <cstdint>

#include "MFString.h"
#include "VbString.h"

namespace {

// Room kept for the next list after a larger one went.
constexpr size_t kKeptBytes = size_t{1} << 16;

}  // namespace

void ZpPendingStrings::start(MFString* list) {
  joined_.clear();
  ends_.clear();
  list_ = list;
}

void ZpPendingStrings::addAfterFlush(std::string_view text) {
  flush();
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
