#pragma once

#include <vector>

// Point sampling of an image into 16-bit samples: destination row r takes source
// row trunc((r + 0.5) / dstHeight * srcHeight), and columns likewise. Each source
// row is read (widened to 16 bits) once, through the row source, and only when it
// differs from the previous one.
class ZpImageSampler {
 public:
  using RowSource = int (*)(short* out, int row, void* context);

  ZpImageSampler(RowSource source, void* context, int srcWidth, int srcHeight, int components, int dstWidth,
                 int dstHeight);

  // False when the sizes are unusable or the maps could not be made.
  bool isValid() const { return valid_; }

  // dstWidth * components samples of destination row r into out; false on failure.
  bool produceRow(int r, short* out);

  // The source row (or column) that destination row i of dst takes from src.
  static int sourceIndex(int i, int dst, int src);

 private:
  RowSource source_;
  void* context_;
  int srcHeight_, components_, dstWidth_, dstHeight_;
  bool sameWidth_;
  bool valid_;
  std::vector<int> columns_;  // source column per destination column
  std::vector<short> row_;    // the last source row read
  int lastRow_;
};
