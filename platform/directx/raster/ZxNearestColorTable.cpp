/*
 * Compares the centre of each of the 32768 cells with 256 palette entries at construction, so
 * palette must hold that many; the pointer is not kept.
 */
#include "ZxNearestColorTable.h"

ZxNearestColorTable::ZxNearestColorTable(const ZxPaletteEntry* palette) : table_(32 * 32 * 32, 0)
{
    for (uint32_t cell = 0; cell < 32 * 32 * 32; ++cell) {
        // The middle of the cell stands for every colour in it.
        int red = int((cell >> 10) << 3) + 4;
        // The cell number has 5 bits per channel, packed as in lookup; green 31 gives 248 + 4 =
        // 252.
        int green = int(((cell >> 5) & 31) << 3) + 4;
        int blue = int((cell & 31) << 3) + 4;
        int best = 0;
        int bestDistance = 1 << 30;
        for (int i = 0; i < 256; ++i) {
            int dr = red - palette[i].red;
            int dg = green - palette[i].green;
            int db = blue - palette[i].blue;
            int distance = dr * dr + dg * dg + db * db;
            // Strictly less, so the lowest index wins among equal distances.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        table_[cell] = uint8_t(best);
    }
}
