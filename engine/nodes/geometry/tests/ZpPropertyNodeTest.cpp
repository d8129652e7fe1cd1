/*
 * Runs the five property node types through one set of expectations on the array each hands out:
 * when it is made, kept, refilled, dropped or refused. The rows of kinds hold what differs between
 * the types; a test builds a node from a row, asks for its array through arrayOf and checks the
 * recording back-end's log, the holder's change bits or the posted messages. The log is shared by
 * a whole test, so it has to be cleared just before the step whose calls are to be checked.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "KelObject.h"
#include "MFColor.h"
#include "ZpColor.h"
#include "ZpCoordinate.h"
#include "ZpCoordinate2D.h"
#include "ZpNormal.h"
#include "ZpTextureCoordinate.h"
#include "support/PrimitiveScene.h"

namespace {

using primtest::PrimitiveScene;
using CodeLog = primtest::Messages;
using Strings = std::vector<std::string>;

class PropertyNode : public PrimitiveScene {
protected:
  // The log without the numbers the back-end gives second and later objects of a kind
  // ("colors2.setData" reads "colors.setData").
  Strings calls() {
    Strings out;
    for (std::string const& entry : log()) {
      size_t const dot = entry.find('.');
      // The first dot ends the object's name; later ones may belong to values such as 0.5. The
      // digits before it are walked back over: in "colors2.setData" the dot is at 7 and digits
      // stops at 6, which leaves "colors".
      size_t digits = dot;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(entry[digits - 1]))) --digits;
      out.push_back(entry.substr(0, digits) + entry.substr(dot));
    }
    return out;
  }

  // The array a property node hands out, whichever kind it is.
  static KelObject* arrayOf(ZpNode* node) {
    // Each kind has a getter of its own, so the type is found by trial. A null node fails all the
    // casts and ends in the reported failure too.
    if (auto* n = dynamic_cast<ZpCoordinate*>(node)) return n->getKelCoordinates();
    if (auto* n = dynamic_cast<ZpCoordinate2D*>(node)) return n->getKelCoordinates();
    if (auto* n = dynamic_cast<ZpColor*>(node)) return n->getKelColors();
    if (auto* n = dynamic_cast<ZpNormal*>(node)) return n->getKelNormals();
    if (auto* n = dynamic_cast<ZpTextureCoordinate*>(node)) return n->getKelTexCoords();
    ADD_FAILURE() << "not a property node";
    return nullptr;
  }
};

struct Kind {
  char const* type;
  char const* field;
  char const* values;
  char const* array;        // the recording back-end's name for the array
  char const* data;         // what the array receives for values
  uint32_t bit;             // the change bit the holders hear
  bool notifiesOnDestroy;   // destroyKelCaches with an array tells the holders
};

// Both coordinate types share 0x010, but 0x008 must stay with Color alone, because the tests take
// that bit as the sign of a colour node. The 2D point 3 4 reaches the back-end as 3 4 0, since it
// fills the same kind of array as Coordinate.
Kind const kinds[] = {
    {"Coordinate", "point", "1 2 3, 4 5 6", "coordinates", "coordinates.setData(2: 1 2 3 4 5 6)", 0x010, true},
    {"Coordinate2D", "point", "3 4", "coordinates", "coordinates.setData(1: 3 4 0)", 0x010, true},
    {"Color", "color", "0.5 0.25 1", "colors", "colors.setData(1: 0.5 0.25 1)", 0x008, true},
    {"Normal", "vector", "0 0 1, 1 0 0", "normals", "normals.setData(2: 0 0 1 1 0 0)", 0x040, false},
    {"TextureCoordinate", "point", "0 0, 1 0.5", "texcoords", "texcoords.setData(2: 0 0 1 0.5)", 0x020, true},
};

TEST_F(PropertyNode, EachGivesItsValuesAsOneArrayMadeOnFirstRequestAndKept) {
  for (Kind const& kind : kinds) {
    SCOPED_TRACE(kind.type);
    log().clear();
    ZpNode* node = builtIn(kind.type, {{kind.field, kind.values}});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(log(), Strings{}) << "nothing is made before a holder asks";
    KelObject* array = arrayOf(node);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getRefCount(), 1) << "the node holds the only reference";
    EXPECT_EQ(calls(), Strings{kind.data});
    EXPECT_EQ(arrayOf(node), array);
    EXPECT_EQ(log().size(), 1u) << "an unchanged node hands out the array as it is";
  }
}

TEST_F(PropertyNode, EmptyFieldsGiveArraysWithNoElements) {
  for (Kind const& kind : kinds) {
    SCOPED_TRACE(kind.type);
    log().clear();
    ASSERT_NE(arrayOf(builtIn(kind.type)), nullptr);
    EXPECT_EQ(calls(), Strings{std::string(kind.array) + ".setData(0: null)"});
  }
}

TEST_F(PropertyNode, AChangeTellsTheHoldersItsBitAndRefillsOnTheNextRequest) {
  for (Kind const& kind : kinds) {
    SCOPED_TRACE(kind.type);
    ZpNode* node = builtIn(kind.type);
    // The holder is there before the first array is made, so the exact list of changes below also
    // shows that making an array tells it nothing.
    geometrytest::ChangeLog* holder = holderOf(node);
    KelObject* first = arrayOf(node);
    log().clear();
    send(node, kind.field, kind.values);
    // The second event brings the same value and is told all the same. For Color the first event
    // also drops the array and the second finds none to drop, which makes 2 + 1 = 3 entries of
    // 0x008.
    send(node, kind.field, kind.values);
    // Every event is told (a colour change also tells of its dropped array); the holder, a
    // geometry, makes one rebuild of them.
    std::vector<uint32_t> const twice = kind.bit == 0x008 ? std::vector<uint32_t>{0x008, 0x008, 0x008}
                                                          : std::vector<uint32_t>{kind.bit, kind.bit};
    EXPECT_EQ(holder->changes, twice);
    KelObject* second = arrayOf(node);
    ASSERT_NE(second, nullptr);
    if (kind.bit == 0x008) {
      EXPECT_EQ(calls(), (Strings{"colors.destroyed", kind.data})) << "one refill for both";
      // The raw log is read here, since calls() strips the number that tells a second array from
      // the first. Comparing the pointers would prove nothing: the first array is gone and its
      // address may be used again.
      EXPECT_NE(log().back().rfind("colors.", 0), 0u) << "a colour change makes a new array";
    } else {
      EXPECT_EQ(calls(), Strings{kind.data}) << "one refill for both";
      EXPECT_EQ(second, first) << "refilled in place";
    }
  }
}

TEST_F(PropertyNode, DestroyingCachesDropsTheArrayAndTellsOnlyWhenOneWasHeld) {
  for (Kind const& kind : kinds) {
    SCOPED_TRACE(kind.type);
    ZpNode* node = builtIn(kind.type, {{kind.field, kind.values}});
    geometrytest::ChangeLog* holder = holderOf(node);
    node->destroyKelCaches();
    EXPECT_EQ(holder->changes, std::vector<uint32_t>{}) << "no array, nothing to tell";
    arrayOf(node);
    log().clear();
    node->destroyKelCaches();
    EXPECT_EQ(calls(), Strings{std::string(kind.array) + ".destroyed"});
    EXPECT_EQ(holder->changes, kind.notifiesOnDestroy ? std::vector<uint32_t>{kind.bit} : std::vector<uint32_t>{});
    log().clear();
    ASSERT_NE(arrayOf(node), nullptr) << "the next request makes a new one";
    EXPECT_EQ(calls(), Strings{kind.data});
  }
}

TEST_F(PropertyNode, ColoursOutsideTheRangeAreReportedOnceAndDrawnClampedLeavingTheField) {
  // Each row is one node. In the first row both colours are out of range, yet one message is
  // expected and it names element 0, the first of them; the third row shows nan drawn as 0.
  struct Case {
    char const* colors;
    char const* drawn;
    int element;  // the colour named in the message; -1 none
  } const cases[] = {
      {"0.5 2 0.5, -1 0 0", "colors.setData(2: 0.5 1 0.5 0 0 0)", 0},
      {"0 0 0, 1 1 1, 0.2 0.2 1.5", "colors.setData(3: 0 0 0 1 1 1 0.2 0.2 1)", 2},
      {"0 0 0, nan 0.5 0.5", "colors.setData(2: 0 0 0 0 0.5 0.5)", 1},
      {"1 1 1, 0 0 0", "colors.setData(2: 1 1 1 0 0 0)", -1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.colors);
    auto* color = make<ZpColor>("Color", {{"color", c.colors}});
    ASSERT_NE(color, nullptr);
    log().clear();
    CodeLog messages;
    ASSERT_NE(color->getKelColors(), nullptr);
    EXPECT_EQ(calls(), Strings{c.drawn});
    // lines() reads the capture once and keeps the result, so it is called after the request it
    // should cover.
    std::vector<CodeLog::Line> const lines = messages.lines();
    if (c.element < 0) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].code, 0x80000628u);
      // The node is named after the text.
      EXPECT_EQ(lines[0].text.rfind("Color node has a RGB value (element " + std::to_string(c.element) +
                                        ") outside range [0-1], in Color",
                                    0),
                0u)
          << lines[0].text;
    }
  }
  auto* color = make<ZpColor>("Color", {{"color", "0.5 2 0.5"}});
  color->getKelColors();
  auto const* field = static_cast<MFColor*>(fieldOf(color, "color"));
  EXPECT_EQ(field->get1LocalValue(0), VbColor(0.5f, 2.0f, 0.5f)) << "the field keeps what the world said";
}

TEST_F(PropertyNode, ARefusedArrayIsAnsweredNullUntilTheFieldChanges) {
  for (Kind const& kind : kinds) {
    SCOPED_TRACE(kind.type);
    ZpNode* node = builtIn(kind.type, {{kind.field, kind.values}});
    backEnd.refused = {5, 6, 12, 16};
    CodeLog messages;
    EXPECT_EQ(arrayOf(node), nullptr);
    EXPECT_EQ(arrayOf(node), nullptr);
    std::vector<CodeLog::Line> const lines = messages.lines();
    if (kind.bit == 0x008) {
      ASSERT_EQ(lines.size(), 1u) << "once, not at every request";
      EXPECT_EQ(lines[0].code, 0xFFFFFFFFu);
      EXPECT_EQ(lines[0].text, "Color node out of memory");
    } else {
      EXPECT_TRUE(lines.empty());
    }
    backEnd.refused.clear();
    // The back-end would now make the array, so null here shows that the node remembers the
    // refusal; the event below is what lets it try again.
    EXPECT_EQ(arrayOf(node), nullptr) << "given up until a change";
    send(node, kind.field, kind.values);
    EXPECT_NE(arrayOf(node), nullptr);
  }
}

TEST_F(PropertyNode, WithoutARendererNothingIsMadeOrLoggedAndTheNextRequestTriesAgain) {
  dropRenderer();
  CodeLog messages;
  std::vector<ZpNode*> nodes;
  for (Kind const& kind : kinds) {
    nodes.push_back(builtIn(kind.type, {{kind.field, kind.values}}));
    EXPECT_EQ(arrayOf(nodes.back()), nullptr) << kind.type;
  }
  EXPECT_TRUE(messages.lines().empty());
  EXPECT_EQ(log(), Strings{});
  restoreRenderer();
  // No event is sent in between: unlike a refusal, a missing renderer is not remembered, so asking
  // the same nodes again is enough.
  for (ZpNode* node : nodes) EXPECT_NE(arrayOf(node), nullptr);
}

}  // namespace
