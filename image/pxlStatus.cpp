/*
 * Turns a status word into text in the caller's buffer. An attached system error number goes to
 * strerror_r, and otherwise the low 12 bits index the table of main texts. Both branches meet in
 * one bounded copy.
 */
#include "pxlStatus.h"

#include <cstring>

namespace {

// Indexed by pxlMainStatus value, so the order must match the enum: entry 3 is the text for
// pxlBadParams.
const char* const kMainTexts[] = {
    "Successful operation",
    "Object is not writable",
    "Object is not readable",
    "Bad parameter(s)",
    "Attempted operation is unsupported by library",
    "Attempted operation is unsupported by file format",
    "Unrecognized magic number in file",
    "Bad image file format",
    "Failed to set field in file header",
    "Failed to get field in file header",
    "System configuration error",
    "Image index out of range of file",
    "Can't allocate memory",
    "File open failed",
    "File close failed",
    "File read failed",
    "File write failed",
    "File seek failed",
    "File stat failed",
    "Can't open file type database",
    "Script execution failed",
    "Premature end of file",
    "Corrupted image data",
    "Feature not supported",
};

// strerror_r comes in two flavours; overloads pick whichever the C library offers.
[[maybe_unused]] const char* strerrorResult(int rc, const char* buf) { return rc == 0 ? buf : "Unknown error"; }
// This flavour may return a string outside the buffer, so the returned pointer is the one to use.
[[maybe_unused]] const char* strerrorResult(const char* text, const char*) { return text; }

}  // namespace

char* pxlStatusToString(pxlStatus status, char* buffer, int size) {
  if (size < 1 || !buffer) return buffer;
  char systemText[256];
  const char* text;
  if (pxlStatusHasSystemError(status)) {
    systemText[0] = '\0';
    // Reentrant: the library may be used from two threads.
    text = strerrorResult(strerror_r(pxlStatusSystemError(status), systemText, sizeof systemText), systemText);
  } else {
    const uint32_t main = status & pxlStatusMainMask;
    // Codes from 24 up lie past the table and get the fallback text.
    text = main < sizeof kMainTexts / sizeof kMainTexts[0] ? kMainTexts[main] : "(unrecognized pxlMainStatus value)";
  }
  // strncpy adds no zero when it cuts the text, hence the explicit one below: size 5 turns "Bad
  // parameter(s)" into "Bad " and a zero.
  std::strncpy(buffer, text, size_t(size - 1));
  buffer[size - 1] = '\0';
  return buffer;
}
