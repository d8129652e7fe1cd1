#pragma once

#include <cstdint>

// A bound read from the environment: a whole number, with an optional K, M or G for
// thousands, millions or billions ("4M"). Read afresh at each call, so a run may change
// it; a value that is no such number is warned about once and the fallback is used.
class ZpCountSetting {
public:
  ZpCountSetting(char const* name, int64_t fallback) : name_(name), fallback_(fallback) {}

  int64_t get() const;
  char const* name() const { return name_; }

private:
  char const* name_;
  int64_t fallback_;
};
