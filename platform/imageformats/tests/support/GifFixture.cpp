/*
 * Drives giflib to write a GIF into a byte vector. The screen description goes first, then each
 * frame as an optional control extension, an image description and its lines. The flag ok carries
 * the first failure forward, so later writes are skipped while the cleanup still runs.
 */
#include "support/GifFixture.h"

#include <gif_lib.h>

namespace {

int onWrite(GifFileType* gif, const GifByteType* data, int n) {
  // UserData is the vector given to EGifOpen. Returning less than n would tell giflib that the
  // write failed.
  Bytes* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Gives at least 1: 2 entries need 1 bit, 3 need 2, and 256 need 8.
int bitsFor(size_t entries) {
  int bits = 1;
  while ((size_t(1) << bits) < entries) ++bits;
  return bits;
}

// The size is rounded up to a power of two, so 3 colours become 4 with black last. The caller
// frees the map.
ColorMapObject* makeMap(const Bytes& rgb) {
  if (rgb.empty()) return nullptr;
  const size_t n = rgb.size() / 3;
  std::vector<GifColorType> colours(size_t(1) << bitsFor(n));
  for (size_t i = 0; i < n; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  return GifMakeMapObject(int(colours.size()), colours.data());
}

}  // namespace

Bytes GifFixture::encode() const {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, onWrite, &error);
  bool ok = gif != nullptr;
  if (ok) {
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = makeMap(globalPalette);
    ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, background, global) == GIF_OK;
    GifFreeMapObject(global);
  }
  for (const Frame& f : frames) {
    if (!ok) break;
    if (f.delay >= 0 || f.transparent >= 0) {
      GraphicsControlBlock control{};
      control.DisposalMode = DISPOSAL_UNSPECIFIED;
      control.DelayTime = f.delay < 0 ? 0 : f.delay;
      control.TransparentColor = f.transparent;
      GifByteType extension[4];
      const size_t length = EGifGCBToExtension(&control, extension);
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    ColorMapObject* local = makeMap(f.localPalette);
    ok = ok && EGifPutImageDesc(gif, f.x, f.y, f.width, f.height, f.interlaced, local) == GIF_OK;
    GifFreeMapObject(local);
    // For a height of 10, the passes write rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; ok && pass < (f.interlaced ? 4 : 1); ++pass)
      for (int row = f.interlaced ? kStart[pass] : 0; ok && row < f.height; row += f.interlaced ? kStep[pass] : 1)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(row) * size_t(f.width)),
                         f.width) == GIF_OK;
  }
  // Closing also releases giflib's memory, so it runs after a failed write too.
  if (gif && EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  EXPECT_TRUE(ok) << "giflib could not write the fixture";
  return ok ? out : Bytes{};
}
