#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "MFString.h"

// The strings of a list value being read, kept back to back until the list ends and
// then handed to the field at once: a field given its strings one token at a time
// would move every string it holds into each larger block it grows to.
class ZpPendingStrings {
public:
  // Gathers for list from now on; whatever was gathered for another list is dropped.
  void start(MFString* list);
  bool isFor(ZpField const* field) const { return list_ != nullptr && list_ == field; }
  // The next string of the list.
  void add(std::string_view text) {
    if (leftOut_ > 0) {
      ++leftOut_;
      return;
    }
    if (count_ < kMostStrings && packed_.size() + text.size() <= kMostBytes - kMostLengthBytes) {
      MFString::pack(packed_, text);
      ++count_;
      return;
    }
    addAfterFlush(text);
  }
  // The next string of the list, taken without a copy: one too long to be held twice.
  void add(VbString&& text);
  // Hands what was gathered to the list and stops gathering.
  void finish();
  // Stops gathering; what was gathered is dropped.
  void drop() { start(nullptr); }
  // Strings of the list it could not hold, since start: counted, not kept.
  size_t leftOut() const { return leftOut_; }

private:
  // Gathered strings go to the list in parts of at most this many, so that the gathering
  // stays small beside the list.
  static constexpr size_t kMostStrings = size_t{1} << 20;
  static constexpr size_t kMostBytes = size_t{1} << 28;
  // What a packed length takes at most.
  static constexpr size_t kMostLengthBytes = 10;

  void addAfterFlush(std::string_view text);
  void flush();

  MFString* list_ = nullptr;
  // Each string packed by MFString::pack.
  std::string packed_;
  size_t count_ = 0;
  size_t leftOut_ = 0;
};
