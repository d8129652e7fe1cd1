#pragma once

#include <cstddef>
#include <string>

// Keeps a log line readable whatever a world puts into it: a line of more than its
// bound has its longest quoted values ('...' or "...") cut, each keeping its beginning
// and ending in "...", so that what follows them (the file, the line, the node) stays;
// what is still too long is cut at the end. Cuts never split a UTF-8 character.
class ZpLogLine {
public:
  // The longest line the player writes, its level included.
  static constexpr size_t kMaxLine = 1000;

  static void fit(std::string& text, size_t max);
};
