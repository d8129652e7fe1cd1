#include "ZpWin32PanelGraphics.h"

#include <cstring>

#include "ZsWin32.h"

namespace {

const char* byClass(int32_t sizeClass, const char* large, const char* medium, const char* small)
{
  return sizeClass == 0 ? large : sizeClass == 1 ? medium : small;
}

}  // namespace

ZpWin32PanelGraphics::~ZpWin32PanelGraphics() { unload(); }

const char* ZpWin32PanelGraphics::bitmapLibrary(int32_t sizeClass, bool eightBit)
{
  if (eightBit) return byClass(sizeClass, "hv10_graphicslarge8.dll", "hv10_graphicsmed8.dll", "hv10_graphicssmall8.dll");
  return byClass(sizeClass, "hv10_graphicslarge16.dll", "hv10_graphicsmed16.dll", "hv10_graphicssmall16.dll");
}

bool ZpWin32PanelGraphics::load(int32_t sizeClass, bool eightBit)
{
  if (mBitmaps) return true;
  if (!mPositions) mPositions = LoadLibraryA(kPositionsLibrary);
  if (!mPositions) return false;
  mBitmaps = LoadLibraryA(bitmapLibrary(sizeClass, eightBit));
  if (mBitmaps) mLastLibrary = bitmapLibrary(sizeClass, eightBit);
  return mBitmaps != nullptr;
}

bool ZpWin32PanelGraphics::unload()
{
  bool bitmaps = false;
  bool positions = false;
  if (mBitmaps && FreeLibrary(mBitmaps)) {
    mBitmaps = nullptr;
    bitmaps = true;
  }
  if (mPositions && FreeLibrary(mPositions)) {
    mPositions = nullptr;
    positions = true;
  }
  return positions || bitmaps;
}

HBITMAP ZpWin32PanelGraphics::loadSprite(int32_t sizeClass, bool eightBit)
{
  if (!mBitmaps) return nullptr;
  if (eightBit) {
    const char* name = byClass(sizeClass, "LARGESPRITE8", "MEDIUMSPRITE8", "SMALLSPRITE8");
    return static_cast<HBITMAP>(
        LoadImageA(mBitmaps, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_DEFAULTSIZE));
  }
  return LoadBitmapA(mBitmaps, byClass(sizeClass, "LARGESPRITE", "MEDIUMSPRITE", "SMALLSPRITE"));
}

HBITMAP ZpWin32PanelGraphics::loadMask(int32_t sizeClass)
{
  if (!mBitmaps) return nullptr;
  return LoadBitmapA(mBitmaps, byClass(sizeClass, "LARGEMASK", "MEDIUMMASK", "SMALLMASK"));
}

std::vector<uint32_t> ZpWin32PanelGraphics::table(const char* large, const char* medium, const char* small,
                                                  int32_t sizeClass)
{
  std::vector<uint32_t> entries;
  if (!mPositions) return entries;
  HRSRC found = FindResourceA(mPositions, byClass(sizeClass, large, medium, small), "POSITIONS");
  if (!found) return entries;
  const DWORD size = SizeofResource(mPositions, found);
  HGLOBAL loaded = LoadResource(mPositions, found);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  if (!bytes || size < 4) return entries;
  entries.resize(size / 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    const unsigned char* p = bytes + i * 4;
    entries[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
  }
  return entries;
}

std::vector<uint32_t> ZpWin32PanelGraphics::loadSpritePositions(int32_t sizeClass)
{
  return table("LARGESPRITEPOS", "MEDIUMSPRITEPOS", "SMALLSPRITEPOS", sizeClass);
}

std::vector<uint32_t> ZpWin32PanelGraphics::loadMaskPositions(int32_t sizeClass)
{
  return table("LARGEMASKPOS", "MEDIUMMASKPOS", "SMALLMASKPOS", sizeClass);
}

std::vector<uint32_t> ZpWin32PanelGraphics::loadSizes(int32_t sizeClass)
{
  return table("LARGESIZES", "MEDIUMSIZES", "SMALLSIZES", sizeClass);
}

std::vector<uint32_t> ZpWin32PanelGraphics::loadPositions(int32_t sizeClass)
{
  return table("LARGEPOSITIONS", "MEDIUMPOSITIONS", "SMALLPOSITIONS", sizeClass);
}

void ZpWin32PanelGraphics::deleteBitmap(HBITMAP bitmap)
{
  if (bitmap) DeleteObject(bitmap);
}
