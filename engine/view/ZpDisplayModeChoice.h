#pragma once

#include <cstdint>
#include <vector>

// The full-screen display modes, one record per size with the colour depths it offers, and
// the choice of the mode nearest a requested size.
class ZpDisplayModeChoice {
public:
  struct Record {
    int32_t width;
    int32_t height;
    bool has8;
    bool has16;
    bool has24;
    bool has32;
  };
  struct Choice {
    bool found;
    int32_t width;
    int32_t height;
    int32_t depth;
    bool exact;
  };

  // Adds one enumerated mode to its size's record (appended when new).
  void addMode(int32_t width, int32_t height, int32_t bits);
  const std::vector<Record>& records() const { return mRecords; }
  void clear() { mRecords.clear(); }
  // Traces the table of modes.
  void trace() const;
  // The nearest size with 16, 24 or 32 bits, first one on a tie; traces when none
  // qualifies or the size differs from the request.
  Choice choose(int32_t width, int32_t height) const;

private:
  std::vector<Record> mRecords;
};
