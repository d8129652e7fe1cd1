#pragma once

#include <cstdint>
#include <vector>

#include "ZsWin32Types.h"

// Loads the dashboard's bitmap library of a size class and depth, with the positions
// library, and copies their bitmaps and tables out of them.
class ZpWin32PanelGraphics {
public:
  ZpWin32PanelGraphics() = default;
  virtual ~ZpWin32PanelGraphics();
  ZpWin32PanelGraphics(const ZpWin32PanelGraphics&) = delete;
  ZpWin32PanelGraphics& operator=(const ZpWin32PanelGraphics&) = delete;

  // The library names of a size class (0 large, 1 medium, 2 small) and depth.
  static const char* bitmapLibrary(int32_t sizeClass, bool eightBit);
  static constexpr const char* kPositionsLibrary = "hv10_graphicspos.dll";

  virtual bool load(int32_t sizeClass, bool eightBit);
  virtual bool unload();
  virtual HBITMAP loadSprite(int32_t sizeClass, bool eightBit);
  virtual HBITMAP loadMask(int32_t sizeClass);
  // Tables of little-endian 32-bit entries; empty when missing.
  virtual std::vector<uint32_t> loadSpritePositions(int32_t sizeClass);
  virtual std::vector<uint32_t> loadMaskPositions(int32_t sizeClass);
  virtual std::vector<uint32_t> loadSizes(int32_t sizeClass);
  virtual std::vector<uint32_t> loadPositions(int32_t sizeClass);
  virtual void deleteBitmap(HBITMAP bitmap);
  // The bitmap library of the last successful load ("" before one).
  const char* lastBitmapLibrary() const { return mLastLibrary; }

private:
  std::vector<uint32_t> table(const char* large, const char* medium, const char* small, int32_t sizeClass);

  HMODULE mPositions = nullptr;
  HMODULE mBitmaps = nullptr;
  const char* mLastLibrary = "";
};
