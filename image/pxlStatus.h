#pragma once

#include <cstdint>

// Status word of every image-library operation that can fail: 0 is success.
// Bits 0-11 hold the main code, bits 12-15 the kind (1: a system error number is
// attached), bits 16-31 that error number.
using pxlStatus = uint32_t;

enum pxlMainStatus : int {
  pxlSuccess = 0,
  pxlNotWritable = 1,
  pxlNotReadable = 2,
  pxlBadParams = 3,
  pxlUnsupportedByLibrary = 4,
  pxlUnsupportedByFormat = 5,
  pxlBadMagic = 6,
  pxlBadFileFormat = 7,
  pxlSetFieldFailed = 8,
  pxlGetFieldFailed = 9,
  pxlSysConfigError = 10,
  pxlImageIndexRange = 11,
  pxlNoMemory = 12,
  pxlOpenFailed = 13,
  pxlCloseFailed = 14,
  pxlReadFailed = 15,
  pxlWriteFailed = 16,
  pxlSeekFailed = 17,
  pxlStatFailed = 18,
  pxlDatabaseOpenFailed = 19,
  pxlScriptFailed = 20,
  pxlPrematureEOF = 21,
  pxlCorruptData = 22,
  pxlFeatureUnsupported = 23,
};

constexpr uint32_t pxlStatusMainMask = 0x0FFF;
constexpr uint32_t pxlStatusSysKind = 0x1000;

// A failure caused by the operating system: (error << 16) | 0x1000 | main.
constexpr pxlStatus pxlSystemStatus(int systemError, pxlMainStatus main) {
  return (uint32_t(systemError) << 16) | pxlStatusSysKind | (uint32_t(main) & pxlStatusMainMask);
}
constexpr pxlMainStatus pxlStatusMain(pxlStatus s) { return pxlMainStatus(s & pxlStatusMainMask); }
constexpr bool pxlStatusHasSystemError(pxlStatus s) { return ((s >> 12) & 0xF) == 1; }
constexpr int pxlStatusSystemError(pxlStatus s) { return int(s >> 16); }

// Copies at most size - 1 characters of the status text into buffer and ends it
// with a zero at buffer[size - 1]; with size < 1 the buffer is left untouched.
// The text is the system's message for the attached error number when there is
// one, else the main code's text.
char* pxlStatusToString(pxlStatus status, char* buffer, int size);
