// 1,000 Latin characters in DejaVu Sans with a 128-pixel cell, side by side:
// - Outlines: our native glyph outline, contours to polylines and the tessellator;
// - Decompose: FreeType's own outline walk at the same em, each conic split once at the
//   same point of the curve, into the same tessellator;
// - Rasterize: FreeType rendering each glyph's coverage bitmap, as a yardstick;
// - WarmCache: the outline cache answering glyphs it already holds.
// Each reports characters per second.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <string>
#include <vector>

#include "KelTessellator.h"
#include "OutlineFontCache.h"
#include "OutlineSpline.h"
#include "ZpWin32FontManager.h"
#include "ZsFontFace.h"
#include "ZsGdiObject.h"

namespace {

// Also the numerator of each chars/s counter, so characters a loop skips still count towards the
// rate.
constexpr int kCharacters = 1000;
// The contours lie flat at z = 0, so the tessellator is told the normal instead of having to find
// it.
const double kNormal[3] = {0, 0, 1};

// Printable ASCII and the Latin-1 letters, repeated to 1,000 characters.
const std::vector<unsigned short>& characters()
{
  // Built on the first call and kept. The set holds 94 ASCII codes (0x21 to 0x7E, no space) and 64
  // from 0xC0 up, 158 together, so 1,000 characters are six full passes and the first 52 codes
  // again, ending at 0x54.
  static const std::vector<unsigned short> codes = [] {
    std::vector<unsigned short> set;
    for (unsigned short c = 0x21; c < 0x7F; ++c) set.push_back(c);
    for (unsigned short c = 0xC0; c <= 0xFF; ++c) set.push_back(c);
    std::vector<unsigned short> out;
    for (int i = 0; i < kCharacters; ++i) out.push_back(set[static_cast<size_t>(i) % set.size()]);
    return out;
  }();
  return codes;
}

// Tessellates contours given as polylines; answers the triangle count.
size_t tessellate(KelTessellator& tessellator, const std::vector<std::vector<ZptVec2f>>& contours)
{
  // The contours are laid end to end as x, y, 0, and sizes tells where each one stops: contours of
  // 4 and 3 points give 21 doubles and sizes {4, 3}.
  std::vector<double> points;
  std::vector<int> sizes;
  for (const std::vector<ZptVec2f>& contour : contours) {
    for (const ZptVec2f& p : contour) points.insert(points.end(), {p[0], p[1], 0.0});
    sizes.push_back(static_cast<int>(contour.size()));
  }
  if (points.empty()) return 0;
  tessellator.tessellate(points, sizes, kNormal);
  // Counts three entries of the result to a triangle.
  return tessellator.getTriangles().size() / 3;
}

HFONT sansFont()
{
  // Created on first use and shared: Decompose and Rasterize open the file behind this same font,
  // so all three work on the same glyphs.
  static HFONT font = getFontManager()->createFont("Arial", "XX", 0);
  return font;
}

void Outlines(benchmark::State& state)
{
  ZpWin32FontManager* fonts = getFontManager();
  HFONT font = sansFont();
  KelTessellator tessellator;
  size_t triangles = 0;
  for (auto _ : state) {
    for (unsigned short code : characters()) {
      ZpGlyphOutline* outline = fonts->getGlyphOutline(font, code);
      if (!outline) continue;
      triangles += tessellate(tessellator, outline->contours);
      // The outline belongs to the caller until it is given back, so its release is part of the
      // time measured.
      fonts->freeGlyphOutline(outline);
    }
  }
  // Google Benchmark multiplies an iteration-invariant rate by the iterations and divides by the
  // time: 500 iterations in one second show as 500,000 chars/s.
  state.counters["chars/s"] = benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate);
  // The mean per pass over the characters, to be held against the same counter of Decompose: a
  // large difference means the two did not tessellate like shapes.
  state.counters["triangles"] = double(triangles) / double(state.iterations());
}

