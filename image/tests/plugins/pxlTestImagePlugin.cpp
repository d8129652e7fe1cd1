// Test plug-in for the image tests: reads the little format of
// support/pxlTestImage.h. Built twice: HVPL_TEST_PALETTE unset registers "tstimg";
// set, it registers "GIF" and "PNG", whose names steer the player's transparency
// handling. Everything is file-local so the two builds cannot clash.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "pxlColormap.h"
#include "pxlFile.h"
#include "pxlFormat.h"
#include "support/pxlTestImage.h"

namespace {

// openFile decodes the header into h_, and the other methods answer from there. Choosing an image
// just changes current_; the pixels stay on disk until getPage reads them.
class TestImageFile : public pxlFile {
 public:
  using pxlFile::getItem;
  using pxlFile::setItem;

  ~TestImageFile() override { delete map_; }

  int getNumImgs() override { return h_[kTiNumImages]; }
  int getCurrentImg() override { return current_; }
  // An index out of range leaves the current image alone. With three images, 0 to 2 are accepted.
  pxlStatus setCurrentImg(int index) override {
    if (index < 0 || index >= h_[kTiNumImages]) return pxlImageIndexRange;
    current_ = index;
    return pxlSuccess;
  }

  // The map stays the property of this object, so the caller must not delete it or use it after
  // the file object is gone.
  pxlStatus getColormap(const pxlColormap*& map) override {
    if (!map_) return pxlUnsupportedByFormat;
    map = map_;
    return pxlSuccess;
  }

  // The tag fixes which pointers are taken from the argument list, so callers must pass exactly
  // those types in that order.
  pxlStatus getItem(int tag, pxlItemArgs& a) override {
    switch (tag) {
      case 0: *va_arg(a.list, int*) = h_[kTiTransparent]; return pxlSuccess;
      case 1: *va_arg(a.list, int*) = h_[kTiQuality]; return pxlSuccess;
      case 3:
        // A negative duration in the header means the image has none: the call fails and the
        // caller's variable is not written.
        if (h_[kTiDuration] < 0) return pxlGetFieldFailed;
        *va_arg(a.list, int*) = h_[kTiDuration];
        return pxlSuccess;
      case 6: *va_arg(a.list, int*) = h_[kTiPosX]; return pxlSuccess;
      case 7: *va_arg(a.list, int*) = h_[kTiPosY]; return pxlSuccess;
      // The present flag comes from the header and the count from the table, so a test can set
      // them independently. The table pointer leads into alpha_ and is valid only while this
      // object lives.
      case 12: {
        int* present = va_arg(a.list, int*);
        int* count = va_arg(a.list, int*);
        unsigned char** table = va_arg(a.list, unsigned char**);
        *present = h_[kTiAlphaPresent];
        *count = int(alpha_.size());
        *table = alpha_.empty() ? nullptr : alpha_.data();
        return pxlSuccess;
      }
      default: return pxlUnsupportedByFormat;
    }
  }

  // Takes the quality by value, where getItem takes a pointer. The change lives in h_ and is seen
  // by a later getItem, but the file is not written.
  pxlStatus setItem(int tag, pxlItemArgs& a) override {
    if (tag != 1) return pxlUnsupportedByFormat;
    h_[kTiQuality] = va_arg(a.list, int);
    return pxlSuccess;
  }

  // Reads the requested box row by row and packs it into buffer with no gaps, nc bytes per pixel.
  // Each row is read with all C channels and the wanted ones are picked out afterwards.
  pxlStatus getPage(void* buffer, int x, int y, int z, int c, int nx, int ny, int nz, int nc) override {
    const int64_t X = h_[kTiX], Y = h_[kTiY], Z = h_[kTiZ], C = h_[kTiC];
    // Images lie back to back. With X 4, Y 3, Z 1 and C 3 each takes 36 bytes, so image 2 starts
    // 72 bytes after pixelsAt_.
    const int64_t image = pixelsAt_ + int64_t(current_) * X * Y * Z * C;
    std::vector<unsigned char> row(size_t(nx * C));
    unsigned char* out = static_cast<unsigned char*>(buffer);
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j) {
        // In that same layout, x 1 and y 2 of plane 0 give ((0 * 3 + 2) * 4 + 1) * 3 = 27 bytes
        // into the image.
        const int64_t at = image + (((int64_t(z) + k) * Y + y + j) * X + x) * C;
        if (std::fseek(f_, long(at), SEEK_SET) != 0 || std::fread(row.data(), 1, row.size(), f_) != row.size())
          return pxlPrematureEOF;
        // With C 3, c 1 and nc 1 this takes bytes 1, 4, 7 and so on from the row. The range c to c
        // + nc must lie within C.
        for (int i = 0; i < nx; ++i)
          for (int ch = 0; ch < nc; ++ch)
            out[((size_t(k) * ny + j) * nx + i) * nc + ch] = row[size_t(i * C + c + ch)];
      }
    return pxlSuccess;
  }

