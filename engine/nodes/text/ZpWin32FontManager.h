#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "VbString.h"
#include "ZpFontMetrics.h"
#include "ZpGlyphOutline.h"
#include "ZptVec2f.h"
#include "ZsWin32Types.h"

// The engine's one font service: fonts by face, language and point size over the window
// layer's fonts, their metrics, glyph outlines and glyph bitmaps, and 2D text boxes.
// Fonts belong to whoever creates them and go back through deleteFont. The language of
// the last font created rules every later glyph query. Every scene asks from its own
// thread: the language state and the screen context's selection are used under one lock.
class ZpWin32FontManager {
public:
  ZpWin32FontManager() = default;
  virtual ~ZpWin32FontManager();
  ZpWin32FontManager(ZpWin32FontManager const&) = delete;
  ZpWin32FontManager& operator=(ZpWin32FontManager const&) = delete;

  // A TrueType font of the face, with the language's character set; pointSize 0 makes the
  // 128-pixel cell of outline fonts, any other size a character height at the screen's
  // resolution. Null when no such face exists.
  virtual HFONT createFont(const char* face, const char* language, int pointSize);
  virtual void deleteFont(HFONT font);
  virtual void freeGlyphOutline(ZpGlyphOutline* outline);
  virtual void freeFontMetrics(ZpFontMetrics* metrics);
  // A new record (free it with freeFontMetrics); null when the font is unusable.
  virtual ZpFontMetrics* getFontMetrics(HFONT font);
  virtual std::vector<ZptVec2f> contourToPolyline(float startX, float startY, const void* curves, size_t curveBytes);
  // The glyph of a Unicode code (free it with freeGlyphOutline), or null when there is
  // none to draw. On the 8-bit glyph path a glyph the font lacks is drawn as "-".
  virtual ZpGlyphOutline* getGlyphOutline(HFONT font, unsigned short code);
  // The glyph on a square of the cell height, rows bottom-up, 4 bytes a texel: each
  // pixel's coverage v gives (r*v, g*v, b*v, v). Null when the font is unusable.
  virtual std::unique_ptr<unsigned char[]> makeTextBitmap(HFONT font, unsigned short code, float r, float g, float b,
                                                          int* width, int* height);
  // Draws count big-endian 2-byte codes as a text box at (x, y) of the window's client
  // area: lines at "\n", aligned by justify ("LEFT", "CENTER", "RIGHT"), on the background
  // unless transparent, within a border of borderWidth pixels in the border colour. The box
  // is 4 x borderWidth larger than the text each way and the text 2 x borderWidth inside.
  virtual void drawText2D(HFONT font, const unsigned char* text, int count, const VbString& justify,
                          const float* background, const float* border, const float* textColour, int transparent,
                          int x, int y, int borderWidth, HWND window);
  // The size of the box that drawText2D would draw.
  virtual void measureText2D(HFONT font, const unsigned char* text, int count, const VbString& justify,
                             int borderWidth, int* width, int* height);
  virtual int selectFont(HFONT font);
  virtual HFONT getCurrentFont() { return mCurrentFont; }
  // 0 on the 8-bit platform family, else 1.
  virtual int isUnicodePlatform();

  // The language state the last createFont left.
  int codePage() const { return mCodePage; }
  bool eightBitGlyphs() const { return mEightBitGlyphs; }
  bool convertsCodePage() const { return mConvertCodePage; }

protected:
  // Sets the language state for a language code and answers its character set.
  int languageToCharset(const char* language);
  // The whole-screen context, taken on first use: the display is chosen after load.
  HDC screen();

private:
  std::mutex mLock;
  std::once_flag mScreenOnce;
  HDC mScreen = nullptr;
  HFONT mCurrentFont = nullptr;
  bool mEightBitGlyphs = false;
  bool mConvertCodePage = false;
  int mCodePage = 1252;
};

ZpWin32FontManager* getFontManager();
