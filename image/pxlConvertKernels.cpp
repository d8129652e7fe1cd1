// Element conversion kernels: one per destination type, each with a loop pair per
// source type, so that no per-element type dispatch happens. Values move as plain
// numeric conversions: low bits kept, floating values truncated toward zero.

#include "detail/pxlConvertWalk.h"
#include "detail/pxlElementIO.h"

namespace {

using pxl_detail::load;
using pxl_detail::store;

template <int D, int S>
void convertRow(unsigned char* dst, int64_t d, int64_t dStep, const unsigned char* src, int64_t s, int64_t sStep,
                int64_t n) {
  if (dStep == 1 && sStep == 1) {
    if constexpr (D != pxlDataBit && S != pxlDataBit) {
      // Contiguous rows of whole elements: plain pointers let the compiler vectorise.
      unsigned char* dp = dst + d * int64_t(sizeof(typename pxl_detail::Elem<D>::T));
      const unsigned char* sp = src + s * int64_t(sizeof(typename pxl_detail::Elem<S>::T));
      for (int64_t k = 0; k < n; ++k) store<D>(dp, k, load<S>(sp, k));
    } else {
      for (int64_t k = 0; k < n; ++k) store<D>(dst, d + k, load<S>(src, s + k));
    }
  } else {
    for (int64_t k = 0; k < n; ++k) store<D>(dst, d + k * dStep, load<S>(src, s + k * sStep));
  }
}

template <int D, int S>
void runPair(pxlConvertWalk& w) {
  do {
    int64_t dPlane = w.dstPassStart, sPlane = w.srcPassStart;
    for (int p = 0; p < w.nz; ++p) {
      int64_t dRow = dPlane, sRow = sPlane;
      for (int r = 0; r < w.ny; ++r) {
        convertRow<D, S>(w.dstData, dRow, w.dstStep, w.srcData, sRow, w.srcStep, w.rowLen);
        dRow += w.dstYStride;
        sRow += w.srcYStride;
      }
      dPlane += w.dstZStride;
      sPlane += w.srcZStride;
    }
  } while (w.nextPass());
}

template <int D>
void kernel(pxlConvertWalk& w) {
  switch (w.srcType) {
    case pxlDataBit: runPair<D, pxlDataBit>(w); break;
    case pxlDataUChar: runPair<D, pxlDataUChar>(w); break;
    case pxlDataChar: runPair<D, pxlDataChar>(w); break;
    case pxlDataUShort: runPair<D, pxlDataUShort>(w); break;
    case pxlDataShort: runPair<D, pxlDataShort>(w); break;
    case pxlDataUInt: runPair<D, pxlDataUInt>(w); break;
    case pxlDataInt: runPair<D, pxlDataInt>(w); break;
    case pxlDataFloat: runPair<D, pxlDataFloat>(w); break;
    case pxlDataDouble: runPair<D, pxlDataDouble>(w); break;
    default: break;  // an unknown source type converts nothing
  }
}

}  // namespace

void pxlConvertKernel(pxlConvertWalk& w) {
  switch (w.dstType) {
    case pxlDataBit: kernel<pxlDataBit>(w); break;
    case pxlDataUChar: kernel<pxlDataUChar>(w); break;
    case pxlDataChar: kernel<pxlDataChar>(w); break;
    case pxlDataUShort: kernel<pxlDataUShort>(w); break;
    case pxlDataShort: kernel<pxlDataShort>(w); break;
    case pxlDataUInt: kernel<pxlDataUInt>(w); break;
    case pxlDataInt: kernel<pxlDataInt>(w); break;
    case pxlDataFloat: kernel<pxlDataFloat>(w); break;
    case pxlDataDouble: kernel<pxlDataDouble>(w); break;
    default: break;
  }
}
