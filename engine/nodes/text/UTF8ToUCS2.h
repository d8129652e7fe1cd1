#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the sequence that a lead byte announces: 1 to 6, or 0 for a byte that cannot
// start one (a continuation byte 10xxxxxx, or 0xFE and 0xFF).
int utf8SequenceLength(unsigned char lead);

// Decodes the one sequence at p, reading at most `available` bytes. Answers the size class
// of the code (1 below 0x100, 2 below 0x10000, else 4), or 0 with *code 0 when p holds no
// whole sequence: a byte that cannot lead, a following byte that is not 10xxxxxx, or a
// sequence longer than `available`. Overlong forms are accepted.
int decodeUTF8Char(const char* p, size_t available, uint32_t* code);

// Decodes srcLength bytes of UTF-8 into fixed-width codes, each written most significant
// byte first in exactly `width` bytes (0 counts as 1, above 4 as 4), then one zero byte.
// *outBytes gets the bytes written before that zero. dst needs width x srcLength + 1 bytes.
// A byte that starts no whole sequence becomes the code 0x20 and one byte is consumed; all
// such bytes of one call are logged once, with their count. A code that does not fit the
// width becomes U+FFFD ("?" at width 1) and the answer is 1; otherwise 0. A null src or an
// empty one writes only the zero byte (when dst is given) and answers 0.
int UTF8ToUCS2(const char* src, size_t srcLength, unsigned char* dst, size_t* outBytes, int width);
