// Conversion throughput in pixels per second ("pixels/s": 1.2G/s is 1200
// megapixels per second) for the layouts the player meets most: RGB bytes into an
// RGBA buffer, and a vertical flip (an upper-left file read into a lower-left
// buffer). Cases with a "fast" argument also run with the raw fast copies off, so
// the general kernel path is measured too. Images are 1024 x 1024.

#include <benchmark/benchmark.h>

#include <vector>

#include "pxlConverter.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 1024;

void report(benchmark::State& state) {
  const double pixels = double(kWidth) * kHeight;
  state.counters["pixels/s"] = benchmark::Counter(pixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

struct FastCopies {
  explicit FastCopies(bool on) { pxlConverter::setFastCopies(on); }
  ~FastCopies() { pxlConverter::setFastCopies(true); }
};

void BM_RGB8toRGBA8(benchmark::State& state) {
  std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3, 7), rgba(size_t(kWidth) * kHeight * 4, 255);
  pxlConverter src(rgb.data(), pxlDataUChar, pxlOrderInterleaved, 3, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  pxlConverter dst(rgba.data(), pxlDataUChar, pxlOrderInterleaved, 4, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  for (auto _ : state) {
    dst = src;
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
  report(state);
}

// RGBA8 upper-left to lower-left: flip in y on the destination side.
void BM_FlipY_RGBA8(benchmark::State& state) {
  FastCopies fast(state.range(0) != 0);
  std::vector<unsigned char> a(size_t(kWidth) * kHeight * 4, 7), b(size_t(kWidth) * kHeight * 4);
  pxlConverter src(a.data(), pxlDataUChar, pxlOrderInterleaved, 4, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  pxlConverter dst(b.data(), pxlDataUChar, pxlOrderInterleaved, 4, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  dst.setFlip(pxlFlipY);
  for (auto _ : state) {
    dst = src;
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  report(state);
}

// Mirror in x: never a raw copy, always the element kernel.
void BM_FlipX_RGBA8(benchmark::State& state) {
  std::vector<unsigned char> a(size_t(kWidth) * kHeight * 4, 7), b(size_t(kWidth) * kHeight * 4);
  pxlConverter src(a.data(), pxlDataUChar, pxlOrderInterleaved, 4, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  pxlConverter dst(b.data(), pxlDataUChar, pxlOrderInterleaved, 4, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  dst.setFlip(pxlFlipX);
  for (auto _ : state) {
    dst = src;
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  report(state);
}

// Same layouts on both sides: one raw copy, or the kernel's contiguous loop.
void BM_Copy_RGBA8(benchmark::State& state) {
  FastCopies fast(state.range(0) != 0);
  std::vector<unsigned char> a(size_t(kWidth) * kHeight * 4, 7), b(size_t(kWidth) * kHeight * 4);
  pxlConverter src(a.data(), pxlDataUChar, pxlOrderInterleaved, 4, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  pxlConverter dst(b.data(), pxlDataUChar, pxlOrderInterleaved, 4, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  for (auto _ : state) {
    dst = src;
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  report(state);
}

// 16-bit samples read as bytes: a type change, kernel only.
void BM_RGB16toRGB8(benchmark::State& state) {
  std::vector<unsigned short> a(size_t(kWidth) * kHeight * 3, 700);
  std::vector<unsigned char> b(size_t(kWidth) * kHeight * 3);
  pxlConverter src(a.data(), pxlDataUShort, pxlOrderInterleaved, 3, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  pxlConverter dst(b.data(), pxlDataUChar, pxlOrderInterleaved, 3, nullptr, kWidth, kHeight, 1, 0, 0, 0, 0);
  for (auto _ : state) {
    dst = src;
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  report(state);
}

}  // namespace

BENCHMARK(BM_RGB8toRGBA8);
BENCHMARK(BM_FlipY_RGBA8)->ArgName("fast")->Arg(1)->Arg(0);
BENCHMARK(BM_FlipX_RGBA8);
BENCHMARK(BM_Copy_RGBA8)->ArgName("fast")->Arg(1)->Arg(0);
BENCHMARK(BM_RGB16toRGB8);
