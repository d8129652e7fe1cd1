/*
 * Reads a glyph contour's curve records one after another into an OutlineSpline, then samples that
 * spline into points scaled by 1/128. Each record is checked against the bytes left before its
 * points are read, and a bad one ends the reading with a warning. The points gathered until then
 * are still closed and returned.
 */
#include "contourToPolyline.h"

#include <cstring>

#include "OutlineSpline.h"
#include "ZpLog.h"
#include "ZsWin32Types.h"

namespace {

constexpr float kOutlineScale = 1.0f / 128.0f;
constexpr size_t kRecordHeaderBytes = 2 * sizeof(WORD);

float fixedToFloat(FIXED value)
{
  return static_cast<float>(value.value) + static_cast<float>(value.fract) / 65536.0f;
}

ZptVec2f midpoint(ZptVec2f a, ZptVec2f b)
{
  return ZptVec2f((a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f);
}

}  // namespace

std::vector<ZptVec2f> contourToPolyline(float startX, float startY, const void* curves, size_t curveBytes)
{
  OutlineSpline spline;
  ZptVec2f previous(startX, startY);
  spline.append(previous);
  auto const* bytes = static_cast<const unsigned char*>(curves);
  size_t offset = 0;
  while (bytes && offset < curveBytes) {
    WORD type = 0;
    WORD count = 0;
    if (curveBytes - offset < kRecordHeaderBytes) {
      ZpLog::postWarn(0xffffffffu, "Glyph contour cut short inside a curve record");
      break;
    }
    std::memcpy(&type, bytes + offset, sizeof type);
    std::memcpy(&count, bytes + offset + sizeof type, sizeof count);
    // A record with 3 points takes 4 + 3 * 8 = 28 bytes.
    size_t recordBytes = kRecordHeaderBytes + count * sizeof(POINTFX);
    if (curveBytes - offset < recordBytes) {
      ZpLog::postWarn(0xffffffffu, "Glyph contour cut short inside a curve record");
      break;
    }
    if (type != TT_PRIM_LINE && type != TT_PRIM_QSPLINE) {
      ZpLog::postWarn(0xffffffffu, "Glyph contour has a curve record of unknown type %u", static_cast<unsigned>(type));
      break;
    }
    for (WORD i = 0; i < count; ++i) {
      POINTFX fixedPoint;
      // Copied out rather than cast, since the byte buffer promises no alignment for POINTFX.
      std::memcpy(&fixedPoint, bytes + offset + kRecordHeaderBytes + i * sizeof(POINTFX), sizeof fixedPoint);
      ZptVec2f point(fixedToFloat(fixedPoint.x), fixedToFloat(fixedPoint.y));
      if (type == TT_PRIM_LINE) {
        spline.append(point);
      } else if (i == 0) {
        // The first off-curve point bends the piece that leaves the last node.
        spline.last().control = point;
        spline.last().curved = true;
      } else if (i + 1 < count) {
        // Between two off-curve points lies an implied on-curve one.
        OutlineSplineNode& node = spline.append(midpoint(previous, point));
        node.control = point;
        node.curved = true;
      } else {
        spline.append(point).curved = true;
      }
      // Kept for every point, off-curve ones too, since midpoint needs the control just before.
      previous = point;
    }
    offset += recordBytes;
  }
  spline.setClosed(true);
  std::vector<ZptVec2f> points = spline.sample();
  for (ZptVec2f& point : points) point *= kOutlineScale;
  return points;
}
