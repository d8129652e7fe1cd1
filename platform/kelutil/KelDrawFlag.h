#pragma once
// Bits of the draw-flag word a face set hands to the view and its material. The low six
// select the view's shading variant; solid and counter-clockwise ride along above every
// primitive-state bit so that the material never mistakes them for its own.
#include <cstdint>

namespace KelDrawFlag {
inline constexpr uint32_t texCoords = 0x1;
inline constexpr uint32_t normals = 0x2;
inline constexpr uint32_t colors = 0x4;
inline constexpr uint32_t colorsPerCorner = 0x8;
inline constexpr uint32_t normalsPerCorner = 0x10;
// Three index entries per triangle, every per-corner lookup through the coordinate index list.
inline constexpr uint32_t stride3 = 0x20;
inline constexpr uint32_t solid = 0x200;
inline constexpr uint32_t counterClockwise = 0x400;
// The parts a rebuild can be asked for.
inline constexpr uint32_t parts = texCoords | normals | colors;
}  // namespace KelDrawFlag
