/*
 * Checks how a line set turns a coordinate index list with -1 separators into run-length polylines
 * and a matching colour index list. A table drives one new line set per case through setters,
 * rebuild() and getters, with the log captured to tell silent omissions from reported ones. A
 * second test follows the dirty flag through setting, rebuilding and clearing the coordinates.
 */
#include <gtest/gtest.h>

#include "KelTestObjects.h"

using namespace keltest;

namespace {

const std::vector<float> kFivePoints = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1};
const std::vector<float> kFiveColours = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1};
// Three polylines of 3, 2 and 4 vertices; the last one ends with the list and needs no closing -1.
const std::vector<int> kThreeLines = {0, 1, 2, -1, 3, 4, -1, 2, 3, 4, 0};
// The same polylines with a count in front of each instead of a separator behind it: 3 then 0 1 2,
// 2 then 3 4, 4 then 2 3 4 0.
const std::vector<int> kRunLengths = {3, 0, 1, 2, 2, 3, 4, 4, 2, 3, 4, 0};

struct LineCase {
    const char* name;
    std::vector<int> coordIndex;
    // Number of colours taken from the front of kFiveColours; at 0 no colour array is set.
    int colourCount;
    int flags;
    std::vector<int> colorIndex;
    bool drawable;
    std::vector<int> polylines;
    std::vector<int> rebuiltColorIndex;  // empty: the colours are not used
    // Text the log must contain; null demands a log without a line.
    const char* warning;
};

TEST(KelLineSet, RunLengthAndColourIndexLists) {
    const int perVertex = KelLineSet::kColorPerVertex;
    // Per vertex, the rebuilt colour list runs parallel to the run-length list, with -1 where a
    // count stands. Per polyline it holds one index for each polyline kept, numbered by the source
    // list: dropping the middle one of three leaves {0, 2}. Unusable colours cost the colours, not
    // the lines.
    const LineCase cases[] = {
        {"no colours", kThreeLines, 0, 0, {}, true, kRunLengths, {}, nullptr},
        {"per vertex, empty list", kThreeLines, 5, perVertex, {}, true, kRunLengths,
         {-1, 0, 1, 2, -1, 3, 4, -1, 2, 3, 4, 0}, nullptr},
        {"per vertex, own list", kThreeLines, 5, perVertex, {4, 3, 2, -1, 1, 0, -1, 0, 1, 2, 3}, true, kRunLengths,
         {-1, 4, 3, 2, -1, 1, 0, -1, 0, 1, 2, 3}, nullptr},
        {"per polyline, empty list", kThreeLines, 5, 0, {}, true, kRunLengths, {0, 1, 2}, nullptr},
        {"per polyline, own list", kThreeLines, 5, 0, {2, 0, 1}, true, kRunLengths, {2, 0, 1}, nullptr},
        {"coordinate index outside", {0, 1, 2, -1, 3, 9, -1, 2, 3, 4, 0}, 5, 0, {}, true,
         {3, 0, 1, 2, 4, 2, 3, 4, 0}, {0, 2}, "dropped"},
        {"colour index outside", kThreeLines, 5, perVertex, {4, 3, 2, -1, 1, 7, -1, 0, 1, 2, 3}, true, kRunLengths, {},
         "colours ignored"},
        {"colour list too short per vertex", kThreeLines, 5, perVertex, {4, 3, 2, -1, 1}, true, kRunLengths, {},
         "colours ignored"},
        {"colour list too short per polyline", kThreeLines, 5, 0, {1}, true, kRunLengths, {}, "colours ignored"},
        {"fewer colours than polylines", kThreeLines, 2, 0, {}, true, kRunLengths, {}, "colours ignored"},
        {"single vertex left out", {0, -1, 1, 2}, 5, 0, {}, true, {2, 1, 2}, {1}, nullptr},
        {"empty list", {}, 5, 0, {}, false, {}, {}, nullptr},
        {"only separators", {-1, -1}, 5, 0, {}, false, {}, {}, nullptr},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Ref<TestLineSet> lines(new TestLineSet());
        give<KelCoordinateArray>(*lines, &KelLineSetBase::setCoordinates, kFivePoints);
        if (c.colourCount) {
            give<KelColorArray>(*lines, &KelLineSetBase::setColors,
                                std::vector<float>(kFiveColours.begin(), kFiveColours.begin() + c.colourCount * 3));
        }
        lines->setCoordIndex(c.coordIndex.data(), int(c.coordIndex.size()));
        lines->setColorIndex(c.colorIndex.data(), int(c.colorIndex.size()));
        lines->setFlags(c.flags, KelLineSet::kColorPerVertex);
        EXPECT_EQ(lines->rebuild(), c.drawable);
        EXPECT_EQ(lines->getPolylines(), c.polylines);
        EXPECT_EQ(lines->getColorIndex(), c.rebuiltColorIndex);
        // Colours that were given must still read as null when they are ignored or when nothing
        // can be drawn.
        EXPECT_EQ(lines->getColors() != nullptr, !c.rebuiltColorIndex.empty());
        EXPECT_EQ(lines->getDrawFlags(), uint32_t(c.flags));
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning));
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

TEST(KelLineSet, RebuildsOnlyAfterAChange) {
    Ref<TestLineSet> lines(new TestLineSet());
    EXPECT_FALSE(lines->rebuild());
    give<KelCoordinateArray>(*lines, &KelLineSetBase::setCoordinates, kFivePoints);
    EXPECT_TRUE(lines->isDirty());
    lines->setCoordIndex(kThreeLines.data(), int(kThreeLines.size()));
    EXPECT_TRUE(lines->rebuild());
    EXPECT_FALSE(lines->isDirty());
    EXPECT_EQ(lines->getPolylineCount(), 3);
    // With nothing changed, the call must still report that there are lines to draw.
    EXPECT_TRUE(lines->rebuild());
    // Without coordinates every index is outside.
    lines->setCoordinates(nullptr);
    LogCapture log;
    EXPECT_FALSE(lines->rebuild());
    EXPECT_EQ(lines->getPolylineCount(), 0);
    EXPECT_TRUE(log.contains("outside the 0 coordinates"));
}

}  // namespace
