/*
 * Exercises pxlTileIter, which cuts a block into pages and gives one page origin in x, y, z and c
 * for each successful more(). Cases build an iterator from a block, a page size, a channel count,
 * an optional pxlConfig and an alignment flag, then compare getCount() and the pages gathered by
 * walk. Others change the tile, page size or border and expect a fresh walk, or use pages that
 * cannot step and expect an error report with no pages.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pxlError.h"
#include "pxlSetLocalErrorHandler.h"
#include "pxlTileIter.h"

namespace {

struct Page {
  int x, y, z, c;
  bool operator==(const Page& o) const { return x == o.x && y == o.y && z == o.z && c == o.c; }
};

// gtest prints a Page through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Page& p) {
  return os << "(" << p.x << "," << p.y << "," << p.z << ",c" << p.c << ")";
}

// Drains the iterator. The limit of 1000 keeps a more() that never ends from hanging the test; the
// page list then simply fails to match.
std::vector<Page> walk(pxlTileIter& it) {
  std::vector<Page> pages;
  while (it.more() && pages.size() < 1000) pages.push_back({it.x, it.y, it.z, it.c});
  return pages;
}

TEST(pxlTileIter, CountAndVisitOrder) {
  // Two channels requested, one channel per page: x fastest, then the channel pages.
  pxlTileIter it(pxlTile3D<int>(10, 0, 0, 100, 1, 1), pxlSize(64, 64, 1, 1), 2, nullptr, 0);
  // The block covers x 10 to 109, which touches the pages at 0 and 64; two channel pages double
  // that to four. firstX is 10 rounded down to a multiple of 64.
  EXPECT_EQ(it.getCount(), 4);
  EXPECT_EQ(it.firstX, 0);
  const std::vector<Page> want = {{0, 0, 0, 0}, {64, 0, 0, 0}, {0, 0, 0, 1}, {64, 0, 0, 1}};
  EXPECT_EQ(walk(it), want);
  EXPECT_EQ(it.more(), 0);  // stays over once over
  EXPECT_EQ(it.more(), 0);
}

TEST(pxlTileIter, VisitsXThenYThenZThenChannels) {
  pxlTileIter it(pxlTile3D<int>(0, 0, 0, 20, 20, 2), pxlSize(10, 10, 1, 2), 4, nullptr, 0);
  const std::vector<Page> pages = walk(it);
  ASSERT_EQ(int(pages.size()), it.getCount());
  // Two pages on each axis: 20/10 in x and y, 2/1 in z, 4/2 in channels. The index steps are
  // therefore 1 for x, 2 for y, 4 for z and 8 for channels, which is where the indices below come
  // from.
  ASSERT_EQ(pages.size(), 16u);
  EXPECT_EQ(pages[0], (Page{0, 0, 0, 0}));
  EXPECT_EQ(pages[1], (Page{10, 0, 0, 0}));
  EXPECT_EQ(pages[2], (Page{0, 10, 0, 0}));
  EXPECT_EQ(pages[4], (Page{0, 0, 1, 0}));
  EXPECT_EQ(pages[8], (Page{0, 0, 0, 2}));
  EXPECT_EQ(pages[15], (Page{10, 10, 1, 2}));
  EXPECT_EQ(it.pageNx, 10);
  EXPECT_EQ(it.pageNc, 2);
}

TEST(pxlTileIter, BlockOnABoundaryAndEmptyBlocks) {
  pxlTileIter on(pxlTile3D<int>(64, 0, 0, 10, 1, 1), pxlSize(64, 64, 1, 1), 1, nullptr, 0);
  // The block starts exactly on the boundary at 64, so the page at 0 must not be counted.
  EXPECT_EQ(on.getCount(), 1);
  ASSERT_EQ(on.more(), 1);
  EXPECT_EQ(on.x, 64);

  for (const pxlTile3D<int>& b : {pxlTile3D<int>(0, 0, 0, 0, 5, 1), pxlTile3D<int>(0, 0, 0, 5, 0, 1),
                                  pxlTile3D<int>(0, 0, 0, 5, 5, 0)}) {
    pxlTileIter empty(b, pxlSize(64, 64, 1, 1), 1, nullptr, 0);
    EXPECT_EQ(empty.getCount(), 0);
    EXPECT_EQ(empty.more(), 0);
  }
}

TEST(pxlTileIter, ChannelListsChooseChannelPages) {
  const int list[3] = {5, -1, 2};
  const pxlConfig config(pxlDataUChar, pxlOrderInterleaved, 3, list, 0, pxlOrientUpperLeft);
  pxlTileIter it(pxlTile3D<int>(0, 0, 0, 8, 1, 1), pxlSize(8, 8, 1, 2), 6, &config, 0);
  // The -1 entry is ignored. The lowest listed channel is 2 and the highest 5, so the range is 2
  // up to but not including 6, and pages of two channels start at 2 and 4.
  EXPECT_EQ(it.getCount(), 2);
  EXPECT_EQ(it.cBegin, 2);
  EXPECT_EQ(it.cEnd, 6);
  const std::vector<Page> want = {{0, 0, 0, 2}, {0, 0, 0, 4}};
  EXPECT_EQ(walk(it), want);

  // Pages without a listed channel are counted but skipped by more().
  const int sparse[2] = {1, 7};
  const pxlConfig sparseConfig(pxlDataUChar, pxlOrderInterleaved, 2, sparse, 0, pxlOrientUpperLeft);
  pxlTileIter gaps(pxlTile3D<int>(0, 0, 0, 8, 1, 1), pxlSize(8, 8, 1, 2), 8, &sparseConfig, 0);
  // Channels 1 to 7 span the pages at 0, 2, 4 and 6, but only those at 0 and 6 hold a listed
  // channel.
  EXPECT_EQ(gaps.getCount(), 4);
  const std::vector<Page> wantGaps = {{0, 0, 0, 0}, {0, 0, 0, 6}};
  EXPECT_EQ(walk(gaps), wantGaps);

  const int none[2] = {-1, -2};
  const pxlConfig noneConfig(pxlDataUChar, pxlOrderInterleaved, 2, none, 0, pxlOrientUpperLeft);
  pxlTileIter empty(pxlTile3D<int>(0, 0, 0, 8, 1, 1), pxlSize(8, 8, 1, 2), 6, &noneConfig, 0);
  EXPECT_EQ(empty.getCount(), 0);
  // Without a usable entry the range stays inverted, from the channel count 6 down to 0, and so
  // holds no pages.
  EXPECT_EQ(empty.cBegin, 6);
  EXPECT_EQ(empty.cEnd, 0);
  EXPECT_EQ(empty.more(), 0);
}

TEST(pxlTileIter, ConfigurationWithoutListUsesCountAndOffset) {
  const pxlConfig config(pxlDataUChar, pxlOrderInterleaved, 0, nullptr, 3, pxlOrientUpperLeft);
  pxlTileIter it(pxlTile3D<int>(0, 0, 0, 4, 4, 1), pxlSize(4, 4, 1, 4), 5, &config, 0);
  EXPECT_EQ(it.getCount(), 2);  // channels 3..7: pages at 0 and 4
  const std::vector<Page> want = {{0, 0, 0, 0}, {0, 0, 0, 4}};
  EXPECT_EQ(walk(it), want);
}

TEST(pxlTileIter, TileAlignedStartsAtTheBlock) {
  pxlTileIter it(pxlTile3D<int>(10, 0, 0, 100, 1, 1), pxlSize(64, 64, 1, 1), 1, nullptr, 1);
  // The last constructor argument, 1, starts the pages at the block's own x of 10 instead of at a
  // multiple of 64; the next is at 10 + 64 = 74.
  const std::vector<Page> want = {{10, 0, 0, 0}, {74, 0, 0, 0}};
  EXPECT_EQ(walk(it), want);
}

TEST(pxlTileIter, BordersShortenTheStep) {
  for (int flag : {0, 1}) {
    pxlTileIter it(pxlTile3D<int>(0, 0, 0, 100, 1, 1), pxlSize(64, 64, 1, 1), 1, nullptr, 0);
    it.setPageBorder(pxlXYZ<int>{2, 0, 0}, flag);
    EXPECT_GT(it.getCount(), 0);
    // A border of 2 on both sides leaves 64 - 2 * 2 = 60 pixels of progress per page. With flag 0
    // the first page starts at -2, so its inner part begins at 0. With flag 1 the walk starts one
    // step earlier, at -62, where just the border reaches the block.
    EXPECT_EQ(it.stepX, 60);
    EXPECT_EQ(it.firstX, flag ? -62 : -2) << flag;
    // Recomputing again (a new page size in y) gives the same x walk.
    const std::vector<Page> first = walk(it);
    it.setPageSize(pxlSize(64, 32, 1, 1));
    EXPECT_EQ(walk(it), first);
  }
}

TEST(pxlTileIter, ChangesAreRecomputed) {
  // This constructor takes no page size, so setPageSize has to come before the first count.
  pxlTileIter it(pxlTile3D<int>(0, 0, 0, 100, 1, 1), 1, nullptr, 0);
  it.setPageSize(pxlSize(64, 64, 1, 1));
  EXPECT_EQ(it.getCount(), 2);
  it.setPageSize(pxlSize(10, 64, 1, 1));
  EXPECT_EQ(it.getCount(), 10);
  it.setTile(pxlTile3D<int>(0, 0, 0, 5, 1, 1), 1, nullptr, 0);
  EXPECT_EQ(it.getCount(), 1);
  // A finished walk starts over after a change.
  EXPECT_EQ(walk(it).size(), 1u);
  it.setTile(pxlTile3D<int>(0, 0, 0, 25, 1, 1), 1, nullptr, 0);
  // setTile keeps the page width of 10 set earlier, so 25 pixels need three pages.
  EXPECT_EQ(walk(it).size(), 3u);
}

void collect(void* data, int, const char* message, char*) { static_cast<std::vector<std::string>*>(data)->push_back(message); }

TEST(pxlTileIter, PagesThatCannotStepAreRefused) {
  std::vector<std::string> reports;
  pxlSetLocalErrorHandler local(collect, &reports);
  // No page size given, a border eating the whole page, no channels per page.
  pxlTileIter noSize(pxlTile3D<int>(0, 0, 0, 10, 10, 1), 1, nullptr, 0);
  EXPECT_EQ(noSize.more(), 0);
  pxlTileIter bordered(pxlTile3D<int>(0, 0, 0, 10, 10, 1), pxlSize(4, 4, 1, 1), 1, nullptr, 0);
  // Two border pixels per side use up the page width of 4, which leaves a step of 0.
  bordered.setPageBorder(pxlXYZ<int>{2, 0, 0}, 1);
  EXPECT_EQ(bordered.getCount(), 0);
  pxlTileIter noChannels(pxlTile3D<int>(0, 0, 0, 10, 10, 1), pxlSize(4, 4, 1, 0), 1, nullptr, 0);
  EXPECT_EQ(noChannels.getCount(), 0);
  EXPECT_EQ(reports.size(), 3u);
}

TEST(pxlTileIter, HugeBlocksDoNotOverflow) {
  pxlTileIter it(pxlTile3D<int>(0x7fffff00, 0, 0, 0x7fffffff, 1, 1), pxlSize(64, 1, 1, 1), 1, nullptr, 0);
  // Start plus width does not fit in an int. Pages start at 0x7fffff00, 0x7fffff40, 0x7fffff80 and
  // 0x7fffffc0; the next origin would be past the int range.
  EXPECT_EQ(it.getCount(), 4);
  EXPECT_EQ(walk(it).size(), 4u);
  pxlTileIter many(pxlTile3D<int>(0, 0, 0, 0x7fffffff, 0x7fffffff, 0x7fffffff), pxlSize(1, 1, 1, 1), 1, nullptr, 0);
  EXPECT_EQ(many.getCount(), 0x7fffffff);  // saturated
}

}  // namespace