// FreeType's outline walk into polylines, conics split as our splines split them.
struct Walk {
  std::vector<std::vector<ZptVec2f>> contours;
  // The pen position. FreeType hands conicTo no start point, so each callback leaves its end here
  // for the next.
  ZptVec2f last;
  // FreeType's units are 1/64 pixel and the cell is 128 pixels, so 4096 becomes 64 pixels and then
  // 0.5.
  static ZptVec2f point(const FT_Vector* v) { return ZptVec2f(float(v->x / 64.0 / 128.0), float(v->y / 64.0 / 128.0)); }
  static int moveTo(const FT_Vector* to, void* self)
  {
    auto* walk = static_cast<Walk*>(self);
    walk->last = point(to);
    walk->contours.push_back({walk->last});
    // Zero lets the walk go on; FreeType stops at the first callback that answers anything else.
    return 0;
  }
  static int lineTo(const FT_Vector* to, void* self)
  {
    auto* walk = static_cast<Walk*>(self);
    walk->last = point(to);
    // FreeType opens each contour with moveTo, so there is a last contour to add to.
    walk->contours.back().push_back(walk->last);
    return 0;
  }
  static int conicTo(const FT_Vector* control, const FT_Vector* to, void* self)
  {
    auto* walk = static_cast<Walk*>(self);
    ZptVec2f end = point(to), split;
    // A conic becomes two segments when splitPoint gives a point, otherwise one straight segment
    // to its end.
    if (OutlineSpline::splitPoint(walk->last, point(control), end, &split)) walk->contours.back().push_back(split);
    walk->last = end;
    walk->contours.back().push_back(end);
    return 0;
  }
  // A cubic becomes a straight line to its end. TrueType outlines hold only lines and conics.
  static int cubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* self) { return lineTo(to, self); }
};

void Decompose(benchmark::State& state)
{
  auto face = ZsGdiObject::getAs<ZsFont>(sansFont())->face();
  FT_Library library = nullptr;
  FT_Face ft = nullptr;
  FT_Init_FreeType(&library);
  FT_New_Face(library, face->file().c_str(), 0, &ft);
  // At 72 dpi a point is a pixel, and the size is in 1/64 points: an em of 128 is passed as 8192.
  // The width of 0 means the same as the height.
  FT_Set_Char_Size(ft, 0, std::lround(face->emSize() * 64), 72, 72);
  // The two zeros are the shift and delta, so coordinates reach the callbacks unchanged.
  const FT_Outline_Funcs funcs = {&Walk::moveTo, &Walk::lineTo, &Walk::conicTo, &Walk::cubicTo, 0, 0};
  KelTessellator tessellator;
  size_t triangles = 0;
  for (auto _ : state) {
    for (unsigned short code : characters()) {
      // Hinting would move the points, and an embedded bitmap would come in place of the outline
      // the walk needs.
      if (FT_Load_Char(ft, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
      Walk walk;
      FT_Outline_Decompose(&ft->glyph->outline, &funcs, &walk);
      // The walk closes each contour on its start: the polygon needs it once.
      for (auto& contour : walk.contours)
        if (contour.size() > 1 && contour.back() == contour.front()) contour.pop_back();
      triangles += tessellate(tessellator, walk.contours);
    }
  }
  // The face goes first: closing the library discards its faces, and the pointer would then be
  // stale.
  FT_Done_Face(ft);
  FT_Done_FreeType(library);
  state.counters["chars/s"] = benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["triangles"] = double(triangles) / double(state.iterations());
}

void Rasterize(benchmark::State& state)
{
  auto face = ZsGdiObject::getAs<ZsFont>(sansFont())->face();
  FT_Library library = nullptr;
  FT_Face ft = nullptr;
  FT_Init_FreeType(&library);
  FT_New_Face(library, face->file().c_str(), 0, &ft);
  FT_Set_Char_Size(ft, 0, std::lround(face->emSize() * 64), 72, 72);
  size_t pixels = 0;
  for (auto _ : state) {
    for (unsigned short code : characters()) {
      // FT_LOAD_RENDER makes the bitmap within the load, so this one call is the whole work
      // measured.
      if (FT_Load_Char(ft, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
      pixels += ft->glyph->bitmap.width * ft->glyph->bitmap.rows;
    }
  }
  // Keeps the compiler from dropping a sum nobody reads.
  benchmark::DoNotOptimize(pixels);
  FT_Done_Face(ft);
  FT_Done_FreeType(library);
  state.counters["chars/s"] = benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate);
}

void WarmCache(benchmark::State& state)
{
  OutlineFontCache* cache = OutlineFontCache::getOutlineFontCache("Arial", 1.0f, "");
  // Fills the cache before the clock starts, so that the loop below times lookups and not the
  // making of outlines.
  for (unsigned short code : characters()) cache->getGlyph(code);
  size_t points = 0;
  for (auto _ : state)
    for (unsigned short code : characters()) points += cache->getGlyph(code).contours.size();
  benchmark::DoNotOptimize(points);
  cache->unref();
  state.counters["chars/s"] = benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(Outlines)->Unit(benchmark::kMillisecond);
BENCHMARK(Decompose)->Unit(benchmark::kMillisecond);
BENCHMARK(Rasterize)->Unit(benchmark::kMillisecond);
BENCHMARK(WarmCache)->Unit(benchmark::kMicrosecond);
