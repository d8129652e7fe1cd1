#pragma once
// Describes the pixels handed to a texture.

struct KelTextureImage {
    const void* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    // Source layout, 0 to 13.
    int format = 0;
    // Alpha below it becomes 0, else 255, for the formats with binary alpha.
    int alphaThreshold = 128;
};
