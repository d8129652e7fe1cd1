#pragma once

#include <cstdint>

// A dictionary key: a name (owned copy) and its hash. The hash folds ASCII case so
// that one key serves case-sensitive and case-insensitive dictionaries alike.
class pxlNameKey {
 public:
  explicit pxlNameKey(const char* name);
  virtual ~pxlNameKey();
  pxlNameKey(const pxlNameKey&) = delete;
  pxlNameKey& operator=(const pxlNameKey&) = delete;

  uint32_t getHash() const { return hash_; }
  const char* getName() const { return name_; }

  // Each byte, folded to lower case and taken as a signed char, is XORed in at a
  // shift that steps by 17 modulo 24; the empty name hashes to 0.
  static uint32_t hash(const char* name);

 private:
  uint32_t hash_;
  char* name_;
};
