// libFuzzer target for a texture's image: the input is the file an ImageTexture's or a
// Background's download leaves. As the player does: the first bytes tell whether the stream
// is an image of a known format, the file is checked, then read with the texture size bound
// and sampled as it is decoded to the power-of-two size the renderer asks for, then resized.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzScratchFolder.h"
#include "ZpImage.h"
#include "ZpTextureImage.h"

// Plug-ins stay loaded for the whole run: libFuzzer reads the coverage counters of every
// instrumented library after each input, and an unloaded one would leave them unmapped.
extern "C" int dlclose(void*) { return 0; }

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "image_fuzz: %s\n", what);
  std::abort();
}

// The power of two nearest size, at most limit: the renderer's choice for a texture, with
// a smaller largest side than the back-end's so that a run stays short.
int powerOfTwo(int size, int limit) {
  int lower = 1;
  while (lower * 2 <= size && lower * 2 <= limit) lower *= 2;
  int const upper = lower * 2;
  return upper <= limit && upper - size < size - lower ? upper : lower;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // What the texture's download checks of its first bytes.
  std::vector<uint8_t> head(data, data + size);
  if (size >= 12) ZpImage::knownFormat(head.data(), static_cast<long>(size));

  const std::string file = fuzzScratchFolder("image_fuzz") + "/texture";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const char* const url = "http://fuzz.invalid/texture";
  // The download's check that the file reads, then its reading at the texture's size.
  const long checked = ZpTextureImage::check(file.c_str(), url);
  ZpImage image(ZpImage::kBottomUp);
  int wantedWidth = 0, wantedHeight = 0;
  image.sampleTo([&](int width, int height, int& sampledWidth, int& sampledHeight) {
    sampledWidth = wantedWidth = powerOfTwo(width, 256);
    sampledHeight = wantedHeight = powerOfTwo(height, 256);
  });
  const long read = ZpTextureImage::read(image, file.c_str(), url);
  if ((read == 1) != (checked == 1)) fail("the check and the reading disagree");
  if (read != 1) return 0;
  const int components = image.getComponents();
  if (image.getWidth() != wantedWidth || image.getHeight() != wantedHeight)
    fail("the image was not read at the size its rule gave");
  if (components < 1 || components > 4 || image.data == nullptr) fail("an image was read without its pixels");
  image.getProperty(ZpImage::kBinaryAlpha);

  // A texture the back-end keeps smaller is resized again.
  if (image.resizeImage(std::max(1, wantedWidth / 2), std::max(1, wantedHeight / 2)) == 1 &&
      (image.getWidth() != std::max(1, wantedWidth / 2) || image.getHeight() != std::max(1, wantedHeight / 2)))
    fail("the resized image is not of the size asked for");
  // Every pixel is read, as the texture's copy reads them.
  const size_t bytes = size_t(image.getWidth()) * size_t(image.getHeight()) * size_t(image.getComponents());
  volatile unsigned sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum = sum + image.data[i];
  ZpImage::freeData(image.getData());
  return 0;
}
