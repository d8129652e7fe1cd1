/*
 * Feeds hand-made TrueType curve records to contourToPolyline and checks the resulting points,
 * then tests the OutlineSpline steps for splitting and sampling by themselves. Records are written
 * as plain coordinates, encoded to bytes and converted from an exactly sized block; the output is
 * scaled back by 128 before it is compared. The expected lists follow one pattern: a genuine curve
 * yields its start twice, one point on the curve and then its end, while straight pieces add just
 * their end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OutlineSpline.h"
#include "ZsWin32Types.h"
#include "contourToPolyline.h"
#include "support/EchoedLog.h"

namespace {

// A point in the units of the records; the converter's output is 1/128 of it.
struct Xy {
  double x;
  double y;
};

// One run of points of the same kind. The point it starts from is not in it: that is the end of
// the record before, or the start of the contour.
struct Record {
  WORD type;
  std::vector<Xy> points;
};

// Splits a 16.16 number into its signed upper half and unsigned fraction. The whole part rounds
// down for negative values: -0.5 becomes raw -32768, stored as -1 and 8000 hex, that is -1 + 0.5.
FIXED toFixed(double v) {
  auto raw = static_cast<int32_t>(std::lround(v * 65536.0));
  FIXED fixed;
  fixed.value = static_cast<SHORT>(raw >> 16);
  fixed.fract = static_cast<WORD>(raw & 0xffff);
  return fixed;
}

// The curve records of one contour, laid out as the outline query writes them.
std::vector<unsigned char> encode(std::vector<Record> const& records) {
  std::vector<unsigned char> bytes;
  // Appends the bytes without padding, so a record takes 4 bytes for type and count and 8 for each
  // point. The cuts in the malformed cases count on these sizes.
  auto put = [&bytes](void const* data, size_t size) {
    auto const* p = static_cast<unsigned char const*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  for (Record const& record : records) {
    WORD count = static_cast<WORD>(record.points.size());
    put(&record.type, sizeof record.type);
    put(&count, sizeof count);
    for (Xy const& point : record.points) {
      POINTFX fixed{toFixed(point.x), toFixed(point.y)};
      put(&fixed, sizeof fixed);
    }
  }
  return bytes;
}

// Converts from a heap block of exactly the records' size, so a read past it shows
// under AddressSanitizer.
std::vector<ZptVec2f> convert(Xy start, std::vector<unsigned char> const& bytes) {
  // Without records the block still has one byte, so the pointer is a real one while the length
  // passed on stays 0.
  std::unique_ptr<unsigned char[]> block(new unsigned char[bytes.size() ? bytes.size() : 1]);
  // The data pointer of an empty vector may be null, which memcpy does not accept even for length
  // 0.
  if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
  return contourToPolyline(static_cast<float>(start.x), static_cast<float>(start.y), block.get(), bytes.size());
}

std::vector<ZptVec2f> convert(Xy start, std::vector<Record> const& records) {
  return convert(start, encode(records));
}

std::vector<Xy> unscaled(std::vector<ZptVec2f> const& points) {
  std::vector<Xy> out;
  for (ZptVec2f const& p : points) out.push_back({p[0] * 128.0, p[1] * 128.0});
  return out;
}

// A wrong number of points ends only this helper, not the test that called it.
void expectPoints(std::vector<ZptVec2f> const& actual, std::vector<Xy> const& expected) {
  std::vector<Xy> got = unscaled(actual);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-3) << "point " << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-3) << "point " << i;
  }
}

// Whether p is the quadratic's point at one of t = 1/6 ... 5/6.
bool atASixth(Xy p, Xy p0, Xy c, Xy p1) {
  // Five parameters are accepted, so the tests demand a point on the curve without fixing which
  // one the splitter prefers. For 0,0, control 64,128 and end 128,0, k = 3 gives 64,64.
  for (int k = 1; k <= 5; ++k) {
    double t = k / 6.0;
    double u = 1 - t;
    double x = u * u * p0.x + 2 * t * u * c.x + t * t * p1.x;
    double y = u * u * p0.y + 2 * t * u * c.y + t * t * p1.y;
    if (std::fabs(x - p.x) < 1e-3 && std::fabs(y - p.y) < 1e-3) return true;
  }
  return false;
}

// The closing point equal to the start stays in the list, so four lines give five points, whether
// they come as four records or as one.
TEST(ContourToPolyline, SquareKeepsItsCorners) {
  std::vector<Xy> const square = {{0, 0}, {128, 0}, {128, 128}, {0, 128}, {0, 0}};
  SCOPED_TRACE("four line records");
  expectPoints(convert({0, 0}, {{TT_PRIM_LINE, {{128, 0}}},
                                {TT_PRIM_LINE, {{128, 128}}},
                                {TT_PRIM_LINE, {{0, 128}}},
                                {TT_PRIM_LINE, {{0, 0}}}}),
               square);
  SCOPED_TRACE("one record of four points");
  expectPoints(convert({0, 0}, {{TT_PRIM_LINE, {{128, 0}, {128, 128}, {0, 128}, {0, 0}}}}), square);
}

// The four points are the start, the start again as the beginning of the split curve, the split
// point and the end.
TEST(ContourToPolyline, OneControlPointAddsOneCurvePoint) {
  Xy const start{0, 0}, control{64, 128}, end{128, 0};
  std::vector<Xy> points = unscaled(convert(start, {{TT_PRIM_QSPLINE, {control, end}}}));
  ASSERT_EQ(points.size(), 4u);
  EXPECT_NEAR(points[0].x, 0, 1e-3);
  EXPECT_NEAR(points[0].y, 0, 1e-3);
  EXPECT_NEAR(points[1].x, 0, 1e-3) << "the start again";
  EXPECT_NEAR(points[1].y, 0, 1e-3);
  EXPECT_TRUE(atASixth(points[2], start, control, end)) << points[2].x << " " << points[2].y;
  EXPECT_NEAR(points[3].x, 128, 1e-3);
  EXPECT_NEAR(points[3].y, 0, 1e-3);
}

// Between two control points in a row lies an implied curve point halfway: 0,128 and 128,128 meet
// at 64,128. That makes two curves, with the points start, start, split, middle, middle, split,
// end.
TEST(ContourToPolyline, TwoOffCurvePointsMeetAtTheirMidpoint) {
  Xy const start{0, 0}, first{0, 128}, second{128, 128}, end{128, 0}, middle{64, 128};
  std::vector<Xy> points = unscaled(convert(start, {{TT_PRIM_QSPLINE, {first, second, end}}}));
  ASSERT_EQ(points.size(), 7u);
  EXPECT_TRUE(atASixth(points[2], start, first, middle));
  EXPECT_NEAR(points[3].x, middle.x, 1e-3);
  EXPECT_NEAR(points[3].y, middle.y, 1e-3);
  EXPECT_NEAR(points[4].x, middle.x, 1e-3) << "the midpoint node splits too";
  EXPECT_TRUE(atASixth(points[5], middle, second, end));
  EXPECT_NEAR(points[6].x, end.x, 1e-3);
  EXPECT_NEAR(points[6].y, end.y, 1e-3);
}

TEST(ContourToPolyline, CurveThenLineThenCurve) {
  // The last point of a quadratic record is on the curve; a line from it stays straight.
  std::vector<Xy> points = unscaled(convert({0, 0}, {{TT_PRIM_QSPLINE, {{64, 64}, {128, 0}}},
                                                    {TT_PRIM_LINE, {{128, -64}}},
                                                    {TT_PRIM_QSPLINE, {{64, -128}, {0, -64}}}}));
  // Three come from the start and split of the first curve, one from its end, two from the end of
  // the line, where the next curve begins, and two from that curve's split and end.
  ASSERT_EQ(points.size(), 8u);
  EXPECT_TRUE(atASixth(points[2], {0, 0}, {64, 64}, {128, 0}));
  EXPECT_NEAR(points[3].x, 128, 1e-3);
  EXPECT_NEAR(points[4].y, -64, 1e-3);
  EXPECT_NEAR(points[5].y, -64, 1e-3) << "the curve's start, twice";
  EXPECT_TRUE(atASixth(points[6], {128, -64}, {64, -128}, {0, -64}));
  EXPECT_NEAR(points[7].x, 0, 1e-3);
}

// A quadratic that cannot be split adds neither a curve point nor the doubled start, so only its
// two ends are left, and just one point where they coincide.
TEST(ContourToPolyline, CoincidentPointsGiveNoDuplicatesOrNaN) {
  struct Case {
    char const* name;
    Xy start;
    std::vector<Record> records;
    std::vector<Xy> expected;
  };
  std::vector<Case> const cases = {
      {"repeated line points", {0, 0},
       {{TT_PRIM_LINE, {{0, 0}, {128, 0}, {128, 0}}}, {TT_PRIM_LINE, {{0, 128}}}},
       {{0, 0}, {128, 0}, {0, 128}}},
      {"a quadratic on one point", {10, 10}, {{TT_PRIM_QSPLINE, {{10, 10}, {10, 10}}}}, {{10, 10}}},
      {"control on the start", {0, 0}, {{TT_PRIM_QSPLINE, {{0, 0}, {128, 128}}}}, {{0, 0}, {128, 128}}},
      {"control on the end", {0, 0}, {{TT_PRIM_QSPLINE, {{128, 128}, {128, 128}}}}, {{0, 0}, {128, 128}}},
      {"control on the chord", {0, 0}, {{TT_PRIM_QSPLINE, {{64, 64}, {128, 128}}}}, {{0, 0}, {128, 128}}},
      {"end on the start", {0, 0}, {{TT_PRIM_QSPLINE, {{64, 64}, {0, 0}}}}, {{0, 0}}},
      // Far off a short chord the flatness ratio falls below the threshold.
      {"control far off a short chord", {0, 0}, {{TT_PRIM_QSPLINE, {{0.5, 100}, {1, 0}}}}, {{0, 0}, {1, 0}}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZptVec2f> points = convert(c.start, c.records);
    for (ZptVec2f const& p : points) {
      EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
    }
    expectPoints(points, c.expected);
  }
}

TEST(ContourToPolyline, NoRecordsGiveTheStartAlone) {
  // The vector type is spelled out because bare braces would fit both overloads of convert.
  expectPoints(convert({128, 256}, std::vector<unsigned char>{}), {{128, 256}});
}

TEST(ContourToPolyline, MalformedRecordsEndTheContourWithAWarning) {
  // The first record takes 4 + 8 = 12 bytes and the second 4 + 16 = 20. Dropping 3 of the 32 cuts
  // into the last point; keeping 14 leaves half of the second header.
  std::vector<unsigned char> bytes = encode({{TT_PRIM_LINE, {{128, 0}}}, {TT_PRIM_LINE, {{128, 128}, {0, 128}}}});
  struct Case {
    char const* name;
    std::vector<unsigned char> bytes;
    std::string warning;
  };
  std::vector<unsigned char> unknown = encode({{TT_PRIM_LINE, {{128, 0}}}, {TT_PRIM_CSPLINE, {{128, 128}}}});
  std::string const cut = "[warning 0xffffffff] Glyph contour cut short inside a curve record\n";
  std::vector<Case> const cases = {
      {"points cut", {bytes.begin(), bytes.end() - 3}, cut},
      {"header cut", {bytes.begin(), bytes.begin() + 14}, cut},
      {"unknown type", unknown, "[warning 0xffffffff] Glyph contour has a curve record of unknown type 3\n"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EchoedLog echo;
    std::vector<ZptVec2f> points = convert({0, 0}, c.bytes);
    // Compares the whole log, so a second warning would fail as well.
    EXPECT_EQ(echo.text(), c.warning);
    // Only the record before the damage counts. With the points cut, the second record still holds
    // 128,128 in full, but nothing of that record is used.
    expectPoints(points, {{0, 0}, {128, 0}});
  }
}

TEST(OutlineSpline, SplitsOnlyGenuineCurvesAtACurvePoint) {
  // Starts at a point on neither curve, so a call that returned true without setting it would fail
  // the checks below.
  ZptVec2f split(-1, -1);
  // Symmetric: the derivative at t = 1/2 is horizontal, so the line through the split
  // point is vertical there.
  ASSERT_TRUE(OutlineSpline::splitPoint({0, 0}, {1, 2}, {2, 0}, &split));
  EXPECT_TRUE(atASixth({split[0], split[1]}, {0, 0}, {1, 2}, {2, 0}));
  // At t = 1/2 the line through the trial point runs along the first leg: that trial
  // costs the most and is not taken.
  ASSERT_TRUE(OutlineSpline::splitPoint({0, 0}, {1, 0}, {0, 1}, &split));
  EXPECT_TRUE(std::isfinite(split[0]) && std::isfinite(split[1]));
  EXPECT_TRUE(atASixth({split[0], split[1]}, {0, 0}, {1, 0}, {0, 1}));
  // The point at t = 1/2 is 2 x 0.5 x 0.5 x (1, 0) + 0.25 x (0, 1) = (0.5, 0.25), the one trial
  // that must not win.
  EXPECT_FALSE(std::fabs(split[0] - 0.5) < 1e-6 && std::fabs(split[1] - 0.25) < 1e-6);
  EXPECT_FALSE(OutlineSpline::splitPoint({0, 0}, {1, 1}, {2, 2}, &split)) << "control on the chord";
  EXPECT_FALSE(OutlineSpline::splitPoint({3, 3}, {3, 3}, {3, 3}, &split)) << "one point";
}

// The ratio is 0 for a control point on the chord and also for a chord of no length, which must
// not end in a division by 0.
TEST(OutlineSpline, FlatnessRatio) {
  EXPECT_DOUBLE_EQ(OutlineSpline::flatnessRatio({0, 0}, {1, 2}, {2, 0}), 1.0);
  EXPECT_DOUBLE_EQ(OutlineSpline::flatnessRatio({0, 0}, {1, 0}, {2, 0}), 0.0);
  EXPECT_DOUBLE_EQ(OutlineSpline::flatnessRatio({0, 0}, {5, 5}, {0, 0}), 0.0);
}

TEST(OutlineSpline, OpenSplineLastCurveHasNoNextNode) {
  OutlineSpline spline;
  spline.append({0, 0});
  // The curve is stored at the node it starts from, so this one runs from the last node to
  // whatever follows it. The reference is used before the spline changes again.
  OutlineSplineNode& last = spline.append({2, 0});
  last.control = ZptVec2f(1, 5);
  last.curved = true;
  std::vector<ZptVec2f> open = spline.sample();
  // In an open spline nothing follows the last node, so its curve is ignored and the two nodes
  // remain.
  EXPECT_EQ(open.size(), 2u);
  spline.setClosed(true);
  std::vector<ZptVec2f> closed = spline.sample();
  // Closing makes the first node the end of the last curve. The points are 0,0, then 2,0 twice,
  // then the split point; the first node is not repeated at the end.
  ASSERT_EQ(closed.size(), 4u) << "the closing piece splits";
  EXPECT_TRUE(atASixth({closed[3][0], closed[3][1]}, {2, 0}, {1, 5}, {0, 0}));
}

}  // namespace
