#pragma once

// How a decoder step ended, with a message for the log. Plain data: the decoders
// that run under libpng and libjpeg fill it on paths left by longjmp.
enum pxlDecodeOutcome : int {
  pxlDecodeOk = 0,
  pxlDecodeTruncated,    // the data ends before the image does
  pxlDecodeCorrupt,      // the data breaks the format's rules
  pxlDecodeTooLarge,     // the declared size is beyond the decoder's limit
  pxlDecodeUnsupported,  // valid, but a variant this decoder does not read
  pxlDecodeNoMemory,
};

struct pxlDecodeError {
  pxlDecodeOutcome outcome = pxlDecodeOk;
  char message[240] = {};

  // Keeps the first failure: later ones are usually its consequences.
  void set(pxlDecodeOutcome what, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool failed() const { return outcome != pxlDecodeOk; }
};
