/*
 * Makes fonts through GDI, measures them, and turns their glyphs into outlines or coloured
 * bitmaps. Creating a font also sets the code page and 8-bit flags that later outline queries
 * read. Outlines and metrics use one shared screen context, so those methods take the lock and
 * select their font there first. Bitmaps and text measuring use a memory context of their own, and
 * text drawing uses the window's. An outline goes from GetGlyphOutlineW through contourToPolyline,
 * contour by contour, into a ZpGlyphOutline in which the cell height is 1.
 */
#include "ZpWin32FontManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "ZpLog.h"
#include "ZsWin32.h"
#include "contourToPolyline.h"

namespace {

constexpr int kOutlineCellHeight = 128;
constexpr WCHAR kInvalidChar = u'-';

struct LanguageRow {
  char code[3];
  int charset;
  int codePage;
  int eightBit;  // 1: 8-bit glyph path, 0: 16-bit, -1: as before
};

// A -1 row keeps the glyph path of the font created before it: on a Unicode platform, JA after XX
// stays on the 16-bit path, JA after EN on the 8-bit one.
constexpr LanguageRow kLanguages[] = {
    {"EN", 0, 1252, 1},   {"JA", 128, 932, -1}, {"RU", 204, 1251, -1}, {"TR", 162, 1254, -1},
    {"EL", 161, 1253, 1}, {"KO", 130, 949, -1}, {"LV", 186, 1257, -1}, {"LT", 186, 1257, -1},
    {"TH", 222, 874, -1}, {"IW", 177, 1255, 1}, {"AR", 178, 1256, -1}, {"ZH", 136, 950, -1},
    {"L1", 0, 1252, 1},   {"L2", 238, 1250, 1}, {"SX", 2, 1252, 1},    {"XX", 0, 1252, 0},
};
constexpr LanguageRow kOtherLanguage = {"", 0, 1252, 1};

// FIXED holds its fraction first, so {0, 1} is 1.0 and glyphs come out unscaled.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The fraction counts upwards from the signed whole part: -0.5 is value -1 and fract 32768, giving
// -1 + 0.5.
float fixedToFloat(FIXED value)
{
  return static_cast<float>(value.value) + static_cast<float>(value.fract) / 65536.0f;
}

BYTE colourByte(float c)
{
  // Truncates, then clamps: 0.5 gives 127, while 1.2 gives 306 and is held at 255.
  return static_cast<BYTE>(std::clamp(static_cast<int>(c * 255.0f), 0, 255));
}

COLORREF colourOf(const float* c)
{
  return RGB(colourByte(c[0]), colourByte(c[1]), colourByte(c[2]));
}

// count is in codes, so text must hold 2 * count bytes, high byte first: 0x00 0x41 is 'A'.
std::u16string codesToWide(const unsigned char* text, int count)
{
  std::u16string wide;
  if (!text || count <= 0) return wide;
  wide.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) wide[i] = static_cast<char16_t>((text[2 * i] << 8) | text[2 * i + 1]);
  return wide;
}

UINT alignmentOf(const VbString& justify)
{
  if (justify == "CENTER") return DT_CENTER;
  if (justify == "RIGHT") return DT_RIGHT;
  return DT_LEFT;
}

// The text box in calculate mode from (left, top), grown by the border on the right and
// bottom; the font must be selected into dc.
RECT measureBox(HDC dc, const std::u16string& text, UINT alignment, int left, int top, int borderWidth)
{
  RECT rect{left, top, 0, 0};
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, DT_CALCRECT | alignment);
  rect.right += 4 * borderWidth;
  rect.bottom += 4 * borderWidth;
  return rect;
}

}  // namespace

ZpWin32FontManager::~ZpWin32FontManager()
{
  if (mScreen) ReleaseDC(nullptr, mScreen);
}

HDC ZpWin32FontManager::screen()
{
  // Methods that do not hold mLock, such as measureText2D, also come here, so the first use needs
  // a guard of its own.
  std::call_once(mScreenOnce, [this] { mScreen = GetDC(nullptr); });
  return mScreen;
}

int ZpWin32FontManager::isUnicodePlatform()
{
  OSVERSIONINFOA info{};
  // GetVersionExA needs the size filled in beforehand. If the call fails, the platform counts as
  // Unicode.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 1;
  return info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 0 : 1;
}

// Writes state that getGlyphOutline reads, so the caller must hold mLock, as createFont does. Only
// the first two letters count, in either case: "ja_JP" finds the JA row. A null or shorter code is
// taken as EN.
int ZpWin32FontManager::languageToCharset(const char* language)
{
  char code[3] = "EN";
  if (language && language[0] && language[1]) {
    code[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(language[0])));
    code[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(language[1])));
  }
  const LanguageRow* row = &kOtherLanguage;
  for (const LanguageRow& candidate : kLanguages)
    if (std::strcmp(candidate.code, code) == 0) {
      row = &candidate;
      break;
    }
  mCodePage = row->codePage;
  if (row->eightBit >= 0) mEightBitGlyphs = row->eightBit == 1;
  // Comes after the row's own setting, so that it overrides a row asking for the 16-bit path, such
  // as XX.
  if (!isUnicodePlatform()) {
    mEightBitGlyphs = true;
    mConvertCodePage = true;
  }
  return row->charset;
}

