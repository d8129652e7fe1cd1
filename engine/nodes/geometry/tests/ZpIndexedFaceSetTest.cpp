/*
 * Loads small VRML worlds, draws them against a recording back end, and compares what
 * IndexedFaceSet and IndexedFaceSet2D nodes hand to their face set, and the warnings they log,
 * with expected text. A table covers the checks on the index lists; separate tests cover boxes,
 * events that replace a list, lent index storage, a refused face set and a whole world file. Data
 * runs from VRML text through world and draw into a RecordingFaceSet, which faceSetOf turns into
 * one line. The call log is shared state that empties as it is taken, so the order of takes
 * decides what a later check sees.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KelColors.h"
#include "KelDrawFlag.h"
#include "KelFaceSetBase.h"
#include "KelIndexLoan.h"
#include "KelNormals.h"
#include "KelTexCoords.h"
#include "MFInt32.h"
#include "UrnTestSupport.h"
#include "ZpFaceSetGeometry.h"
#include "support/GeometryScene.h"
#include "support/WarningLines.h"

namespace {

using namespace geometrytest;

using Strings = std::vector<std::string>;

// A space goes in front of a value only once the text has content, so {0, 1, -1} gives "0 1 -1"
// with no blank at either end. An empty list gives an empty string, which faceSetOf shows as []
// for a part without an index list of its own.
std::string joined(std::vector<int> const& list) {
  std::string text;
  for (int value : list) text += (text.empty() ? "" : " ") + std::to_string(value);
  return text;
}

int countOf(KelArray const* array) { return array != nullptr ? array->getCount() : 0; }

// Fixture for the face set nodes. The static_cast to RecordingFaceSet, here and in the tests,
// rests on the scene's back end creating that type; the cast does not check it, so another kind of
// face set would be read as the wrong type.
class FaceSets : public GeometryScene {
protected:
  // Serves the 3D and the 2D node alike, since both are read through ZpFaceSetGeometry. The
  // callers dereference the result straight away, so the shape must hold a face set node.
  ZpFaceSetGeometry* geometryOf(ZpNode* shape) { return as<ZpFaceSetGeometry>(child(shape, "geometry")); }

  // What the face set of the shape's geometry holds, in one line: its flags, its
  // coordinate list, then each part it has (with its own index list) and the crease
  // angle when it was given one since the log was last taken.
  std::string faceSetOf(ZpNode* shape) {
    // Taken ahead of the null check, so that the log is emptied even when the answer is "none". A
    // later call then reports the crease angle of a later build and not one left over from this
    // one.
    Strings const calls = take("faceset");
    auto* faceSet = static_cast<viewtest::RecordingFaceSet*>(geometryOf(shape)->getFaceSet());
    if (faceSet == nullptr) return "none";
    std::string text = "flags " + std::to_string(faceSet->flags) + ", coordIndex " + joined(faceSet->coordIndex);
    // A null part is left out of the line altogether, while a part with an empty index list shows
    // as "colors 4 []": the colours are there and are found through coordIndex.
    if (faceSet->colors != nullptr)
      text += ", colors " + std::to_string(countOf(faceSet->colors)) + " [" + joined(faceSet->colorIndex) + "]";
    if (faceSet->normals != nullptr)
      text += ", normals " + std::to_string(countOf(faceSet->normals)) + " [" + joined(faceSet->normalIndex) + "]";
    if (faceSet->texCoords != nullptr)
      text += ", texCoords " + std::to_string(countOf(faceSet->texCoords)) + " [" + joined(faceSet->texCoordIndex) + "]";
    std::string crease;
    // The loop runs on to the last matching call, so after several builds the latest angle wins.
    for (std::string const& call : calls) {
      size_t const at = call.find(".setCreaseAngle(");
      // ".setCreaseAngle(" is 16 characters long, so the argument starts at at + 16, and taking 17
      // off the length also drops the closing bracket. For "faceset.setCreaseAngle(1.7)", 27
      // characters with at = 7, this is substr(23, 3), which is "1.7".
      if (at != std::string::npos) crease = call.substr(at + 16, call.size() - at - 17);
    }
    return crease.empty() ? text : text + ", crease " + crease;
  }

  // Draws the world's one shape, capturing the warnings.
  ZpNode* drawn(std::string const& vrml, Strings& warnings) {
    // The capture opens before the world is read, so warnings from loading and from the first draw
    // both land in it. It ends with this call: a test that goes on to send events needs a capture
    // of its own.
    urntest::LogCapture log;
    ZpNode* shape = world("Shape { geometry " + vrml + " }")[0];
    draw(shape);
    warnings = warningLines(log.text());
    return shape;
  }
};

// Three points, so 2 is the highest valid index; kSquare has four, so there it is 3. The trailing
// space lets the next field be appended directly.
char const* const kTriangle = "coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } ";
char const* const kSquare = "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } ";

// One case: the geometry node as VRML text, the exact warnings in order, and the line faceSetOf
// must give. "none" stands for a null face set and also makes the test ask for an empty box.
struct Row {
  char const* name;
  std::string geometry;
  Strings warnings;
  std::string faceSet;
};

// A coordIndex value out of range costs the whole face set; a bad colour, normal or texture list
// costs just that part; a face with too few vertices warns and is still handed over. Flags start
// at 31 in 3D: colorPerVertex FALSE takes off 8 (23), ccw and solid FALSE together 6 (25). In 2D
// they start at 9. The -1 entries count towards a list's length, so a texCoordIndex of 3 is short
// of a coordIndex of 4. The last face needs no -1: 0 1 2 -1 0 2 3 is two faces and needs two
// per-face colours.
std::vector<Row> const rows = {
    {"empty coordIndex", std::string("IndexedFaceSet { ") + kTriangle + "}", {}, "none"},
    {"open last face", std::string("IndexedFaceSet { ") + kTriangle + "coordIndex [ 0 1 2 ] }", {},
     "flags 31, coordIndex 0 1 2, crease 1.7"},
    {"two-entry face", std::string("IndexedFaceSet { ") + kTriangle + "coordIndex [ 0 1 -1 ] }",
     {"[warning 0x80000632] IndexedFaceSet has a face defined with less than 3 vertices (starting with element 0)"},
     "flags 31, coordIndex 0 1 -1, crease 1.7"},
    {"index equal to the point count", std::string("IndexedFaceSet { ") + kTriangle + "coordIndex [ 0 1 3 ] }",
     {"[warning 0x80000631] IndexedFaceSet has an invalid coordIndex value (element 2 is 3, maximum value is 2)"},
     "none"},
    {"no Coordinate", "IndexedFaceSet { coordIndex [ 0 1 2 ] }",
     {"[warning 0x80000631] IndexedFaceSet has an invalid coordIndex value (element 0 is 0, maximum value is -1)"},
     "none"},
    {"a Color node as coord counts as absent", "IndexedFaceSet { coord Color { color [ 1 0 0 ] } coordIndex [ 0 -1 ] }",
     {"[warning 0x80000631] IndexedFaceSet has an invalid coordIndex value (element 0 is 0, maximum value is -1)"},
     "none"},
    {"per-vertex colours", std::string("IndexedFaceSet { ") + kSquare +
                               "color Color { color [ 1 0 0, 0 1 0, 0 0 1, 1 1 0 ] } coordIndex [ 0 1 2 3 ] }",
     {}, "flags 31, coordIndex 0 1 2 3, colors 4 [], crease 1.7"},
    {"per-vertex colours beyond the Color node",
     std::string("IndexedFaceSet { ") + kSquare + "color Color { color [ 1 0 0, 0 1 0, 0 0 1 ] } coordIndex [ 0 1 2 3 ] }",
     {"[warning 0x80000640] IndexedFaceSet has an invalid coordIndex value for use as a colorIndex (element 3 is 3, "
      "maximum value is 2)"},
     "flags 31, coordIndex 0 1 2 3, crease 1.7"},
    {"per-face colours fewer than faces",
     std::string("IndexedFaceSet { ") + kSquare +
         "color Color { color [ 1 0 0 ] } colorPerVertex FALSE coordIndex [ 0 1 2 -1 0 2 3 ] }",
     {"[warning 0x8000063e] IndexedFaceSet has too few color values (have 1, need 2)"},
     "flags 23, coordIndex 0 1 2 -1 0 2 3, crease 1.7"},
    {"normalIndex ends a face where coordIndex does not",
     std::string("IndexedFaceSet { ") + kSquare +
         "normal Normal { vector [ 0 0 1 ] } coordIndex [ 0 1 2 -1 0 2 3 ] normalIndex [ 0 0 -1 0 0 0 0 ] }",
     {"[warning 0x8000063a] IndexedFaceSet has a negative normalIndex value and a positive corresponding coordIndex "
      "value (element 2)"},
     "flags 31, coordIndex 0 1 2 -1 0 2 3, crease 1.7"},
    {"normalIndex goes on where coordIndex ends a face",
     std::string("IndexedFaceSet { ") + kSquare +
         "normal Normal { vector [ 0 0 1 ] } coordIndex [ 0 1 2 -1 0 2 3 ] normalIndex [ 0 0 0 0 0 0 0 ] }",
     {"[warning 0x8000063b] IndexedFaceSet has normalIndex values that do not line up with the coordIndex values "
      "(element 3)"},
     "flags 31, coordIndex 0 1 2 -1 0 2 3, crease 1.7"},
    {"given normals take the place of the crease angle",
     std::string("IndexedFaceSet { ") + kTriangle + "normal Normal { vector [ 0 0 1 ] } coordIndex [ 0 1 2 ] normalIndex [ 0 0 0 ] }",
     {}, "flags 31, coordIndex 0 1 2, normals 1 [0 0 0]"},
    {"no Normal node: the field's crease angle", std::string("IndexedFaceSet { ") + kTriangle + "coordIndex [ 0 1 2 ] creaseAngle 0 }",
     {}, "flags 31, coordIndex 0 1 2, crease 0"},
    {"short texCoordIndex",
     std::string("IndexedFaceSet { ") + kTriangle +
         "texCoord TextureCoordinate { point [ 0 0, 1 0, 0 1 ] } coordIndex [ 0 1 2 -1 ] texCoordIndex [ 0 1 2 ] }",
     {"[warning 0x80000647] IndexedFaceSet has too few texCoordIndex values (have 3, need 4)"},
     "flags 31, coordIndex 0 1 2 -1, crease 1.7"},
    {"texture coordinates through coordIndex",
     std::string("IndexedFaceSet { ") + kTriangle + "texCoord TextureCoordinate { point [ 0 0, 1 0, 0 1 ] } coordIndex [ 0 1 2 ] }",
     {}, "flags 31, coordIndex 0 1 2, texCoords 3 [], crease 1.7"},
    {"ccw and solid FALSE", std::string("IndexedFaceSet { ") + kTriangle + "coordIndex [ 0 1 2 ] ccw FALSE solid FALSE }",
     {}, "flags 25, coordIndex 0 1 2, crease 1.7"},
    {"2D: a face of two entries passes, one of one entry warns",
     "IndexedFaceSet2D { coord Coordinate2D { point [ 0 0, 1 0, 0 1 ] } coordIndex [ 0 1 -1 2 ] }",
     {"[warning 0x80000632] IndexedFaceSet2D has a face defined with less than 2 vertices (starting with element 3)"},
     "flags 9, coordIndex 0 1 -1 2"},
    {"2D: a 3D Coordinate counts as absent",
     std::string("IndexedFaceSet2D { ") + kTriangle + "coordIndex [ 0 1 2 ] }",
     {"[warning 0x80000631] IndexedFaceSet2D has an invalid coordIndex value (element 0 is 0, maximum value is -1)"},
     "none"},
    {"2D: flags follow convex and colorPerVertex only",
     "IndexedFaceSet2D { coord Coordinate2D { point [ 0 0, 1 0, 0 1 ] } coordIndex [ 0 1 2 ] convex FALSE "
     "colorPerVertex FALSE color Color { color [ 1 0 0 ] } }",
     {}, "flags 0, coordIndex 0 1 2, colors 1 []"},
};

// The table runs in one fixture with a new world per row; drawn captures the warnings of its own
// row, and faceSetOf empties the face set calls before the next. The EXPECT macros let the
// remaining rows run after one has failed, and the trace names the row.
TEST_F(FaceSets, EachRowWarnsAndHandsTheFaceSetWhatIsUsable) {
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    Strings warnings;
    ZpNode* shape = drawn(row.geometry, warnings);
    // Compared as a whole list, so an extra, missing or reordered warning fails, and a row with {}
    // demands silence.
    EXPECT_EQ(warnings, row.warnings);
    EXPECT_EQ(faceSetOf(shape), row.faceSet);
    if (row.faceSet == "none") {
      // Indices that yield no face set must not leave a box behind either, or the shape would
      // claim room for something that is not drawn.
      onWorker([&] { EXPECT_TRUE(geometryOf(shape)->getBBox().isEmpty()); });
    }
  }
}

// The box comes from the points coordIndex names, not from the whole Coordinate: points 0, 1 and 2
// span -1 to 1, 0 to 2 and 0 to 5, and (9, 9, 9) must not widen that. The 2D points run from (-1,
// -2) to (3, 4), with z 0 at both ends.
TEST_F(FaceSets, TheBoxHoldsTheNamedPointsAndA2DMeshHasNoDepth) {
  std::vector<ZpNode*> shapes = world(
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 2 3, -1 0 5, 9 9 9 ] } "
      "coordIndex [ 0 1 2 ] } }\n"
      "Shape { geometry IndexedFaceSet2D { coord Coordinate2D { point [ 3 4, -1 -2, 0 1 ] } coordIndex [ 0 1 2 ] } }\n");
  // The test draws nothing itself first, so asking for the box has to be enough to get it worked
  // out.
  onWorker([&] {
    EXPECT_EQ(geometryOf(shapes[0])->getBBox(), ZpBox3f(ZptVec3f(-1, 0, 0), ZptVec3f(1, 2, 5)))
        << "point 3 is not named";
    EXPECT_EQ(geometryOf(shapes[1])->getBBox(), ZpBox3f(ZptVec3f(-1, -2, 0), ZptVec3f(3, 4, 0)));
  });
}

// Two colours make 1 the highest colorIndex, so the 5 at element 2 is bad. normalIndex has a 0 at
// element 3, where coordIndex ends its face, so it is bad too. Sending another bad colorIndex must
// bring a colour warning and no normal warning, which shows that the normals were not checked
// again.
TEST_F(FaceSets, ANewColorIndexRerunsOnlyTheColourPasses) {
  Strings warnings;
  ZpNode* shape = drawn(std::string("IndexedFaceSet { ") + kSquare +
                            "normal Normal { vector [ 0 0 1 ] } normalIndex [ 0 0 0 0 ] "
                            "color Color { color [ 1 0 0, 0 1 0 ] } colorIndex [ 0 1 5 1 ] coordIndex [ 0 1 2 -1 ] }",
                        warnings);
  EXPECT_EQ(warnings.size(), 2u) << "the normal and colour lists are both bad";
  // Drops the calls of the first build, whose coordinate setters would otherwise fail the search
  // below.
  take();
  {
    urntest::LogCapture log;
    send(child(shape, "geometry"), "set_colorIndex", "[ 0 1 7 1 ]");
    draw(shape);
    EXPECT_EQ(warningLines(log.text()),
              Strings{"[warning 0x80000641] IndexedFaceSet has an invalid colorIndex value (element 2 is 7, maximum "
                      "value is 1)"});
  }
  Strings const calls = take("faceset");
  // "setCoord" is the common start of setCoordinates and setCoordIndex, so one search covers both.
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                           [](std::string const& call) { return call.find("setCoord") != std::string::npos; }))
      << "coordinates were not touched";

  // A good list is used at once.
  send(child(shape, "geometry"), "set_colorIndex", "[ 0 1 1 -1 ]");
  draw(shape);
  // The normals are still missing because their index list is still bad, so the crease angle stays
  // in force. The -1 at element 3 of the new colour list lines up with the one in coordIndex.
  EXPECT_EQ(faceSetOf(shape), "flags 31, coordIndex 0 1 2 -1, colors 2 [0 1 1 -1], crease 1.7");
}

// The index 9 is beyond both the four points and the four colours (maximum 3). Colours without a
// colorIndex go through coordIndex, so the one bad value gives two warnings: the colour check runs
// even though the coordinates have failed. After the event the face set and the box must both come
// back.
TEST_F(FaceSets, ABadCoordIndexMendedByAnEventDrawsAgain) {
  Strings warnings;
  ZpNode* shape = drawn(std::string("IndexedFaceSet { ") + kSquare +
                            "color Color { color [ 1 0 0, 0 1 0, 0 0 1, 1 1 1 ] } coordIndex [ 0 1 9 ] }",
                        warnings);
  EXPECT_EQ(warnings.size(), 2u) << "the coordinates and the colours through them";
  EXPECT_EQ(faceSetOf(shape), "none");
  send(child(shape, "geometry"), "set_coordIndex", "[ 0 1 2 3 ]");
  draw(shape);
  EXPECT_EQ(faceSetOf(shape), "flags 31, coordIndex 0 1 2 3, colors 4 [], crease 1.7");
  onWorker([&] { EXPECT_EQ(geometryOf(shape)->getBBox(), ZpBox3f(ZptVec3f(0, 0, 0), ZptVec3f(1, 1, 0))); });
}

// The face set reads the node's lists where the fields keep them; a list replaced by an
// event is no longer lent, so nothing reads the freed storage before the next build.
TEST_F(FaceSets, TheFaceSetReadsTheIndexFieldsInPlaceUntilTheyChange) {
  Strings warnings;
  ZpNode* shape = drawn(std::string("IndexedFaceSet { ") + kSquare +
                            "color Color { color [ 1 0 0, 0 1 0 ] } colorIndex [ 0 1 1 0 ] coordIndex [ 0 1 2 3 ] }",
                        warnings);
  ZpNode* geometry = child(shape, "geometry");
  // Gives the address of the field's own storage. It is looked up afresh at each call, because an
  // event may leave the values somewhere else.
  auto fieldValues = [&](char const* name) {
    ZpNodeData* data = geometry->getNodeData();
    return static_cast<MFInt32*>(data->getField(data->getFieldIndex(VbString(name), 0, 0)))->getLocalValues();
  };
  auto* faceSet = static_cast<viewtest::RecordingFaceSet*>(geometryOf(shape)->getFaceSet());
  ASSERT_NE(faceSet, nullptr);
  // Shared copies keep the loan objects alive after the face set has taken new ones, so the test
  // can still ask an old loan for its values once it is revoked.
  std::shared_ptr<KelIndexLoan const> const coordLoan = faceSet->loans[KelFaceSet::kCoordIndex];
  std::shared_ptr<KelIndexLoan const> const colorLoan = faceSet->loans[KelFaceSet::kColorIndex];
  ASSERT_NE(coordLoan, nullptr);
  ASSERT_NE(colorLoan, nullptr);
  // Equal addresses, not equal contents, tell a loan from a copy.
  EXPECT_EQ(coordLoan->values().data(), fieldValues("coordIndex")) << "no copy of coordIndex";
  EXPECT_EQ(colorLoan->values().data(), fieldValues("colorIndex")) << "no copy of colorIndex";
  EXPECT_EQ(faceSet->loans[KelFaceSet::kTexCoordIndex], nullptr) << "no texture coordinates, no loan";

  send(geometry, "set_coordIndex", "[ 3 2 1 0 ]");
  // The loan must be emptied while the event is handled. Were that left to the next build, a
  // reader in between would reach into storage the field has given up.
  EXPECT_TRUE(coordLoan->values().empty()) << "revoked with the event, before any draw";
  EXPECT_EQ(colorLoan->values().size(), 4u) << "the other lists stay lent";
  draw(shape);
  EXPECT_EQ(faceSetOf(shape), "flags 31, coordIndex 3 2 1 0, colors 2 [0 1 1 0], crease 1.7");
  // Read through the pointer taken before the event: the rebuild is expected to keep the face set
  // object and put a new loan in the same slot.
  EXPECT_EQ(faceSet->loans[KelFaceSet::kCoordIndex]->values().data(), fieldValues("coordIndex"));

  // A holder that outlives the node reads an empty list.
  std::shared_ptr<KelIndexLoan const> const kept = faceSet->loans[KelFaceSet::kColorIndex];
  // The loan was copied out first, so the check after the release goes through neither the node
  // nor its face set.
  releaseNodes();
  EXPECT_TRUE(kept->values().empty());
}

TEST_F(FaceSets, AFaceSetTheBackEndRefusesIsTriedAgainAtTheNextDraw) {
  // Set before the world is loaded and drawn, so that the first request for a face set is already
  // refused.
  backEnd.refused.push_back(static_cast<int>(KelObjectType::FaceSet));
  urntest::LogCapture log;
  ZpNode* shape = world(std::string("Shape { geometry IndexedFaceSet { ") + kTriangle + "coordIndex [ 0 1 2 ] } }")[0];
  draw(shape);
  EXPECT_EQ(urntest::countOf(log.text(), "[warning 0xffffffff] IndexedFaceSet could not allocate memory"), 1u);
  backEnd.refused.clear();
  // No event comes between the refusal and this call, so the node must still count its geometry as
  // unbuilt. Had it marked the failed build as done, there would be no face set to read below.
  onWorker([&] { geometryOf(shape)->buildGeometry(); });
  EXPECT_EQ(faceSetOf(shape), "flags 31, coordIndex 0 1 2, crease 1.7");
}

// A face set of the render utilities, which triangulates what it is given.
class Triangulating : public KelFaceSetBase {
public:
  // The test calls rebuild itself and draws nothing with this class, so render can stay empty.
  void render(KelView*) override {}
};

TEST_F(FaceSets, TheBadMeshWorldWarnsAndEveryUsablePartTriangulates) {
  std::ifstream file(std::string(HALVORN_TEST_WORLDS_DIR) + "/good/bad_meshes.wrl");
  std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A stream that could not be opened reads as empty text, so this tells a missing world file from
  // wrong counts further down.
  ASSERT_FALSE(text.empty());
  urntest::LogCapture log;
  std::vector<ZpNode*> const roots = world(text);
  int shapes = 0;
  int built = 0;
  for (ZpNode* root : roots) {
    ZpNode* geometry = child(root, "geometry");
    if (geometry == nullptr) continue;
    ++shapes;
    draw(root);
    auto* faceSetNode = as<ZpFaceSetGeometry>(geometry);
    // Line and point sets count as shapes but not as built, since they are no ZpFaceSetGeometry. A
    // face set node whose coordIndex was refused has a null face set and is passed over in the
    // same way.
    auto* given = faceSetNode != nullptr ? static_cast<viewtest::RecordingFaceSet*>(faceSetNode->getFaceSet()) : nullptr;
    if (given == nullptr) continue;
    ++built;
    // What the node handed out, through the real triangulation.
    Triangulating faceSet;
    faceSet.setFlags(given->flags, 31);
    faceSet.setCoordinates(given->coordinates);
    faceSet.setCoordIndex(given->coordIndex.data(), static_cast<int>(given->coordIndex.size()));
    // Neither the triangulation nor the box below has its result compared; the point is that the
    // lists handed out can be worked through to the end.
    faceSet.rebuild(KelDrawFlag::parts);
    onWorker([&] { faceSetNode->getBBox(); });
  }
  take();
  EXPECT_EQ(shapes, 21);
  EXPECT_EQ(built, 11);
  // Each warning names its node by the line of the world file it stands on; the scene puts
  // a header and two declarations above the file's text.
  auto const in = [](char const* type, int line) { return std::string(", in ") + type + " at line " + std::to_string(line + 3); };
  EXPECT_EQ(warningLines(log.text(), true),
            (Strings{
                // Read with the world: a point beyond the float range leaves the points to their default.
                "[warning 0x800004f6] Coordinate point holds a number beyond the float range; the default, [ ], is "
                "used" + in("Coordinate", 23),
                "[warning 0x80000631] IndexedFaceSet has an invalid coordIndex value (element 2 is 2147483647, maximum "
                "value is 3)" + in("IndexedFaceSet", 10),
                "[warning 0x80000631] IndexedFaceSet has an invalid coordIndex value (element 0 is 0, maximum value is -1)" +
                    in("IndexedFaceSet", 14),
                "[warning 0x80000632] IndexedFaceSet has a face defined with less than 3 vertices (starting with element 0)" +
                    in("IndexedFaceSet", 15),
                "[warning 0x80000632] IndexedFaceSet has a face defined with less than 3 vertices (starting with element 1)" +
                    in("IndexedFaceSet", 15),
                "[warning 0x80000631] IndexedFaceSet has an invalid coordIndex value (element 0 is 0, maximum value is -1)" +
                    in("IndexedFaceSet", 22),
                "[warning 0x8000063a] IndexedFaceSet has a negative normalIndex value and a positive corresponding "
                "coordIndex value (element 2)" + in("IndexedFaceSet", 47),
                "[warning 0x80000640] IndexedFaceSet has an invalid coordIndex value for use as a colorIndex (element 1 "
                "is 1, maximum value is 0)" + in("IndexedFaceSet", 47),
                "[warning 0x80000647] IndexedFaceSet has too few texCoordIndex values (have 2, need 5)" +
                    in("IndexedFaceSet", 47),
                "[warning 0x8000063f] IndexedFaceSet has too few colorIndex values (have 1, need 2)" + in("IndexedFaceSet", 56),
                "[warning 0xffffffff] IndexedLineSet has too few color values (have 1, need 3)" + in("IndexedLineSet", 63),
                "[warning 0xffffffff] PointSet has too few colors (has 2, needs 4)" + in("PointSet", 69),
            }));
}

}  // namespace
