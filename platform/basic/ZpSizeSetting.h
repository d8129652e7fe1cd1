#pragma once

#include <cstdint>

// A size in bytes read from the environment: digits and an optional K, M or G (binary
// multiples), "500M". Read afresh at each call; a value that is no such size is warned
// about once and the fallback is used.
class ZpSizeSetting {
public:
  ZpSizeSetting(char const* name, uint64_t fallback) : name_(name), fallback_(fallback) {}

  uint64_t get() const;
  char const* name() const { return name_; }
  uint64_t fallback() const { return fallback_; }
  // 268435456 as "256M": the form the user writes.
  static char const* text(uint64_t bytes, char (&out)[32]);

private:
  char const* name_;
  uint64_t fallback_;
};
