// Popup menus drawn as plain lists: columns, the item under a point, where the list goes,
// and tracking where no user is at hand.
#include <gtest/gtest.h>

#include <string>

#include "ZsMenu.h"
#include "ZsMenuPicture.h"
#include "ZsWindowFixture.h"

namespace {

// Builds items with ids from 100 upwards and a column break before item breakAt; -1 matches no
// index and gives a single column.
std::vector<ZsMenuItem> numbered(int count, int breakAt)
{
    std::vector<ZsMenuItem> items;
    for (int i = 0; i < count; ++i) {
        ZsMenuItem item;
        item.id = 100 + i;
        item.text = "Viewpoint " + std::to_string(i);
        item.columnBreak = i == breakAt;
        item.checked = i == 2;
        item.radio = true;
        items.push_back(item);
    }
    return items;
}

class ZsMenuTest : public ZsWindowFixture {};

TEST_F(ZsMenuTest, AColumnBreakStartsANewColumnBesideTheFirst)
{
    // Items 0 to 24 make up the first column and 25 to 29 the second.
    const ZsMenuPicture picture = ZsMenuPicture::draw(numbered(30, 25));
    ASSERT_EQ(picture.items.size(), 30u);
    const RECT& first = picture.items[0];
    const RECT& last = picture.items[24];
    const RECT& second = picture.items[25];
    EXPECT_EQ(second.top, first.top);
    // The right edge lies just outside the rectangle, so the second column may begin exactly at
    // first.right.
    EXPECT_GT(second.left, first.right - 1);
    // All rows are equally high: item 24 stands 24 rows below the first, and item 29, the fifth of
    // its column, 4 rows below the top.
    EXPECT_EQ(last.top, first.top + 24 * (first.bottom - first.top));
    EXPECT_EQ(picture.items[29].top, first.top + 4 * (first.bottom - first.top));
    EXPECT_LE(last.bottom, picture.height);
    EXPECT_LE(picture.items[29].right, picture.width);
    // The two pictures differ exactly where items are lit.
    ASSERT_EQ(picture.normal.size(), static_cast<size_t>(picture.width) * picture.height);
    EXPECT_NE(picture.normal, picture.highlighted);
    const POINT mid{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    EXPECT_EQ(picture.itemAt(mid.x, mid.y), 25);
    EXPECT_EQ(picture.itemAt(0, 0), -1);  // the border
    // The second column has 5 rows beside 25, so a point near the bottom is within its width but
    // on no item.
    EXPECT_EQ(picture.itemAt(second.left + 2, picture.height - 3), -1);  // under the short column
}

// A list too long or too wide for the screen is laid out again to fit it: every item shows
// whole-height on the screen, none over another.
TEST_F(ZsMenuTest, AListLargerThanTheScreenFitsOnIt)
{
    std::vector<ZsMenuItem> items = numbered(120, -1);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].text = "Viewpoint number " + std::to_string(i) + " at the far end of a very long hall";
        // Breaks come before items 25, 50, 75 and 100, which asks for five wide columns.
        items[i].columnBreak = i > 0 && i % 25 == 0;
    }
    struct Screen {
        int width, height;
    };
    for (const Screen screen : {Screen{1280, 1024}, Screen{1024, 768}, Screen{640, 480}}) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        const ZsMenuPicture picture = ZsMenuPicture::draw(items, screen.width, screen.height);
        // Stops the test on a wrong count, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(picture.items.size(), items.size());
        EXPECT_LE(picture.width, screen.width);
        EXPECT_LE(picture.height, screen.height);
        for (size_t i = 0; i < picture.items.size(); ++i) {
            const RECT& r = picture.items[i];
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= picture.width && r.bottom <= picture.height) << i;
            EXPECT_GT(r.right - r.left, 20) << i;
            const POINT mid{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            // Finding each item again at its own middle shows that no earlier item covers that
            // point.
            EXPECT_EQ(picture.itemAt(mid.x, mid.y), static_cast<int>(i));
        }
        // Asks for the list above a point 10 pixels from the bottom, where it has to be moved if
        // it is taller than the space there.
        const POINT at = picture.place(screen.width / 2, screen.height - 10, TPM_BOTTOMALIGN, screen.width, screen.height);
        EXPECT_GE(at.x, 0);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.x + picture.width, screen.width);
        EXPECT_LE(at.y + picture.height, screen.height);
    }
    // Where it fits, the list keeps its own columns.
    const ZsMenuPicture fits = ZsMenuPicture::draw(numbered(30, 25), 1280, 1024);
    EXPECT_EQ(fits.items[25].top, fits.items[0].top);
}

TEST_F(ZsMenuTest, TheListStaysOnTheScreen)
{
    // Nothing is drawn here: the placement is worked out from the width and height alone.
    ZsMenuPicture picture;
    picture.width = 100;
    picture.height = 200;
    struct Case {
        int x, y;
        unsigned flags;
        POINT expected;
    };
    // With a list of 100 by 200, bottom alignment puts the top at 460 - 200 = 260, and 100 - 200 =
    // -100 is raised to 0. From 590, 400 the list would end at 690, 600, so it is moved back to
    // 640 - 100 = 540 and 480 - 200 = 280.
    const Case cases[] = {
        {50, 60, 0, {50, 60}},
        {50, 460, TPM_BOTTOMALIGN, {50, 260}},  // above the point
        {50, 100, TPM_BOTTOMALIGN, {50, 0}},    // not off the top
        {590, 400, 0, {540, 280}},              // not off the right or bottom
        {-20, -5, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        const POINT at = picture.place(c.x, c.y, c.flags, 640, 480);
        EXPECT_EQ(at.x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(at.y, c.expected.y) << c.x << "," << c.y;
    }
}

TEST_F(ZsMenuTest, WithoutAChooserAHeadlessMenuChoosesNothing)
{
    HWND owner = topLevel(0, 0, 100, 100);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, 0, 7, "Only");
    // Takes out the messages from setting up, so that the check at the end concerns the tracking.
    take();
    EXPECT_FALSE(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, owner, nullptr));
    EXPECT_FALSE(TrackPopupMenuEx(menu, 0, 10, 10, owner, nullptr));
    // The chooser answers with an index into the list, not an id: 0 is the first item, whose id 7
    // the call then returns.
    ZsMenu::setChooser([](const std::vector<ZsMenuItem>&) { return 0; });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, owner, nullptr), 7);
    // Put back, as the chooser would otherwise answer for menus in later tests.
    ZsMenu::setChooser(nullptr);
    DestroyMenu(menu);
    // Lets posted messages arrive before the check. No WM_COMMAND may be among them, because
    // nothing was chosen without the chooser, and TPM_RETURNCMD hands the choice to the caller
    // instead.
    ZsTestDriver::pumpUntilIdle();
    EXPECT_TRUE(take({WM_COMMAND}).empty());
}

}  // namespace
