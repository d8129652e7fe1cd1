/*
 * Pairs a plain MemoryImage record with a pxlFile subclass that looks its record up by path. The
 * record belongs to a shared static store and not to the file object, so a test can set sizes and
 * statuses before the library opens a file, and read bytes and counters after the object is gone.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pxlFile.h"

// An image file kept in memory, keyed by path, for tests of the file framework.
// Pixels are unsigned chars, interleaved, stored in the image's orientation.
struct MemoryImage {
  pxlSize dims{0, 0, 0, 0};
  pxlSize page{0, 0, 0, 0};
  pxlOrientation orientation = pxlOrientUpperLeft;
  pxlColorModel model = pxlCMRGB;
  int images = 1;
  std::vector<unsigned char> bytes;
  // Anything but pxlSuccess here is returned by openFile, before it copies the layout.
  pxlStatus openStatus = pxlSuccess;
  pxlStatus createStatus = pxlSuccess;

  // What the file object was asked.
  struct PageCall {
    bool write;
    int x, y, z, c, nx, ny, nz, nc;
  };
  std::vector<PageCall> calls;
  int flushes = 0, closes = 0;
  double statMin = 0, statMax = 0;
  bool hasStat = false;

  unsigned char& at(int x, int y, int z, int c) {
    // No bounds check: callers test the range first. With dims 4 x 3 x 1 and 3 channels, at(1, 2,
    // 0, 1) is byte ((0 * 3 + 2) * 4 + 1) * 3 + 1 = 28.
    return bytes[((size_t(z) * dims.y + y) * dims.x + x) * dims.c + c];
  }
};

class MemoryFile : public pxlFile {
 public:
  static std::map<std::string, MemoryImage>& store();
  static int live;  // objects not yet deleted
  static const pxlClassList classList;

  MemoryFile() { ++live; }
  static pxlFile* make() { return new MemoryFile; }

  const pxlClassList* getClassId() override { return &classList; }
  pxlStatus flush() override;
  pxlStatus getPage(void* buffer, int x, int y, int z, int c, int nx, int ny, int nz, int nc) override;
  pxlStatus setPage(const void* buffer, int x, int y, int z, int c, int nx, int ny, int nz, int nc) override;
  int getNumImgs() override { return image().images; }
  int getCurrentImg() override { return current_; }
  pxlStatus setCurrentImg(int index) override;
  pxlStatus getStatMinMax(double& lo, double& hi) override;
  pxlStatus setStatMinMax(double lo, double hi) override;

 protected:
  ~MemoryFile() override { --live; }
  pxlStatus openFile() override;
  pxlStatus createFile() override;
  pxlStatus closeFile() override;

 private:
  MemoryImage& image() { return store()[fileName_ ? fileName_ : ""]; }
  int current_ = 0;
};
