#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class VbString;

// Number reading and writing for field values. Everything goes through the "C"
// numeric locale, so a world written or read under a comma-decimal locale still
// uses points.
class ZpFieldText {
public:
  // Like atof: leading blanks skipped, reading stops at the first character that
  // does not continue the number, no number at all gives 0.
  static double parseDouble(char const* text);
  // parseDouble narrowed to float; magnitudes beyond float's range become infinite.
  static float parseFloat(char const* text);

  // "%g" (six significant digits) into buf; answers the length.
  static int formatG(char (&buf)[32], double value);
  // Writes "%g" and answers the number of characters written.
  static int writeG(FILE* file, double value);
  // Writes "%d" and answers the number of characters written.
  static int writeInt(FILE* file, int32_t value);
  // Writes text between double quotes, with inner quotes and backslashes escaped.
  static void writeQuoted(FILE* file, char const* text, size_t length);
  static void writeBlanks(FILE* file, int count);
};

// Signed decimal or 0x-hexadecimal integer, clamped to the 32-bit range.
int32_t parseInt32(VbString const& text);
int32_t parseInt32(char const* text);
// Unsigned decimal or 0x-hexadecimal integer, clamped to the 32-bit range; a leading
// "-" gives 0.
uint32_t parseUint32(VbString const& text);
