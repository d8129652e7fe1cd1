// Megapixels per second decoding a 2048 x 2048 photo-like PNG and JPEG: through
// ZpImage (file read, plug-in decode, page conversion into the player's bottom-up
// buffer) and, for comparison, the codec library alone decoding from memory.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <stdlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ZpImage.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int kSide = 2048;
// 2048 x 2048 is 4,194,304 pixels, so one decoded picture counts as about 4.19 megapixels.
constexpr double kMegapixels = double(kSide) * kSide / 1e6;

// Smooth gradients with a little noise: compresses like a photograph, not like
// a flat fill.
Bytes picture(int channels) {
  // The fixed seed gives the same noise on every run, so the encoded files and their sizes stay
  // comparable between runs of one build.
  std::mt19937 rng(3);
  Bytes out(size_t(kSide) * kSide * size_t(channels));
  size_t at = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double u = x / double(kSide), v = y / double(kSide);
      // Each colour swings around 128 by at most 100, 90 and 80; the fourth value, used for alpha,
      // falls from 255 at y = 0 towards 195 at the last row.
      const double base[4] = {128 + 100 * std::sin(6 * u + 2 * v), 128 + 90 * std::cos(5 * v - 3 * u),
                              128 + 80 * std::sin(9 * u * v + 1), 255 - 60 * v};
      // The noise adds -4 to 4 to each sample. One number is drawn per channel, so the
      // three-channel and four-channel pictures share the gradients but not the noise after the
      // first pixel.
      for (int c = 0; c < channels; ++c)
        out[at++] = static_cast<unsigned char>(std::lround(base[c]) + int(rng() % 9) - 4);
    }
  return out;
}

// Returns an empty vector when the second, writing call fails.
Bytes encodePng(const Bytes& pixels, int channels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no memory given, this call only reports in size how many bytes the PNG needs; the next
  // one writes them. The row stride of 0 means tightly packed rows.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

Bytes encodeJpeg(const Bytes& pixels) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates the memory itself and grows it as needed.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kSide;
  cinfo.image_height = kSide;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
  // jpeg_set_quality has to follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(cinfo.next_scanline) * kSide * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size hold their final values only after jpeg_finish_compress. Destroying the
  // compressor does not free the buffer, so it is copied and then freed here.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// Holds each encoded picture twice: in memory for the codec-only runs and as a file for the runs
// through ZpImage. Destruction removes the directory with the files.
struct Fixtures {
  std::string dir;
  Bytes rgbPng, rgbaPng, jpeg;
  std::string rgbPngPath, rgbaPngPath, jpegPath;

  Fixtures() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/hvpl_bench_XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern then holds the real directory
    // name.
    if (mkdtemp(pattern.data())) dir = pattern;
    const Bytes rgb = picture(3), rgba = picture(4);
    rgbPng = encodePng(rgb, 3);
    rgbaPng = encodePng(rgba, 4);
    jpeg = encodeJpeg(rgb);
    rgbPngPath = save("picture.png", rgbPng);
    rgbaPngPath = save("picture-alpha.png", rgbaPng);
    jpegPath = save("picture.jpg", jpeg);
  }
  ~Fixtures() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string save(const char* name, const Bytes& b) const {
    const std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so its data is flushed before the
    // path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
  }
};

// Built on the first call and shared by all benchmarks. They call it before their timing loop, so
// drawing and encoding the pictures is not measured.
const Fixtures& fixtures() {
  static const Fixtures f;
  return f;
}

void rate(benchmark::State& state, size_t fileBytes) {
  // The counter is multiplied by the iterations and divided by the measured time: 10 iterations in
  // 0.2 s give about 210 Mpixel/s.
  state.counters["Mpixel/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_KB"] = double(fileBytes) / 1024;
}

void readThroughPlayer(benchmark::State& state, const std::string& path, size_t fileBytes, int components) {
  for (auto _ : state) {
    // A fresh image for each iteration puts its construction and destruction inside the measured
    // time.
    ZpImage image(ZpImage::kBottomUp);
    const char* name = path.c_str();
    if (image.readImage(name) != 1 || image.getComponents() != components) {
      // SkipWithError only marks the run as failed; the break is what leaves the loop.
      state.SkipWithError("the image did not read");
      break;
    }
    benchmark::DoNotOptimize(image.data);
  }
  rate(state, fileBytes);
}

void BM_PlayerReadPngRGB(benchmark::State& state) {
  readThroughPlayer(state, fixtures().rgbPngPath, fixtures().rgbPng.size(), 3);
}
void BM_PlayerReadPngRGBA(benchmark::State& state) {
  readThroughPlayer(state, fixtures().rgbaPngPath, fixtures().rgbaPng.size(), 4);
}
void BM_PlayerReadJpeg(benchmark::State& state) {
  readThroughPlayer(state, fixtures().jpegPath, fixtures().jpeg.size(), 3);
}

void BM_LibpngAloneRGB(benchmark::State& state) {
  const Bytes& file = fixtures().rgbPng;
  // Allocated once outside the loop, so the codec's figure contains no allocation of the output
  // pixels.
  Bytes out(size_t(kSide) * kSide * 3);
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    // Reading the header overwrites format with the file's own, so the wanted one is set
    // afterwards.
    image.format = PNG_FORMAT_RGB;
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
      state.SkipWithError("libpng failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  rate(state, file.size());
}

void BM_LibjpegAlone(benchmark::State& state) {
  const Bytes& file = fixtures().jpeg;
  Bytes out(size_t(kSide) * kSide * 3);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header picks a default output colour space; the override counts only between it
    // and jpeg_start_decompress.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
    // row. All rows must be read before jpeg_finish_decompress.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.data() + size_t(cinfo.output_scanline) * kSide * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(out.data());
  }
  rate(state, file.size());
}

BENCHMARK(BM_PlayerReadPngRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerReadPngRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerReadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngAloneRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);

}  // namespace
