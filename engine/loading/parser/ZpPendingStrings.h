#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  void add(std::string_view text);
  // Hands what was gathered to the list and stops gathering.
  void finish();
  // Stops gathering; what was gathered is dropped.
  void drop() { start(nullptr); }

private:
  void flush();

  MFString* list_ = nullptr;
  std::string joined_;
  std::vector<uint32_t> ends_;
};
