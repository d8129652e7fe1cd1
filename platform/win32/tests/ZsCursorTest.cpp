// Cursor pictures: CreateCursor's planes, cursor resources that do not hold a cursor, and
// which cursors are shared.
#include <gtest/gtest.h>

#include <png.h>

#include <vector>

#include "ZsCursor.h"
#include "ZsWin32.h"
#include "ZsWindowFixture.h"

namespace {

// A cursor resource: the hot spot, then a PNG of the given size in one colour.
std::vector<unsigned char> resource(int hotX, int hotY, int width, int height, uint32_t argb)
{
    // Each coordinate takes two bytes, low byte first. The high byte is fixed at 0, so hot spots
    // here must lie between 0 and 255.
    std::vector<unsigned char> out{static_cast<unsigned char>(hotX), 0, static_cast<unsigned char>(hotY), 0};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, argb);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports the size needed. The second call writes the picture
    // behind the four hot spot bytes and sets size to what it wrote, to which the buffer is then
    // trimmed.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    const size_t start = out.size();
    out.resize(start + size);
    png_image_write_to_memory(&image, out.data() + start, &size, 0, pixels.data(), 0, nullptr);
    out.resize(start + size);
    return out;
}

class ZsCursorTest : public ZsWindowFixture {};

TEST_F(ZsCursorTest, CreateCursorReadsItsPlanesAsSeeThroughBlackAndWhite)
{
    // One row of 16 pixels: AND 1 XOR 0, AND 0 XOR 0, AND 0 XOR 1, AND 1 XOR 1 (inverting).
    const uint8_t andPlane[] = {0b10010000, 0};
    const uint8_t xorPlane[] = {0b00110000, 0};
    HCURSOR made = CreateCursor(nullptr, 2, 0, 16, 1, andPlane, xorPlane);
    ASSERT_NE(made, nullptr);
    auto cursor = ZsCursor::of(made);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->id, 0);
    EXPECT_EQ(cursor->hotX, 2);
    // The highest bit is the leftmost pixel. The AND bits 1,0,0,1,0 and XOR bits 0,0,1,1,0 give
    // see-through, black, white, black, black: an inverting pixel is expected as opaque black.
    EXPECT_EQ((std::vector<uint32_t>(cursor->pixels.begin(), cursor->pixels.begin() + 5)),
              (std::vector<uint32_t>{0, 0xff000000u, 0xffffffffu, 0xff000000u, 0xff000000u}));
    EXPECT_TRUE(DestroyCursor(made));
    EXPECT_EQ(ZsCursor::of(made), nullptr);
    // The columns run from 0 to 15, so 16 is the first one outside. The next line refuses a width
    // of 0.
    EXPECT_EQ(CreateCursor(nullptr, 16, 0, 16, 1, andPlane, xorPlane), nullptr);  // hot spot outside
    EXPECT_EQ(CreateCursor(nullptr, 0, 0, 0, 1, andPlane, xorPlane), nullptr);
}

TEST_F(ZsCursorTest, AResourceThatIsNoCursorIsRefused)
{
    // A good resource must load first; otherwise the refusals below could come from a broken
    // helper rather than from the defect in each case.
    const std::vector<unsigned char> good = resource(3, 4, 8, 8, 0xff000000u);
    auto cursor = ZsCursor::fromResource(240, good.data(), good.size());
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->width, 8);
    EXPECT_EQ(cursor->hotY, 4);

    struct Case {
        const char* what;
        std::vector<unsigned char> data;
    };
    std::vector<unsigned char> cut = good;
    // Half the bytes keep the hot spot and the start of the PNG, so the refusal has to come from
    // the incomplete picture.
    cut.resize(good.size() / 2);
    const Case cases[] = {
        {"short", {1, 0, 2}},
        {"no picture", {1, 0, 2, 0, 'n', 'o', 't', ' ', 'p', 'n', 'g'}},
        {"cut short", cut},
        {"hot spot outside", resource(8, 0, 8, 8, 0xff000000u)},
        {"too large", resource(0, 0, 300, 2, 0xff000000u)},
    };
    for (const Case& c : cases) EXPECT_EQ(ZsCursor::fromResource(240, c.data.data(), c.data.size()), nullptr) << c.what;
}

TEST_F(ZsCursorTest, SystemCursorsAreSharedNumbers)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // The handle of a system cursor is its resource number itself, so loading it twice gives the
    // same value.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arrow), 32512u);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    auto cursor = ZsCursor::of(arrow);
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->isSystem());
    EXPECT_TRUE(DestroyCursor(arrow));  // shared: it stays
    EXPECT_NE(ZsCursor::of(arrow), nullptr);
    // A number without a module is no cursor of ours.
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(292)), nullptr);
    // SetCursor returns the cursor it replaces, which is put back so that the arrow does not carry
    // over into later tests.
    HCURSOR before = SetCursor(arrow);
    EXPECT_EQ(GetCursor(), arrow);
    SetCursor(before);
}

}  // namespace
