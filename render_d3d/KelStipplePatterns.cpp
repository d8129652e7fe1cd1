/*
 * Expands the dither cell into one bit pattern per level; a bit is set where its threshold reaches
 * the level.
 */
#include "KelStipplePatterns.h"

const uint8_t KelStipplePatterns::kDither[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

void KelStipplePatterns::build() {
    for (int level = 0; level < kLevels; ++level) {
        for (int row = 0; row < 32; ++row) {
            uint8_t bits = 0;
            // Column 0 is the top bit: row 0 at level 1 loses just threshold 0, giving 0x7F.
            for (int c = 0; c < 8; ++c)
                if (kDither[row % 8][c] >= level) bits |= uint8_t(1u << (7 - c));
            for (int b = 0; b < 4; ++b) patterns_[level][row * 4 + b] = bits;
        }
    }
    built_ = true;
}
