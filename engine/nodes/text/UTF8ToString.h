#pragma once

#include "ZsWin32Types.h"

// Decodes zero-terminated UTF-8 into 16-bit characters in wide (no terminator; room for
// one character per byte of utf8), *count of them; a code beyond 16 bits becomes U+FFFD
// and is warned about. On the 8-bit platform family ansi (when given, the same room) also
// gets one byte of the code page per character. Answers the font manager's platform test:
// non-zero when wide is the text to draw, 0 when ansi is.
int UTF8ToString(const char* utf8, WCHAR* wide, char* ansi, int* count);
