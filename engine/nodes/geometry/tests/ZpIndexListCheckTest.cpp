/*
 * Checks the index lists of face sets and line sets against the data they point into, by the
 * warnings logged and the parts marked unusable. Most cases are rows of a table: data() and
 * input() turn a row into the checker's input, run() is called once with all passes requested, and
 * the log, the mask and the return value are compared with the row. A separate test calls run()
 * repeatedly with one mask, since marks carry over between calls and a later pass can lift them.
 * The last test covers face counting alone.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "UrnTestSupport.h"
#include "support/WarningLines.h"
#include "ZpIndexListCheck.h"

namespace {

using Check = ZpIndexListCheck;
using List = std::vector<int32_t>;

// One data part of a row: absent unless count is given.
struct Part {
  // Lets a bare {} in a row mean an absent part. That differs from {0}, which is a part that is
  // present but holds no values.
  Part() = default;
  // Not explicit, so rows can write {3} for three values looked up through coordIndex, {2, {0, 1,
  // 0}} for two values with an index list of their own, and {1, {}, false} for one value bound per
  // face or polyline.
  Part(int valueCount, List ownIndex = {}, bool vertexBound = true)
      : count(valueCount), index(std::move(ownIndex)), perVertex(vertexBound) {}
  int count = -1;  // -1 absent
  List index;
  bool perVertex = true;
};

// The rows fill these fields by position, so reordering them or inserting one changes what the
// rows mean. New fields belong at the end with a default, like the last two, which lets the other
// rows leave them out.
struct Row {
  char const* name;
  Check::Kind const* kind;
  List coordIndex;
  int points;  // -1: no Coordinate node
  Part normals;
  Part colors;
  Part texCoords;
  std::vector<std::string> warnings;
  uint32_t unusable;
  // What run() should return. It is false for an empty coordIndex, and stays true when parts are
  // merely unusable.
  bool built = true;
  bool coordsNoArray = false;
};

// Splits the row's single count into a presence flag and a size: -1 becomes absent with 0 values,
// while 0 stays present with 0 values, which is what the warnings about empty nodes depend on.
Check::Data data(Part const& part) {
  Check::Data d;
  d.present = part.count >= 0;
  d.count = part.count < 0 ? 0 : part.count;
  d.index = part.index;
  d.perVertex = part.perVertex;
  return d;
}

// A row with points -1 becomes a missing Coordinate node with 0 points, so the highest valid
// index, points minus one, is reported as -1. The coordsNoArray flag is not copied here; the table
// test sets it afterwards.
Check::Input input(Row const& row, uint32_t request) {
  Check::Input in;
  in.request = request;
  in.coordIndex = row.coordIndex;
  in.coordsPresent = row.points >= 0;
  in.points = row.points < 0 ? 0 : row.points;
  in.normals = data(row.normals);
  in.colors = data(row.colors);
  in.texCoords = data(row.texCoords);
  return in;
}

// One face in 5 entries, so a list bound per vertex needs 5 values, the -1 included, and one bound
// per face needs 1.
List const quad{0, 1, 2, 3, -1};
// Two faces in 8 entries. Both lists must stay above the table, which copies them while the
// globals are initialised in order of definition.
List const twoTriangles{0, 1, 2, -1, 2, 3, 0, -1};

// Element numbers count from 0 over the whole list, end marks included: in 0 1 2 -1 0 1 -1 the
// short face starts at element 4. A short face only warns and marks nothing. A list that is too
// short, out of range or out of step with coordIndex marks its own part, and the first offending
// element is the one named. With 3 points, index 3 fails against a maximum of 2. The minimum face
// length depends on the kind: 3 for face sets, 2 for the 2D ones and none for polylines.
Row const rows[] = {
    {"empty coordIndex: nothing built, nothing said", &Check::kFaceSet, {}, 4, {}, {}, {}, {}, 0, false},
    {"open last face is one triangle", &Check::kFaceSet, {0, 1, 2}, 3, {}, {}, {}, {}, 0},
    {"two entries then -1 warn at the face start", &Check::kFaceSet, {0, 1, 2, -1, 0, 1, -1}, 3, {}, {}, {},
     {"[warning 0x80000632] IndexedFaceSet has a face defined with less than 3 vertices (starting with element 4)"}, 0},
    {"a short face alone still warns from element 0", &Check::kFaceSet, {0, 1, -1}, 3, {}, {}, {},
     {"[warning 0x80000632] IndexedFaceSet has a face defined with less than 3 vertices (starting with element 0)"}, 0},
    {"open short last face warns too", &Check::kFaceSet, {0, 1, 2, -1, 2, 0}, 3, {}, {}, {},
     {"[warning 0x80000632] IndexedFaceSet has a face defined with less than 3 vertices (starting with element 4)"}, 0},
    {"any negative entry ends a face", &Check::kFaceSet, {0, 1, 2, -7, 2, 1, 0}, 3, {}, {}, {}, {}, 0},
    {"index equal to the point count", &Check::kFaceSet, {0, 1, 3, -1}, 3, {}, {}, {},
     {"[warning 0x80000631] IndexedFaceSet has an invalid coordIndex value (element 2 is 3, maximum value is 2)"},
     Check::kCoords},
    {"no Coordinate: every index fails with maximum -1", &Check::kFaceSet, {0, 1, 2}, -1, {}, {}, {},
     {"[warning 0x80000631] IndexedFaceSet has an invalid coordIndex value (element 0 is 0, maximum value is -1)"},
     Check::kCoords},
    {"a Coordinate without render array is unusable, silently", &Check::kFaceSet, quad, 4, {}, {}, {}, {},
     Check::kCoords, true, true},
    {"per-vertex colours beyond the Color node", &Check::kFaceSet, quad, 4, {}, {3}, {},
     {"[warning 0x80000640] IndexedFaceSet has an invalid coordIndex value for use as a colorIndex (element 3 is 3, maximum value "
      "is 2)"},
     Check::kColors},
    {"own colorIndex out of range", &Check::kFaceSet, quad, 4, {}, {2, {0, 1, 2, 1, -1}}, {},
     {"[warning 0x80000641] IndexedFaceSet has an invalid colorIndex value (element 2 is 2, maximum value is 1)"},
     Check::kColors},
    {"shared list without colours", &Check::kFaceSet, quad, 4, {}, {0}, {},
     {"[warning 0x8000063c] IndexedFaceSet has colorIndex values (using the coordIndex values) but no colors in the Color node"},
     Check::kColors},
    {"own list without colours", &Check::kFaceSet, quad, 4, {}, {0, {0, 0, 0, 0, -1}}, {},
     {"[warning 0x8000063d] IndexedFaceSet has colorIndex values but no colors in the Color node"}, Check::kColors},
    {"per-face colours fewer than faces", &Check::kFaceSet, twoTriangles, 4, {}, {1, {}, false}, {},
     {"[warning 0x8000063e] IndexedFaceSet has too few color values (have 1, need 2)"}, Check::kColors},
    {"per-face colorIndex shorter than the faces", &Check::kFaceSet, twoTriangles, 4, {}, {2, {1}, false}, {},
     {"[warning 0x8000063f] IndexedFaceSet has too few colorIndex values (have 1, need 2)"}, Check::kColors},
    {"per-vertex colorIndex shorter than coordIndex", &Check::kFaceSet, quad, 4, {}, {2, {0, 1, 0}}, {},
     {"[warning 0x8000063f] IndexedFaceSet has too few colorIndex values (have 3, need 5)"}, Check::kColors},
    {"per-face negative colorIndex", &Check::kFaceSet, twoTriangles, 4, {}, {2, {1, -1}, false}, {},
     {"[warning 0x80000642] IndexedFaceSet has an invalid colorIndex value for colorPerVertex = FALSE (element 1 is -1)"},
     Check::kColors},
    {"colorIndex -1 where a vertex is", &Check::kFaceSet, quad, 4, {}, {2, {0, 1, -1, 1, -1}}, {},
     {"[warning 0x80000643] IndexedFaceSet has a negative colorIndex value and a positive corresponding coordIndex value "
      "(element 2)"},
     Check::kColors},
    {"normalIndex -1 misplaced (index where coordIndex ends a face)", &Check::kFaceSet, twoTriangles, 4,
     {1, {0, 0, 0, 0, -1, 0, 0, 0}}, {}, {},
     {"[warning 0x8000063b] IndexedFaceSet has normalIndex values that do not line up with the coordIndex values (element 3)"},
     Check::kNormals},
    {"normalIndex -1 misplaced (ends a face early)", &Check::kFaceSet, twoTriangles, 4,
     {1, {0, 0, -1, 0, 0, 0, 0, -1}}, {}, {},
     {"[warning 0x8000063a] IndexedFaceSet has a negative normalIndex value and a positive corresponding coordIndex value "
      "(element 2)"},
     Check::kNormals},
    {"shared normal list without vectors", &Check::kFaceSet, quad, 4, {0}, {}, {},
     {"[warning 0x80000633] IndexedFaceSet has normalIndex values (using the coordIndex values) but no normals in the Normal "
      "node"},
     Check::kNormals},
    {"per-face normals fewer than faces", &Check::kFaceSet, twoTriangles, 4, {1, {}, false}, {}, {},
     {"[warning 0x80000635] IndexedFaceSet has too few normal values (have 1, need 2)"}, Check::kNormals},
    {"shared normal index beyond the vectors", &Check::kFaceSet, quad, 4, {2}, {}, {},
     {"[warning 0x80000637] IndexedFaceSet has an invalid coordIndex value for use as a normalIndex (element 2 is 2, maximum "
      "value is 1)"},
     Check::kNormals},
    {"per-face negative normalIndex", &Check::kFaceSet, twoTriangles, 4, {2, {0, -1}, false}, {}, {},
     {"[warning 0x80000639] IndexedFaceSet has an invalid normalIndex value for normalPerVertex = FALSE (element 1 is -1)"},
     Check::kNormals},
    {"short texCoordIndex", &Check::kFaceSet, quad, 4, {}, {}, {4, {0, 1, 2}},
     {"[warning 0x80000647] IndexedFaceSet has too few texCoordIndex values (have 3, need 5)"}, Check::kTexCoords},
    {"shared texture index beyond the points", &Check::kFaceSet, quad, 4, {}, {}, {3},
     {"[warning 0x80000648] IndexedFaceSet has an invalid coordIndex value for use as a texCoordIndex (element 3 is 3, maximum "
      "value is 2)"},
     Check::kTexCoords},
    {"own texCoordIndex without points", &Check::kFaceSet, quad, 4, {}, {}, {0, {0, 1, 2, 3, -1}},
     {"[warning 0x80000646] IndexedFaceSet has texCoordIndex values but no coordinates in the TextureCoordinate node"},
     Check::kTexCoords},
    {"texCoordIndex ending faces elsewhere", &Check::kFaceSet, quad, 4, {}, {}, {4, {0, 1, 2, 3, 0}},
     {"[warning 0x8000064b] IndexedFaceSet has texCoordIndex values that do not line up with the coordIndex values (element 4)"},
     Check::kTexCoords},
    {"each part reports once and the others go on", &Check::kFaceSet, quad, 4, {0, {}, false}, {3}, {0, {0}},
     {"[warning 0x80000635] IndexedFaceSet has too few normal values (have 0, need 1)",
      "[warning 0x80000640] IndexedFaceSet has an invalid coordIndex value for use as a colorIndex (element 3 is 3, maximum value "
      "is 2)",
      "[warning 0x80000646] IndexedFaceSet has texCoordIndex values but no coordinates in the TextureCoordinate node"},
     Check::kNormals | Check::kColors | Check::kTexCoords},
    {"a face of two entries passes in 2D", &Check::kFaceSet2D, {0, 1, -1, 0}, 2, {}, {}, {},
     {"[warning 0x80000632] IndexedFaceSet2D has a face defined with less than 2 vertices (starting with element 3)"}, 0},
    {"2D without Coordinate2D", &Check::kFaceSet2D, {0, 1, 2}, -1, {}, {}, {},
     {"[warning 0x80000631] IndexedFaceSet2D has an invalid coordIndex value (element 0 is 0, maximum value is -1)"},
     Check::kCoords},
    {"polylines have no minimum length", &Check::kLineSet, {0, -1, 1}, 2, {}, {}, {}, {}, 0},
    {"per-polyline colours fewer than polylines", &Check::kLineSet, {0, 1, -1, 1, 2}, 3, {}, {1, {}, false}, {},
     {"[warning 0xffffffff] IndexedLineSet has too few color values (have 1, need 2)"}, Check::kColors},
    {"line set index out of range", &Check::kLineSet, {0, 1, 5}, 3, {}, {}, {},
     {"[warning 0xffffffff] IndexedLineSet has an invalid coordIndex value (element 2 is 5, maximum value is 2)"},
     Check::kCoords},
    {"line set colorIndex misaligned", &Check::kLineSet, {0, 1, -1, 1, 2}, 3, {}, {2, {0, 1, 1, 1, 0}}, {},
     {"[warning 0xffffffff] IndexedLineSet has colorIndex values that do not line up with the coordIndex values (element 2)"},
     Check::kColors},
};

// Adds nothing of its own; it ties the Row parameter to the suite name that TEST_P and the
// instantiation below both use.
class IndexListCheckTable : public testing::TestWithParam<Row> {};

TEST_P(IndexListCheckTable, LogsOnceAndMarksWhatIsUnusable) {
  Row const& row = GetParam();
  Check::Input in = input(row, Check::kAll);
  in.coordsNoArray = row.coordsNoArray;
  // Starts with every mark set, so a row expecting 0 also proves that run() clears the marks of
  // parts it finds usable. This holds for an empty coordIndex too, where nothing is built.
  uint32_t unusable = Check::kAll;
  urntest::LogCapture log;
  bool const built = Check(*row.kind).run(in, unusable);
  // Compares whole lines in order, so an extra warning, a repeated one or a changed sequence fails
  // the row.
  EXPECT_EQ(geometrytest::warningLines(log.text()), row.warnings);
  EXPECT_EQ(unusable, row.unusable);
  EXPECT_EQ(built, row.built);
}

// Test names may hold only letters, digits and underscores, so other characters are replaced:
// "open last face is one triangle" becomes open_last_face_is_one_triangle. Rows must still differ
// after this, because names have to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Rows, IndexListCheckTable, testing::ValuesIn(rows), [](auto const& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

TEST(IndexListCheck, OnlyTheRequestedPassesRunAndAMendLiftsTheMark) {
  List coordIndex = quad;
  List colorIndex{0, 1, 5, 1, -1};
  Check::Input in;
  in.coordIndex = coordIndex;
  in.coordsPresent = true;
  in.points = 4;
  // Two colours allow indices 0 and 1, so the 5 at element 2 is the one fault in this input.
  in.colors = {true, false, 2, colorIndex, true};
  in.normals = {true, false, 1, {}, false};  // too few: one face needs one vector, so fine
  Check const check(Check::kFaceSet);

  // The same mask goes through all the calls below, so each step starts from the marks the
  // previous one left.
  uint32_t unusable = Check::kAll;
  {
    urntest::LogCapture log;
    in.request = Check::kAll;
    check.run(in, unusable);
    EXPECT_EQ(geometrytest::warningLines(log.text()).size(), 1u);
  }
  EXPECT_EQ(unusable, Check::kColors);

  // The same colour list again: only the colour passes run, and warn again.
  {
    urntest::LogCapture log;
    in.request = Check::kColorIndex;
    in.normals.count = 0;  // would warn if the normal passes ran
    check.run(in, unusable);
    EXPECT_EQ(geometrytest::warningLines(log.text()),
              std::vector<std::string>{
                  "[warning 0x80000641] IndexedFaceSet has an invalid colorIndex value (element 2 is 5, maximum value is 1)"});
  }
  EXPECT_EQ(unusable, Check::kColors);

  // A mended list lifts the mark.
  colorIndex = {0, 1, 1, 1, -1};
  // The request is still for the colour passes alone, and the empty normals set above stay
  // unreported and unmarked.
  in.colors.index = colorIndex;
  {
    urntest::LogCapture log;
    check.run(in, unusable);
    EXPECT_TRUE(geometrytest::warningLines(log.text()).empty());
  }
  EXPECT_EQ(unusable, 0u);

  // A bad coordIndex mended by a new list draws again.
  List badCoords{0, 1, 9, -1};
  in.coordIndex = badCoords;
  in.colors.index = {};
  // With no list of its own, the colour part is looked up through coordIndex. Ten colours make the
  // bad index 9 valid there, while four points allow at most 3, so the coordinates are the only
  // part with something to report. The normals go back to one vector for the one face for the same
  // reason.
  in.colors.count = 10;
  in.normals.count = 1;
  in.request = Check::kCoordIndex;
  {
    urntest::LogCapture log;
    check.run(in, unusable);
    EXPECT_EQ(geometrytest::warningLines(log.text()).size(), 1u);
  }
  EXPECT_EQ(unusable, Check::kCoords);
  in.coordIndex = coordIndex;
  // The request still names coordIndex, so this run checks the good list again and clears the
  // mark.
  check.run(in, unusable);
  EXPECT_EQ(unusable, 0u);
}

// Each negative entry ends a face, even one without vertices, and entries left after the last end
// mark count as one more. So 0 -1 -1 2 has three faces: 0, an empty one and the open 2. A closing
// -1 after the last face adds nothing, which is why 0 1 2 counts the same with or without it.
TEST(IndexListCheck, CountsFaces) {
  struct Case {
    List list;
    int faces;
  } const cases[] = {{{}, 0}, {{0, 1, 2}, 1}, {{0, 1, 2, -1}, 1}, {{0, -1, -1, 2}, 3}, {{-1}, 1}};
  for (Case const& c : cases) EXPECT_EQ(Check::countFaces(c.list), c.faces) << testing::PrintToString(c.list);
}

}  // namespace