HFONT ZpWin32FontManager::createFont(const char* face, const char* language, int pointSize)
{
  std::lock_guard<std::mutex> lock(mLock);
  int charset = languageToCharset(language);
  int height = kOutlineCellHeight;
  if (pointSize != 0) {
    HDC dc = screen();
    // 12 points at 96 dots per inch give 12 * 96 * 10 / 720 = 16 pixels.
    int pixels = pointSize * GetDeviceCaps(dc, LOGPIXELSY) * 10 / 720;
    // Only the difference of the two converted points is used, so an offset origin cancels out.
    POINT points[2] = {{0, pixels}, {0, 0}};
    DPtoLP(dc, points, 2);
    // CreateFont reads a negative height as character height and a positive one, such as
    // kOutlineCellHeight, as cell height.
    height = -(points[0].y - points[1].y);
  }
  return CreateFontA(height, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, static_cast<DWORD>(charset),
                     OUT_TT_ONLY_PRECIS, CLIP_EMBEDDED, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

void ZpWin32FontManager::deleteFont(HFONT font)
{
  if (!font) return;
  std::lock_guard<std::mutex> lock(mLock);
  // Forgotten first, so that the last line does not select a deleted handle again.
  if (font == mCurrentFont) mCurrentFont = nullptr;
  // A font still selected into the screen context could not go.
  SelectObject(screen(), GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  if (mCurrentFont) SelectObject(screen(), mCurrentFont);
}

void ZpWin32FontManager::freeGlyphOutline(ZpGlyphOutline* outline) { delete outline; }

void ZpWin32FontManager::freeFontMetrics(ZpFontMetrics* metrics) { delete metrics; }

ZpFontMetrics* ZpWin32FontManager::getFontMetrics(HFONT font)
{
  std::lock_guard<std::mutex> lock(mLock);
  HDC dc = screen();
  if (!font || !SelectObject(dc, font)) return nullptr;
  TEXTMETRICA text{};
  if (!GetTextMetricsA(dc, &text) || text.tmHeight <= 0) return nullptr;
  auto* metrics = new ZpFontMetrics;
  // Whole percentages of the cell height, rounded down: an ascent of 100 in a height of 128 gives
  // 78.
  metrics->ascent = text.tmAscent * 100 / text.tmHeight;
  metrics->descent = text.tmDescent * 100 / text.tmHeight;
  return metrics;
}

std::vector<ZptVec2f> ZpWin32FontManager::contourToPolyline(float startX, float startY, const void* curves,
                                                            size_t curveBytes)
{
  // Without the leading :: the method would call itself.
  return ::contourToPolyline(startX, startY, curves, curveBytes);
}

ZpGlyphOutline* ZpWin32FontManager::getGlyphOutline(HFONT font, unsigned short code)
{
  std::lock_guard<std::mutex> lock(mLock);
  HDC dc = screen();
  if (!font || !SelectObject(dc, font)) return nullptr;
  UINT character = code;
  if (mEightBitGlyphs && mConvertCodePage) {
    WCHAR wide = code;
    char narrow[8];
    BOOL usedDefault = FALSE;
    // The converted bytes go unused; the call only tells whether the code page has the character.
    // One it lacks becomes "-", the rest are still looked up by their Unicode code.
    int bytes = WideCharToMultiByte(static_cast<UINT>(mCodePage), 0, &wide, 1, narrow, sizeof narrow, "-",
                                    &usedDefault);
    if (bytes <= 0 || usedDefault) {
      ZpLog::postTrace("WideCharToMultByte failed");
      character = kInvalidChar;
    } else {
      ZpLog::postTrace("Conversion Worked!\n");
    }
  }
  GLYPHMETRICS metrics{};
  // Without a buffer the call answers the bytes needed. 0 is a valid answer for a glyph with
  // nothing to draw, such as a space, and still gives an outline with an advance.
  DWORD size = GetGlyphOutlineW(dc, character, GGO_NATIVE, &metrics, 0, nullptr, &kIdentity);
  if (size == GDI_ERROR && mEightBitGlyphs) {
    ZpLog::postTrace("GetGlyphOutline() failed! Using invalidChar.");
    character = kInvalidChar;
    size = GetGlyphOutlineW(dc, character, GGO_NATIVE, &metrics, 0, nullptr, &kIdentity);
  }
  std::vector<unsigned char> buffer;
  if (size != GDI_ERROR && size > 0) {
    buffer.resize(size);
    size = GetGlyphOutlineW(dc, character, GGO_NATIVE, &metrics, size, buffer.data(), &kIdentity);
  }
  // Done before the error return, so that a failed query also leaves the current font selected.
  if (mCurrentFont) SelectObject(dc, mCurrentFont);
  if (size == GDI_ERROR) {
    ZpLog::postTrace("GetGlyphOutline() failed! Ignoring character.");
    return nullptr;
  }
  auto* outline = new ZpGlyphOutline;
  outline->advance = ZptVec2f(static_cast<float>(metrics.gmCellIncX) / kOutlineCellHeight,
                              static_cast<float>(metrics.gmCellIncY) / kOutlineCellHeight);
  size_t at = 0;
  while (buffer.size() - at >= sizeof(TTPOLYGONHEADER)) {
    TTPOLYGONHEADER header;
    std::memcpy(&header, buffer.data() + at, sizeof header);
    // cb counts the header and its curves. A value below the header size could keep the loop in
    // place, and one above the rest would read past the buffer. The check also keeps at within
    // buffer.size(), so the subtraction cannot wrap.
    if (header.cb < sizeof header || header.cb > buffer.size() - at) break;
    outline->contours.push_back(contourToPolyline(fixedToFloat(header.pfxStart.x), fixedToFloat(header.pfxStart.y),
                                                  buffer.data() + at + sizeof header, header.cb - sizeof header));
    at += header.cb;
  }
  return outline;
}

std::unique_ptr<unsigned char[]> ZpWin32FontManager::makeTextBitmap(HFONT font, unsigned short code, float r, float g,
                                                                    float b, int* width, int* height)
{
  *width = *height = 0;
  HDC dc = CreateCompatibleDC(screen());
  if (!dc) return nullptr;
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA text{};
  // oldFont is null both for a null font and for a failed selection; neither leaves anything to
  // put back.
  if (!oldFont || !GetTextMetricsA(dc, &text) || text.tmHeight <= 0) {
    DeleteDC(dc);
    return nullptr;
  }
  int d = text.tmHeight;
  // A bottom-up DIB: its rows in memory already run from the bottom of the glyph up.
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), d, d, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) {
    DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT all{0, 0, d + 1, d + 1};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  WCHAR character = code;
  TextOutW(dc, 0, 0, &character, 1);
  size_t texels = static_cast<size_t>(d) * d;
  std::unique_ptr<unsigned char[]> rgba(new unsigned char[texels * 4]);
  auto const* pixels = static_cast<const uint32_t*>(bits);
  float const channels[3] = {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f)};
  for (size_t i = 0; i < texels; ++i) {
    unsigned v = (pixels[i] >> 16) & 0xFF;  // white text: every channel is the coverage
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = static_cast<unsigned char>(channels[c] * static_cast<float>(v));
    rgba[4 * i + 3] = static_cast<unsigned char>(v);
  }
  // A bitmap cannot be deleted while selected into a context, and its pixels go with it, so the
  // copy into rgba has to be finished by now.
  SelectObject(dc, oldBitmap);
  SelectObject(dc, oldFont);
  DeleteObject(bitmap);
  DeleteDC(dc);
  *width = d;
  *height = d;
  return rgba;
}

void ZpWin32FontManager::drawText2D(HFONT font, const unsigned char* text, int count, const VbString& justify,
                                    const float* background, const float* border, const float* textColour,
                                    int transparent, int x, int y, int borderWidth, HWND window)
{
  HDC dc = GetDC(window);
  if (!dc) return;
  if (font) SelectObject(dc, font);
  UINT alignment = alignmentOf(justify);
  std::u16string wide = codesToWide(text, count);
  RECT rect = measureBox(dc, wide, alignment, x, y, borderWidth);
  if (transparent) {
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, colourOf(background));
  }
  SetTextColor(dc, colourOf(textColour));
  if (borderWidth != 0) {
    HPEN pen = CreatePen(PS_SOLID, borderWidth, colourOf(border));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Rectangle also fills with the current brush; the null brush keeps the background and draws
    // only the frame.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  // With x = 10, a border of 3 and a text 50 wide, the box runs from 10 to 72 and the text from 16
  // to 66.
  rect.left += 2 * borderWidth;
  rect.top += 2 * borderWidth;
  rect.right -= 2 * borderWidth;
  rect.bottom -= 2 * borderWidth;
  DrawTextW(dc, wide.data(), static_cast<int>(wide.size()), &rect, alignment);
  ReleaseDC(window, dc);
}

void ZpWin32FontManager::measureText2D(HFONT font, const unsigned char* text, int count, const VbString& justify,
                                       int borderWidth, int* width, int* height)
{
  *width = *height = 0;
  HDC dc = CreateCompatibleDC(screen());
  if (!dc) return;
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  RECT rect = measureBox(dc, codesToWide(text, count), alignmentOf(justify), 0, 0, borderWidth);
  *width = rect.right - rect.left;
  *height = rect.bottom - rect.top;
  if (oldFont) SelectObject(dc, oldFont);
  DeleteDC(dc);
}

int ZpWin32FontManager::selectFont(HFONT font)
{
  std::lock_guard<std::mutex> lock(mLock);
  if (!font || !SelectObject(screen(), font)) return 0;
  mCurrentFont = font;
  return 1;
}

ZpWin32FontManager* getFontManager()
{
  static ZpWin32FontManager manager;
  return &manager;
}
