/*
 * Parses worlds that are valid enough to load and compares the warnings they cause, then looks
 * into the nodes to see what was kept. Two tests walk folders of world files, with a new parser
 * for each file so that no name or PROTO carries over to the next. The others feed inline text
 * through the fixture's read(), which captures the log around one parse, and then use def(),
 * field() or findProto() on the same parser. Messages are compared without their code prefix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MFNode.h"
#include "SFNode.h"
#include "VbNameEntry.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpParserScope.h"
#include "ZpVProto.h"
#include "ZpVrmlError.h"
#include "support/ParserTestSupport.h"

// Worlds that break a VRML97 rule the parser lets pass: each gets one warning at its
// line, and the world still loads as it did. (A warned world may instead be warned as it
// loads; the parser lets it pass in silence.)
namespace {

std::vector<std::string> worldsIn(char const* folder) {
  return parsertest::worldsIn(std::string(HALVORN_TEST_WORLDS_DIR) + "/" + folder);
}

// The message of a captured line: "[warning 0x800004f0] text" gives "text".
std::vector<std::string> messages(std::vector<std::string> const& lines) {
  std::vector<std::string> out;
  // Cuts after the first "] ", the end of the prefix, so brackets inside the message survive:
  // "[warning 0x1] a [ ] b" gives "a [ ] b".
  for (std::string const& line : lines) out.push_back(line.substr(line.find("] ") + 2));
  return out;
}

struct Parsed {
  int32_t result;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

class ParserWarnings : public ::testing::Test {
protected:
  Parsed read(std::string const& text) {
    // Made before the feed and gone when read() returns, so the result holds the lines of this one
    // parse.
    parsertest::LogLines log;
    Parsed parsed;
    parsed.result = parsertest::feed(parser, text);
    parsed.errors = messages(log.of("error"));
    parsed.warnings = messages(log.of("warning"));
    return parsed;
  }
  // Searches the file's scope, so of two nodes with the same DEF name, one in a PROTO body and one
  // outside, this gives the outer one. The lookup takes an interned name entry, not plain text.
  ZpNode* def(char const* name) const { return parser.getFileScope()->findDef(VbNameEntry::insert(name)); }
  // Gives the base type; the caller casts it unchecked to the type the field is declared with.
  static ZpField* field(ZpNode* node, char const* name) { return node->getNodeData()->getField(VbString(name)); }

  // A member and not a local of read(), so the nodes outlive the parse and can be inspected.
  // GoogleTest makes a new fixture for each test, so the tests share no names.
  ZpVrmlParser parser{nullptr, parsertest::builtins().dictionaries()};
};

TEST_F(ParserWarnings, EachWorldGivesExactlyItsWarningAndStillLoads) {
  auto const worlds = worldsIn("warned");
  ASSERT_FALSE(worlds.empty());
  for (auto const& world : worlds) {
    SCOPED_TRACE(world);
    std::string const text = parsertest::readFile(world);
    ZpVrmlParser each(nullptr, parsertest::builtins().dictionaries());
    parsertest::LogLines log;
    EXPECT_EQ(parsertest::feed(each, text), ZpVrmlAccepted);
    EXPECT_EQ(messages(log.of("error")), std::vector<std::string>{});
    // The quoted text of the "# expect:" line; a world that expects none quotes nothing,
    // and one warned as it loads (a node's download) parses without a warning.
    std::string const expected = parsertest::quotedIn(parsertest::expectLine(text));
    // rfind with start 0 can match at the front only, which makes it a prefix test. An empty
    // expectation fails it too, and then no warning may appear.
    bool const parsing = expected.rfind("Warning parsing ", 0) == 0;
    EXPECT_EQ(messages(log.of("warning")), parsing ? std::vector<std::string>{expected} : std::vector<std::string>{});
    EXPECT_GT(each.getTopLevelNodes().getNum(), 0);
  }
}

TEST_F(ParserWarnings, NoGoodWorldIsWarnedAbout) {
  for (auto const& world : worldsIn("good")) {
    SCOPED_TRACE(world);
    ZpVrmlParser each(nullptr, parsertest::builtins().dictionaries());
    parsertest::LogLines log;
    // The file must be accepted as well: a parse that stopped early could otherwise pass for lack
    // of warnings.
    EXPECT_EQ(parsertest::feed(each, parsertest::readFile(world)), ZpVrmlAccepted);
    EXPECT_EQ(messages(log.of("warning")), std::vector<std::string>{});
  }
}

TEST_F(ParserWarnings, AValueGivenToAnEventInIsIgnoredInsideAndOutsideBodies) {
  Parsed const parsed = read(std::string(parsertest::header) +
                             "DEF G Group { set_children [ Shape { } ] addChildren Shape { } }\n"
                             "DEF S Script { eventIn SFBool go  go TRUE }\n"
                             "PROTO P [ ] { DEF T Transform { set_translation 1 2 3 } }\n"
                             "DEF T Transform { translation 4 5 6 }\n");
  // The later checks read nodes that exist only after a complete parse.
  ASSERT_EQ(parsed.result, ZpVrmlAccepted);
  // One each for set_children, addChildren, go and set_translation; the one inside the PROTO body
  // counts like the others.
  EXPECT_EQ(parsed.warnings.size(), 4u);
  EXPECT_EQ(static_cast<MFNode*>(field(def("G"), "children"))->getNum(), 0) << "nothing set behind the eventIn";
  // The dropped value must not mark the field as given either: children still counts as
  // unspecified.
  EXPECT_NE(def("G")->getNodeData()->isUnspecified(def("G")->getNodeData()->getFieldIndex(VbString("children"), 0, 0)),
            0);
  EXPECT_NE(def("S"), nullptr);
  // A later field of the same kind is read as usual.
  EXPECT_NE(parsertest::written(def("T")).find("translation 4 5 6"), std::string::npos);
}

TEST_F(ParserWarnings, AUseAcrossDefaultValuesStillReachesItsNode) {
  Parsed const parsed = read(std::string(parsertest::header) +
                             "PROTO P [\n"
                             "  field SFNode a DEF M Group { }\n"
                             "  field MFNode b [ USE M, USE M ]\n"
                             "] { Group { children USE M } }\n");
  ASSERT_EQ(parsed.result, ZpVrmlAccepted);
  // One warning per USE, each at its own line.
  ASSERT_EQ(parsed.warnings.size(), 3u);
  // Only the start is compared, which fixes the name and the line and leaves the rest of the
  // wording open.
  EXPECT_EQ(parsed.warnings[0].rfind("Warning parsing 'M' at line 4: ", 0), 0u) << parsed.warnings[0];
  EXPECT_EQ(parsed.warnings[1].rfind("Warning parsing 'M' at line 4: ", 0), 0u) << parsed.warnings[1];
  EXPECT_EQ(parsed.warnings[2].rfind("Warning parsing 'M' at line 5: ", 0), 0u) << parsed.warnings[2];
  ZpVProto* const proto = parser.findProto(VbString("P"));
  ASSERT_NE(proto, nullptr);
  ZpNode* const m = static_cast<SFNode*>(proto->getField(0))->getLocalValue();
  ASSERT_NE(m, nullptr);
  // Pointer equality: both entries must be the very node defined in field a, not copies of it.
  EXPECT_EQ(static_cast<MFNode*>(proto->getField(1))->get1LocalValue(0), m);
  EXPECT_EQ(static_cast<MFNode*>(proto->getField(1))->get1LocalValue(1), m);
}

TEST_F(ParserWarnings, ClashingDeclarationsAreBothKeptAndEachWarnedOnce) {
  Parsed const parsed = read(std::string(parsertest::header) +
                             "PROTO P [\n"
                             "  eventIn SFFloat set_x\n"
                             "  eventOut SFFloat x_changed\n"
                             "  exposedField SFFloat x 0\n"
                             "  eventIn SFFloat set_x\n"
                             "] { Group { } }\n"
                             "P { }\n"
                             "DEF S Script { eventOut MFString url_changed }\n");
  ASSERT_EQ(parsed.result, ZpVrmlAccepted);
  EXPECT_EQ(parsed.warnings,
            (std::vector<std::string>{
                "Warning parsing 'x' at line 5: exposedField 'x' and eventIn 'set_x' name the same event 'set_x'",
                "Warning parsing 'x' at line 5: exposedField 'x' and eventOut 'x_changed' name the same event "
                "'x_changed'",
                "Warning parsing 'set_x' at line 6: duplicate field 'set_x' ignored. Duplicate fields are not allowed "
                "and may cause unpredictable results",
                "Warning parsing 'url_changed' at line 9: eventOut 'url_changed' and exposedField 'url' name the same "
                "event 'url_changed'",
            }));
  ZpVProto* const proto = parser.findProto(VbString("P"));
  ASSERT_NE(proto, nullptr);
  // set_x, x_changed and x: clashing declarations all stay, while the duplicate set_x is dropped.
  EXPECT_EQ(proto->getNumFields(), 3);
  // The clash with the Script's built-in url costs a warning but not the declaration.
  EXPECT_NE(def("S")->getNodeData()->getFieldIndex(VbString("url_changed"), 0, 0), 0xFFFF);
}

TEST_F(ParserWarnings, NamesUsedWithinTheirOwnScopeAreNotWarnedAbout) {
  // The default value defines and uses M within itself, and the body uses an M of its own. Compare
  // the test above where a USE reaches from one default into another and is warned about.
  Parsed const parsed = read(std::string(parsertest::header) +
                             "PROTO P [ field MFNode a [ DEF M Group { } Group { children USE M } ] ] {\n"
                             "  DEF M Group { }\n"
                             "  Transform { children [ USE M ] }\n"
                             "}\n"
                             "DEF N Group { } Group { children USE N }\n");
  ASSERT_EQ(parsed.result, ZpVrmlAccepted);
  EXPECT_EQ(parsed.warnings, std::vector<std::string>{}) << "a DEF of the body rebinds the name for the body";
}

}  // namespace
