/*
 * Checks the geometry of a sound: how loud it is at a listener's place, how unusable ranges are
 * mended, and how far to the side it is heard. The attenuation cases are rows of one table; each
 * gives its ranges and direction to update before attenuationAt is asked for a value between 1,
 * inside the inner ellipsoid, and 0, outside the outer one. Mending and panning are called without
 * an object and checked by tables inside their own tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ZpSoundEllipses.h"
#include "support/MediaLog.h"

namespace {

using namespace mediatest;

using Ranges = ZpSoundEllipses::Ranges;

struct AttenuationRow {
  char const* name;
  Ranges ranges;
  ZptVec3f direction;
  ZptVec3f listener;
  float expected;
};

// GoogleTest prints a row through this when a case fails. The suite is given no name generator, so
// the cases are numbered and the row's name appears just in that printout.
std::ostream& operator<<(std::ostream& out, AttenuationRow const& row) { return out << row.name; }

class Attenuation : public testing::TestWithParam<AttenuationRow> {};

TEST_P(Attenuation, FollowsTheEllipsoids) {
  ZpSoundEllipses ellipses;
  ellipses.update(GetParam().ranges, GetParam().direction);
  EXPECT_NEAR(ellipses.attenuationAt(GetParam().listener), GetParam().expected, 1e-4f);
}

ZptVec3f const kZ(0, 0, 1);
ZptVec3f const kX(1, 0, 0);

// front 2, back 1 inner; front 10, back 4 outer: the source is off the centre.
Ranges const kOffCentre{2, 1, 10, 4};

// Between the boundaries the value falls linearly along the ray from the source. Ahead at 6 it is
// (10 - 6) / (10 - 2) = 0.5, behind at 2.5 it is (4 - 2.5) / (4 - 1) = 0.5. On the slant, 3.3 and
// 4.4 make a distance of 5.5, so (10 - 5.5) / (10 - 1) = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Table, Attenuation,
    testing::Values(
        AttenuationRow{"inside the inner one", kOffCentre, kZ, {0, 0, 1.5f}, 1},
        AttenuationRow{"at the source", kOffCentre, kZ, {0, 0, 0}, 1},
        AttenuationRow{"outside the outer one ahead", kOffCentre, kZ, {0, 0, 10.5f}, 0},
        AttenuationRow{"outside the outer one behind", kOffCentre, kZ, {0, 0, -4.5f}, 0},
        AttenuationRow{"beyond the outer sum", kOffCentre, kZ, {0, 0, 20}, 0},
        AttenuationRow{"halfway ahead", kOffCentre, kZ, {0, 0, 6}, 0.5f},
        AttenuationRow{"halfway behind", kOffCentre, kZ, {0, 0, -2.5f}, 0.5f},
        // Beside the source the boundaries are b^2/a away: 2*1/1.5 and 10*4/7.
        AttenuationRow{"beside the source", kOffCentre, kZ, {3, 0, 0}, (40.0f / 7 - 3) / (40.0f / 7 - 4.0f / 3)},
        // The direction turns the ellipsoids: ahead is now +x.
        AttenuationRow{"halfway along a turned axis", kOffCentre, kX, {6, 0, 0}, 0.5f},
        AttenuationRow{"behind along a turned axis", kOffCentre, kX, {-2.5f, 0, 0}, 0.5f},
        // Equal front and back: circles of radius front.
        AttenuationRow{"circles inside", {1, 1, 10, 10}, kZ, {0.5f, 0.5f, 0}, 1},
        AttenuationRow{"circles halfway", {1, 1, 10, 10}, kZ, {0, 5.5f, 0}, 0.5f},
        AttenuationRow{"circles halfway on a slant", {1, 1, 10, 10}, kZ, {3.3f, 4.4f, 0}, 0.5f},
        AttenuationRow{"circles outside", {1, 1, 10, 10}, kZ, {0, -10.5f, 0}, 0},
        // Degenerate ellipsoids never divide by zero.
        AttenuationRow{"equal ellipsoids inside", {2, 2, 2, 2}, kZ, {0, 1, 0}, 1},
        AttenuationRow{"equal ellipsoids outside", {2, 2, 2, 2}, kZ, {0, 3, 0}, 0},
        AttenuationRow{"all zero at the source", {0, 0, 0, 0}, kZ, {0, 0, 0}, 1},
        AttenuationRow{"all zero away", {0, 0, 0, 0}, kZ, {0, 0, 1}, 0},
        AttenuationRow{"flat inner ellipse on its axis", {0, 2, 10, 10}, kZ, {0, 0, -1}, 1},
        AttenuationRow{"flat inner ellipse across", {0, 2, 10, 10}, kZ, {0, 5, 0}, 0.5f},
        AttenuationRow{"zero direction counts as +z", kOffCentre, ZptVec3f(0, 0, 0), {0, 0, 6}, 0.5f}));

// Negatives become 0 before a maximum is compared with its minimum. A maxBack of -3 with a minBack
// of 2 therefore goes to 0 and then to 2, with a warning for each step.
TEST(SoundRanges, NegativeAndCrossedValuesAreMendedWithAWarning) {
  struct {
    Ranges given;
    Ranges used;
    std::vector<std::string> warnings;
  } const rows[] = {
      {{1, 1, 10, 10}, {1, 1, 10, 10}, {}},
      {{-1, 2, 10, -3},
       {0, 2, 10, 2},
       {"[warning 0x80000685] Sound minFront -1 is negative; 0 is used",
        "[warning 0x80000685] Sound maxBack -3 is negative; 0 is used",
        "[warning 0x80000685] Sound maxBack 0 is below minBack; 2 is used"}},
      {{5, 1, 4, 10}, {5, 1, 5, 10}, {"[warning 0x80000685] Sound maxFront 4 is below minFront; 5 is used"}},
  };
  for (auto const& row : rows) {
    MediaLog log;
    Ranges const used = ZpSoundEllipses::checked(row.given);
    // The lists are compared whole, so the order of the warnings counts as well as their text.
    EXPECT_EQ(log.lines(), row.warnings);
    EXPECT_EQ(used.minFront, row.used.minFront);
    EXPECT_EQ(used.minBack, row.used.minBack);
    EXPECT_EQ(used.maxFront, row.used.maxFront);
    EXPECT_EQ(used.maxBack, row.used.maxBack);
  }
}

// Ahead is -z here. Height plays no part: (3, 7, 0) is fully right, and (0, 4, 0), with no
// sideways or forward share, is centred. At 45 degrees the pan is 0.5, where a sine would give
// 0.707, and places behind pan like their mirror images ahead.
TEST(SoundPan, RightIsPositiveLeftNegativeAheadAndBehindZero) {
  struct {
    ZptVec3f eye;
    float pan;
  } const rows[] = {
      {{1, 0, 0}, 1},    {{-1, 0, 0}, -1},  {{0, 0, -5}, 0},     {{0, 0, 5}, 0},
      {{1, 0, -1}, 0.5f}, {{-1, 0, -1}, -0.5f}, {{1, 0, 1}, 0.5f}, {{-1, 0, 1}, -0.5f},
      {{3, 7, 0}, 1},    {{0, 0, 0}, 0},    {{0, 4, 0}, 0},
  };
  for (auto const& row : rows)
    EXPECT_NEAR(ZpSoundEllipses::panFor(row.eye), row.pan, 1e-5f) << row.eye[0] << " " << row.eye[2];
}

}  // namespace
