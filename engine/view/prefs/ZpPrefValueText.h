#pragma once

#include <cstdint>
#include <string>

// The texts of the sheet's number fields: what they show for a held value and whether
// what the user typed is a value at all.
class ZpPrefValueText {
public:
  static constexpr size_t kMaxFactorLength = 30;

  // "%g" in the "C" locale.
  static std::string formatFactor(float factor);
  // A finite decimal >= 0 of at most 30 characters (spaces around it allowed).
  static bool parseFactor(const std::string& text, float& factor);
  // The held count as an unsigned decimal.
  static std::string formatCount(int32_t count);
  // A whole number 0 .. 2147483647 (spaces around it allowed).
  static bool parseCount(const std::string& text, int32_t& count);
};
