/*
 * Draws text boxes through the font manager into a headless window, reads the pixels back and
 * compares them with the measured sizes, with exact colours and with a stored picture. The fixture
 * makes a new window and font for each test; draw() and measure() encode the text the same way, so
 * that their results can be compared. inkBox() and count() reduce the pixels to an extent or a
 * number. Drawings pile up in the window until clear(), so a test that looks at one box after
 * another clears in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "PngImage.h"
#include "ZpWin32FontManager.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

// Pixels read back are 0xRRGGBB, while the colours handed to the manager are three floats,
// normally from 0 to 1.
constexpr uint32_t kWhite = 0xffffff;
const float kRed[3] = {1, 0, 0};
const float kBlack[3] = {0, 0, 0};
const float kYellow[3] = {1, 1, 0};

ZpWin32FontManager& manager() { return *getFontManager(); }

// Big-endian 2-byte codes of ASCII text.
std::vector<unsigned char> codes(const std::string& text)
{
  // "ab" becomes 00 61 00 62. A line break is encoded like any other character, as 00 0A.
  std::vector<unsigned char> out;
  for (char c : text) {
    out.push_back(0);
    out.push_back(static_cast<unsigned char>(c));
  }
  return out;
}

// A white headless window to draw text boxes in, and a 12-point Arial.
class Text2D : public testing::Test {
protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  void SetUp() override
  {
    // The screen has to be set up before the window is created on it, and the class registered
    // before the window names it.
    ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(800, 600, 32));
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Text2DTest";
    RegisterClassA(&wc);
    // A plain popup has no caption or frame, so its client area is the full 320 x 200 that
    // pixels() expects and inkBox() indexes by.
    window = CreateWindowExA(0, "Text2DTest", "text", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ZsTestDriver::pumpUntilIdle();
    font = manager().createFont("Arial", "EN", 12);
    ASSERT_NE(font, nullptr);
    clear();
  }
  void TearDown() override
  {
    manager().deleteFont(font);
    // The window goes before its class, since a class with a living window cannot be unregistered,
    // and the next test registers the same name again.
    DestroyWindow(window);
    ZsTestDriver::pumpUntilIdle();
    UnregisterClassA("Text2DTest", nullptr);
  }

  void clear()
  {
    HDC dc = GetDC(window);
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(window, dc);
  }
  void draw(const std::string& text, const char* justify, int x, int y, int border, int transparent,
            const float* textColour = kBlack, const float* background = kYellow, const float* borderColour = kRed)
  {
    std::vector<unsigned char> c = codes(text);
    // The manager takes the background, border and text colours in that order, unlike this
    // helper's parameters. The length is in characters, so it is text.size() and not the doubled
    // c.size().
    manager().drawText2D(font, c.data(), static_cast<int>(text.size()), justify, background, borderColour, textColour,
                         transparent, x, y, border, window);
  }
  SIZE measure(const std::string& text, const char* justify, int border)
  {
    std::vector<unsigned char> c = codes(text);
    SIZE size{};
    int width = 0, height = 0;
    manager().measureText2D(font, c.data(), static_cast<int>(text.size()), justify, border, &width, &height);
    size.cx = width;
    size.cy = height;
    return size;
  }
  std::vector<uint32_t> pixels()
  {
    int width = 0, height = 0;
    std::vector<uint32_t> out = ZsTestDriver::readClient(window, width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    return out;
  }
  // The box of pixels of another colour than background; left > right when none.
  static RECT inkBox(const std::vector<uint32_t>& p, uint32_t background = kWhite, RECT within = {0, 0, kWidth, kHeight})
  {
    // Starts inside out, so the first differing pixel sets all four sides. Right and bottom lie
    // one past the last pixel, which makes right - left the width: a single pixel at (20, 30)
    // gives 20, 30, 21, 31.
    RECT box{kWidth, kHeight, -1, -1};
    for (int y = within.top; y < within.bottom; ++y)
      for (int x = within.left; x < within.right; ++x)
        if (p[static_cast<size_t>(y) * kWidth + x] != background) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  // The whole colour has to match, so blended shades at the edges of letters are not counted.
  static int count(const std::vector<uint32_t>& p, uint32_t rgb) { return static_cast<int>(std::count(p.begin(), p.end(), rgb)); }

  HWND window = nullptr;
  HFONT font = nullptr;
};

TEST_F(Text2D, BorderTwoGrowsTheBoxByEightAndInsetsTheTextByFour)
{
  // A border of 2 takes 2 pixels of pen and 2 of gap on each side, so 4 on the left and 4 on the
  // right make 8; the height grows likewise.
  SIZE plain = measure("Halvorn", "LEFT", 0);
  SIZE framed = measure("Halvorn", "LEFT", 2);
  EXPECT_GT(plain.cx, 30);
  EXPECT_EQ(framed.cx, plain.cx + 8);
  EXPECT_EQ(framed.cy, plain.cy + 8);

  // Without a border: no rectangle, the opaque cells start at the given point.
  draw("Halvorn", "LEFT", 20, 30, 0, 0);
  std::vector<uint32_t> bare = pixels();
  EXPECT_EQ(count(bare, 0xff0000), 0);
  // The yellow behind the letters differs from white too, so this is the extent of the filled
  // cells, which equals the measured size, and not the outline of the letters.
  RECT cells = inkBox(bare);
  EXPECT_EQ(cells.left, 20);
  EXPECT_EQ(cells.top, 30);
  EXPECT_EQ(cells.right, 20 + plain.cx);
  EXPECT_EQ(cells.bottom, 30 + plain.cy);

  // With border 2 at (16, 26): the frame is the measured box, the text the same pixels 4
  // further in.
  clear();
  draw("Halvorn", "LEFT", 16, 26, 2, 0);
  std::vector<uint32_t> framedPixels = pixels();
  RECT frame = inkBox(framedPixels);
  EXPECT_EQ(frame.left, 16);
  EXPECT_EQ(frame.top, 26);
  EXPECT_EQ(frame.right, 16 + framed.cx);
  EXPECT_EQ(frame.bottom, 26 + framed.cy);
  EXPECT_EQ(framedPixels[26 * kWidth + 16], 0xff0000u);
  EXPECT_EQ(framedPixels[27 * kWidth + 17], 0xff0000u) << "two pixels of pen";
  // The gap keeps the white of the window: the background colour fills the text cells, not the
  // whole inside of the frame.
  EXPECT_EQ(framedPixels[28 * kWidth + 18], kWhite) << "then the gap to the text";
  // 16 + 4 = 20 and 26 + 4 = 30, so both drawings put their text at the same pixels. Comparing
  // inside the first drawing's cells leaves the frame out.
  int differing = 0;
  for (int y = cells.top; y < cells.bottom; ++y)
    for (int x = cells.left; x < cells.right; ++x)
      differing += bare[static_cast<size_t>(y) * kWidth + x] != framedPixels[static_cast<size_t>(y) * kWidth + x];
  EXPECT_EQ(differing, 0);
}

TEST_F(Text2D, JustifyAlignsEachLineWithinTheBox)
{
  const std::string text = "A wide first line\nab";
  SIZE size = measure(text, "LEFT", 0);
  SIZE first = measure("A wide first line", "LEFT", 0);
  SIZE second = measure("ab", "LEFT", 0);
  // The box is as wide as its widest line and as high as its lines together.
  EXPECT_EQ(size.cx, first.cx);
  EXPECT_EQ(size.cy, 2 * first.cy);
  struct Row {
    const char* justify;
    int secondLeft;  // of the second line's cells, from the box's left
  };
  const Row rows[] = {
      {"LEFT", 0},
      {"CENTER", (first.cx - second.cx) / 2},
      {"RIGHT", first.cx - second.cx},
      {"center", 0},  // compared exactly
      {"", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.justify);
    // Without this the second line of an earlier row would still be there and widen the extent
    // found below.
    clear();
    draw(text, row.justify, 10, 10, 0, 0);
    std::vector<uint32_t> p = pixels();
    // Looks at the strip of the second line alone, because the wider first line would otherwise
    // decide left and right.
    RECT line = inkBox(p, kWhite, RECT{0, 10 + first.cy, kWidth, 10 + size.cy});
    EXPECT_EQ(line.left, 10 + row.secondLeft);
    EXPECT_EQ(line.right, 10 + row.secondLeft + second.cx);
    EXPECT_EQ(line.top, 10 + first.cy);
  }
}

TEST_F(Text2D, TransparencyAndClampedColours)
{
  // Used as the text colour. Each part is held to 0..1, scaled by 255 and cut to a whole number:
  // 0.5 gives 127.5 and so 7f, which makes ff007f in all.
  const float over[3] = {1.2f, -0.5f, 0.5f};
  draw("Mmm", "LEFT", 10, 10, 1, 1, over, kYellow, kRed);
  std::vector<uint32_t> p = pixels();
  EXPECT_EQ(count(p, 0xffff00), 0) << "no background when transparent";
  EXPECT_GT(count(p, 0xff007f), 20) << "1.2 gives 255, -0.5 gives 0";

  clear();
  // The same yellow with transparent off, which shows that the flag and not the colour kept it
  // away before.
  draw("Mmm", "LEFT", 10, 10, 0, 0, over, kYellow);
  p = pixels();
  EXPECT_GT(count(p, 0xffff00), 20);
}

// Text boxes as the world's 2D text shows them, kept as a picture.
TEST_F(Text2D, GoldenTextBoxes)
{
  const float blue[3] = {0.1f, 0.2f, 0.7f};
  const float pale[3] = {0.9f, 0.95f, 1.0f};
  const float green[3] = {0.0f, 0.5f, 0.0f};
  // The boxes cover borders from 0 to 3, the three alignments and both settings of transparent.
  // Moving or recolouring one changes the image that is compared with the stored picture.
  draw("Plain, no border", "LEFT", 8, 8, 0, 0, kBlack, pale);
  draw("Border 2\nleft aligned", "LEFT", 8, 40, 2, 0, blue, pale, kRed);
  draw("Centred\nover two lines", "CENTER", 170, 40, 1, 0, kBlack, kYellow, green);
  draw("Right\naligned text", "RIGHT", 8, 110, 3, 1, kRed, kYellow, blue);
  draw("Transparent", "LEFT", 170, 120, 0, 1, green);
  // Reads the window directly, since the image needs the width and height that pixels() keeps to
  // itself.
  int width = 0, height = 0;
  std::vector<uint32_t> p = ZsTestDriver::readClient(window, width, height);
  // The last argument is the distance between rows in bytes, 4 for each pixel: 320 x 4 = 1280.
  PngImage image = PngImage::fromPixels(p.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                        static_cast<ptrdiff_t>(width) * 4);
  EXPECT_TRUE(GoldenFrame::matches(HALVORN_TEXT_GOLDEN, "textBoxes", image));
}

}  // namespace