 protected:
  pxlStatus openFile() override {
    f_ = std::fopen(fileName_, "rb");
    if (!f_) return pxlOpenFailed;
    char magic[8];
    unsigned char raw[4 * kTiFieldCount];
    if (std::fread(magic, 1, 8, f_) != 8 || std::memcmp(magic, kTestImageMagic, 8) != 0 ||
        std::fread(raw, 1, sizeof raw, f_) != sizeof raw)
      return pxlBadFileFormat;
    // Fields are assembled low byte first, so the host's byte order does not matter. Four 0xFF
    // bytes give -1, which is how a field can be negative.
    for (int i = 0; i < kTiFieldCount; ++i)
      h_[i] = int32_t(uint32_t(raw[4 * i]) | uint32_t(raw[4 * i + 1]) << 8 | uint32_t(raw[4 * i + 2]) << 16 |
                      uint32_t(raw[4 * i + 3]) << 24);
    const int entries = h_[kTiColormapLength];
    // Checked before the vectors are sized, because a negative count cast to size_t would become
    // enormous.
    if (entries < 0 || entries > 4096 || h_[kTiAlphaCount] < 0 || h_[kTiAlphaCount] > 4096) return pxlBadFileFormat;
    std::vector<unsigned char> rgb(size_t(entries) * 3);
    alpha_.resize(size_t(h_[kTiAlphaCount]));
    // With no entries and no alpha both reads ask for 0 bytes and return 0, so the test passes.
    if (std::fread(rgb.data(), 1, rgb.size(), f_) != rgb.size() ||
        std::fread(alpha_.data(), 1, alpha_.size(), f_) != alpha_.size())
      return pxlBadFileFormat;
    // Without entries map_ stays null, and getColormap then reports that there is no map.
    if (entries > 0) {
      map_ = new pxlColormap(3, pxlDataUChar, 0, entries - 1);
      for (int i = 0; i < entries; ++i)
        for (int ch = 0; ch < 3; ++ch) map_->setVal(rgb[size_t(i * 3 + ch)], i, ch);
    }
    // Must follow the colormap and alpha reads, whose lengths vary: the position reached here is
    // the first pixel of image 0.
    pixelsAt_ = std::ftell(f_);
    // Sizes are taken as the header states them: refusing impossible ones is the
    // reader's job, and the tests check that it does.
    dimensions_ = pxlSize(h_[kTiX], h_[kTiY], h_[kTiZ], h_[kTiC]);
    pageDimensions_ = pxlSize(h_[kTiX], h_[kTiRowsPerPage], 1, h_[kTiC]);
    dataType_ = pxlDataUChar;
    order_ = pxlOrderInterleaved;
    colorModel_ = pxlColorModel(h_[kTiModel]);
    orientation_ = pxlOrientation(h_[kTiOrientation]);
    compression_ = pxlCompNone;
    return pxlSuccess;
  }

  // Clearing the pointer makes a second call harmless.
  pxlStatus closeFile() override {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    return pxlSuccess;
  }

 private:
  std::FILE* f_ = nullptr;
  // Zeroed, so before a file is opened the image count is 0 and setCurrentImg rejects any index.
  int h_[kTiFieldCount] = {};
  int current_ = 0;
  long pixelsAt_ = 0;
  pxlColormap* map_ = nullptr;
  std::vector<unsigned char> alpha_;
};

// Describes a read-only format of uncompressed, interleaved unsigned bytes, with no limit on size,
// orientation or colour model.
class TestImageFormat : public pxlFormat {
 public:
  explicit TestImageFormat(const char* name) : pxlFormat(name) {}
  int typeIsSupported(pxlDataType t) override { return t == pxlDataUChar; }
  int orderIsSupported(pxlOrder o) override { return o == pxlOrderInterleaved; }
  int orientationIsSupported(pxlOrientation) override { return 1; }
  int colorModelIsSupported(pxlColorModel) override { return 1; }
  int compressionIsSupported(pxlCompression c) override { return c == pxlCompNone; }
  int sizeIsSupported(int, int, int, int, pxlOrientation) override { return 1; }
  int pagingIsSupported() override { return 1; }
  int pageSizeIsSupported(int, int, int, int, int, int, int, int, pxlOrientation) override { return 1; }
  int randomAccessReadIsSupported() override { return 1; }
  int randomAccessWriteIsSupported() override { return 0; }
  pxlDataType getPreferredType() override { return pxlDataUChar; }
  pxlOrder getPreferredOrder() override { return pxlOrderInterleaved; }
  pxlOrientation getPreferredOrientation() override { return pxlOrientUpperLeft; }
  pxlColorModel getPreferredColorModel(int) override { return pxlCMRGB; }
  pxlCompression getPreferredCompression() override { return pxlCompNone; }
  void getPreferredPageSize(int x, int, int, int c, int& px, int& py, int& pz, int& pc, pxlOrientation) override {
    px = x, py = 1, pz = 1, pc = c;
  }
  // The nothrow form returns null when memory runs out, instead of throwing through the library.
  pxlFile* newFileObj() override { return new (std::nothrow) TestImageFile; }
};

#ifdef HVPL_TEST_PALETTE
// Both names share one reader, and constructing the objects as the plug-in loads is what registers
// them.
TestImageFormat gGif("GIF");
TestImageFormat gPng("PNG");
#else
TestImageFormat gFormat("tstimg");
#endif

}  // namespace
