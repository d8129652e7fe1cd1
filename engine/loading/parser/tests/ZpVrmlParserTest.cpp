/*
 * Feeds small VRML worlds to ZpVrmlParser and checks what it leaves behind: the result code, the
 * node tree, prototypes with their IS mappings, routes, logged warnings, and the token and line of
 * an error. Tests on the fixture class share one parser object within a test and look nodes up by
 * position or DEF name. The split tests parse one text over and over with the chunk boundary
 * moved, and compare the outcomes with that of the uncut text. A parser takes one world only, so
 * cases run in a loop each make their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AuditedMFNode.h"
#include "MFNode.h"
#include "MFString.h"
#include "MFieldOf.h"
#include "MFVec3f.h"
#include "SFNode.h"
#include "SField.h"
#include "VbNameEntry.h"
#include "ZpFieldText.h"
#include "ZpNode.h"
#include "ZpNodeChildren.h"
#include "ZpNodeData.h"
#include "ZpParserScope.h"
#include "ZpProtoBody.h"
#include "ZpRouteList.h"
#include "ZpRouteOut.h"
#include "ZpUnbuiltNode.h"
#include "ZpVProto.h"
#include "ZpVrmlError.h"
#include "support/ParserTestSupport.h"

namespace {

using parsertest::written;

// DEF/USE, a ROUTE, a PROTO with IS, an EXTERNPROTO and two Scripts.
constexpr char fixtureWorld[] = R"(#VRML V2.0 utf8
EXTERNPROTO Spinner [
  exposedField SFFloat speed
  eventIn SFBool enabled
] [ "lib.wrl#Spinner", "urn:example:spinner" ]
PROTO Lamp [
  exposedField SFColor color 1 1 0
  eventIn SFBool switch
  field SFNode shade NULL
] {
  Group {
    children [
      DEF Light DirectionalLight { color IS color on IS switch }
      Shape { appearance Appearance { material Material { diffuseColor IS color } } }
    ]
  }
}
DEF Root Transform {
  translation 1 2 3
  children [
    DEF Ball Shape { geometry Sphere { radius 0.5 } }
    USE Ball
    DEF L Lamp { color 0 1 0 }
    Spinner { speed 2 }
  ]
}
DEF Clock TimeSensor { cycleInterval 4 loop TRUE }
DEF Counter Script {
  eventIn SFTime tick
  eventOut SFInt32 count
  field SFInt32 n 5
  url "javascript: function tick() { count = ++n; }"
}
Script {
  field SFNode target USE Ball
  url [ "a.js", "b.js" ]
  directOutput TRUE
}
ROUTE Clock.cycleTime TO Counter.tick
)";

constexpr char fixtureTree[] = R"(Transform {
    children [
        Shape {
            geometry Sphere {
                radius 0.5
            }
        },
        Shape {
            geometry Sphere {
                radius 0.5
            }
        },
        Lamp {
            color 0 1 0
        },
        Spinner {
            speed 2
        },
    ]
    translation 1 2 3
}
TimeSensor {
    cycleInterval 4
    loop TRUE
}
31Counter {
    url "javascript: function tick() { count = ++n; }"
    n 5
}
35*** unnamed *** {
    url [
        "a.js", "b.js", 
    ]
    directOutput TRUE
    target Shape {
        geometry Sphere {
            radius 0.5
        }
    }
}
)";

// GoogleTest constructs a new fixture object for each test, so no DEF name, prototype or route
// carries over from one test to the next.
class VrmlParser : public ::testing::Test {
protected:
  // Call this once per test: it also ends the input, and a parser that has accepted its end
  // refuses further data with ZpVrmlDataPastEnd.
  int32_t read(std::string const& text) { return parsertest::feed(parser, text); }

  // Counts nodes from 0 in the order of the text. PROTO, EXTERNPROTO and ROUTE statements take no
  // index, so the first node of fixtureWorld, Root, is top(0).
  ZpNode* top(int i) const { return parser.getTopLevelNodes().get1LocalValue(i); }
  // The result has the base type. Callers static_cast it to the class of the field's declared
  // type, and nothing checks that cast, so the name and the cast must be changed together.
  static ZpField* field(ZpNode* node, char const* name) { return node->getNodeData()->getField(VbString(name)); }
  // Tells whether the text gave the field, which is a separate flag from its value: an empty list
  // or NULL counts as given, while a field left at its default does not.
  static bool specified(ZpNode* node, char const* name) {
    ZpNodeData* data = node->getNodeData();
    return data->isUnspecified(data->getFieldIndex(VbString(name), 0, 0)) == 0;
  }
  // A Script has its own copy of the interface, so for such a node this gives the name of the
  // copy, such as "31Counter", and not "Script".
  static std::string typeOf(ZpNode const* node) { return node->getProto()->getName().getString(); }
  // Looks in the scope of the file only. A name defined twice gives its latest node, and a name
  // defined inside a PROTO body gives null.
  ZpNode* def(char const* name) const {
    return parser.getFileScope()->findDef(VbNameEntry::insert(name));
  }

  // The dictionaries of builtin types come from the test support, so node names such as Transform
  // resolve without any declaration in the text.
  ZpVrmlParser parser{nullptr, parsertest::builtins().dictionaries()};
};

TEST_F(VrmlParser, FixtureTreeValuesAndSpecifiedFields) {
  // ASSERT rather than EXPECT, because the lines below follow pointers that exist only if the
  // whole world was accepted.
  ASSERT_EQ(read(fixtureWorld), ZpVrmlAccepted);
  EXPECT_EQ(written(parser), fixtureTree);
  ASSERT_EQ(parser.getTopLevelNodes().getNum(), 4);

  ZpNode* const root = top(0);
  EXPECT_EQ(root, def("Root"));
  EXPECT_NE(dynamic_cast<ZpUnbuiltNode*>(root), nullptr);
  EXPECT_EQ(static_cast<ZpUnbuiltNode*>(root)->getDefName(), "Root");
  auto const& translation = static_cast<SField<ZptVec3f>*>(field(root, "translation"))->getLocalValue();
  EXPECT_EQ(translation[0], 1.0f);
  EXPECT_EQ(translation[2], 3.0f);
  EXPECT_TRUE(specified(root, "translation"));
  EXPECT_TRUE(specified(root, "children"));
  EXPECT_FALSE(specified(root, "rotation"));
  EXPECT_FALSE(specified(root, "bboxSize"));

  auto* const children = static_cast<MFNode*>(field(root, "children"));
  ASSERT_EQ(children->getNum(), 4);
  ZpNode* const ball = def("Ball");
  // USE puts the same node into the list again rather than a copy, so both entries must be the
  // same pointer even though the written tree shows two Shapes.
  EXPECT_EQ(children->get1LocalValue(0), ball);
  EXPECT_EQ(children->get1LocalValue(1), ball);
  EXPECT_EQ(children->get1LocalValue(2), def("L"));
  // An instance of an EXTERNPROTO gets its type from the declaration in this text.
  EXPECT_EQ(typeOf(children->get1LocalValue(3)), "Spinner");
  EXPECT_TRUE(specified(ball, "geometry"));
  EXPECT_FALSE(specified(ball, "appearance"));

  ZpNode* const clock = top(1);
  EXPECT_EQ(clock, def("Clock"));
  EXPECT_TRUE(static_cast<SField<bool>*>(field(clock, "loop"))->getLocalValue());
  EXPECT_FALSE(specified(clock, "enabled"));
  // DEF names inside a PROTO body stay in the body.
  EXPECT_EQ(def("Light"), nullptr);
}

TEST_F(VrmlParser, FixturePrototypes) {
  ASSERT_EQ(read(fixtureWorld), ZpVrmlAccepted);
  ZpVProto* const lamp = parser.findProto(VbString("Lamp"));
  ASSERT_NE(lamp, nullptr);
  // Spinner is declared before Lamp, yet Lamp is the first prototype: an EXTERNPROTO does not
  // count here.
  EXPECT_EQ(parser.getFirstProto(), lamp);
  EXPECT_EQ(parser.findProto(VbString("")), lamp);
  EXPECT_FALSE(lamp->isExternProto());
  ASSERT_EQ(lamp->getNumFields(), 3);
  EXPECT_EQ(lamp->getFieldDescriptor(0)->getClass(), ZpField::ExposedField);
  EXPECT_EQ(lamp->getFieldDescriptor(1)->getClass(), ZpField::EventIn);
  EXPECT_EQ(lamp->getFieldDescriptor(2)->getType(), ZpField::SFNode);
  auto const& color = static_cast<SField<VbColor>*>(lamp->getField(0))->getLocalValue();
  // The default in the declaration is 1 1 0, so red is 1 and blue is 0.
  EXPECT_EQ(color.getValue()[2], 0.0f);
  EXPECT_EQ(color.getValue()[0], 1.0f);

  ASSERT_NE(lamp->getBody(), nullptr);
  ASSERT_EQ(lamp->getBody()->getNodes().getNum(), 1);
  ZpNode* const group = lamp->getBody()->getNodes().get1LocalValue(0);
  EXPECT_EQ(typeOf(group), "Group");
  auto const& mappings = lamp->getISMappings();
  // Mappings are kept on the prototype in the order of the text, whatever the depth of the node:
  // color IS color, on IS switch, then diffuseColor IS color. protoField is the index in the
  // interface, so color gives 0 twice and switch gives 1. The field shade, index 2, has no IS and
  // so no mapping.
  ASSERT_EQ(mappings.size(), 3u);
  ZpNode* const light = static_cast<MFNode*>(field(group, "children"))->get1LocalValue(0);
  EXPECT_EQ(mappings[0].bodyNode, light);
  EXPECT_EQ(mappings[0].protoField, 0);
  EXPECT_EQ(mappings[1].bodyNode, light);
  EXPECT_EQ(mappings[1].protoField, 1);
  // The Material sits inside an Appearance inside a Shape, and its mapping still lands in the list
  // of Lamp.
  EXPECT_EQ(typeOf(mappings[2].bodyNode), "Material");
  EXPECT_EQ(mappings[2].protoField, 0);

  ZpVProto* const spinner = parser.findProto(VbString("Spinner"));
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->isExternProto());
  EXPECT_EQ(spinner->getNumFields(), 2);
  ASSERT_EQ(spinner->getURL()->getNum(), 2);
  // The URLs keep their order and their text, including the part after the # sign.
  EXPECT_EQ(spinner->getURL()->get1LocalValue(0), "lib.wrl#Spinner");
  EXPECT_EQ(spinner->getURL()->get1LocalValue(1), "urn:example:spinner");
}

TEST_F(VrmlParser, FixtureScriptsHaveTheirOwnInterfaces) {
  ASSERT_EQ(read(fixtureWorld), ZpVrmlAccepted);
  ZpNode* const counter = top(2);
  ZpNode* const other = top(3);
  ZpVProto* builtinScript = nullptr;
  ASSERT_TRUE(parser.lookupProto(VbNameEntry::insert("Script"), builtinScript));
  // Fields declared in a Script must not leak into the builtin type or into another Script, so
  // each node needs a prototype object of its own.
  EXPECT_NE(counter->getProto(), builtinScript);
  EXPECT_NE(other->getProto(), builtinScript);
  EXPECT_NE(counter->getProto(), other->getProto());
  EXPECT_EQ(builtinScript->getNumFields(), 3);
  // Three builtin fields plus tick, count and n make 6. The other Script adds only target and so
  // has 4, while the builtin interface stays at 3.
  EXPECT_EQ(counter->getProto()->getNumFields(), 6);
  // Each copy is named after its node and the line above its url.
  EXPECT_EQ(counter->getProto()->getName(), "31Counter");
  EXPECT_EQ(other->getProto()->getName(), "35*** unnamed ***");
  EXPECT_EQ(builtinScript->getName(), "Script");
  EXPECT_EQ(other->getProto()->getNumFields(), 4);

  EXPECT_EQ(static_cast<SField<int32_t>*>(field(counter, "n"))->getLocalValue(), 5);
  EXPECT_TRUE(specified(counter, "url"));
  // An event has no value to give, but declaring it in the node is enough to mark it as specified.
  EXPECT_TRUE(specified(counter, "tick"));
  EXPECT_TRUE(specified(counter, "n"));
  EXPECT_FALSE(specified(counter, "directOutput"));
  EXPECT_TRUE(specified(other, "directOutput"));
  EXPECT_FALSE(specified(other, "mustEvaluate"));
  // USE works in the declaration of a Script field too, and gives the very node that Root holds
  // among its children.
  EXPECT_EQ(static_cast<SFNode*>(field(other, "target"))->getLocalValue(), def("Ball"));
  EXPECT_EQ(static_cast<MFString*>(field(other, "url"))->getNum(), 2);
  // The interface keeps no values of its own once the node has them.
  EXPECT_EQ(static_cast<SField<int32_t>*>(counter->getProto()->getField(5))->getLocalValue(), 0);
}

TEST_F(VrmlParser, FixtureRoute) {
  ASSERT_EQ(read(fixtureWorld), ZpVrmlAccepted);
  // After the parse these still describe the ROUTE statement, which is the only one in the world.
  ZpVrmlActions::RouteEnd const& from = parser.getRouteFrom();
  ZpVrmlActions::RouteEnd const& to = parser.getRouteTo();
  EXPECT_EQ(from.node, def("Clock"));
  EXPECT_EQ(from.index, def("Clock")->getNodeData()->getFieldIndex(VbString("cycleTime"), 0, 0));
  EXPECT_EQ(from.field, field(def("Clock"), "cycleTime"));
  EXPECT_EQ(to.node, def("Counter"));
  EXPECT_EQ(to.index, def("Counter")->getNodeData()->getFieldIndex(VbString("tick"), 0, 0));

  // A route hangs on the data of its source node, in the chain for the index of the source field.
  // The destination is reached through the route as its peer and peer field.
  ZpRouteList* const routes = def("Clock")->getNodeData()->getRouteList();
  ASSERT_NE(routes, nullptr);
  ZpRouteOut* const route = routes->getRouteOuts(from.index);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->getPeer(), def("Counter")->getNodeData());
  EXPECT_EQ(route->getPeerField(), to.index);
  // One ROUTE statement makes a chain of one.
  EXPECT_EQ(route->getNextOut(), nullptr);
}

TEST_F(VrmlParser, RouteWarningsDoNotStopTheParse) {
  // The log is not passed to the parser, so it has to exist before read is called for the warnings
  // to reach it.
  parsertest::LogLines log;
  // An SFFloat and an SFBool are routed to SFVec3f events. The third ROUTE repeats the first and
  // is reported as a type mismatch again, not as a duplicate, so three statements give three
  // warnings.
  ASSERT_EQ(read(std::string(parsertest::header) +
                 "DEF S TimeSensor { }\nDEF T Transform { }\n"
                 "ROUTE S.fraction_changed TO T.set_scale\n"
                 "ROUTE S.isActive TO T.set_translation\n"
                 "ROUTE S.fraction_changed TO T.set_scale\n"),
            ZpVrmlAccepted);
  EXPECT_EQ(log.of("warning"), (std::vector<std::string>{
                                   "[warning 0x80000541] Invalid Route: unmatched source and destination field type",
                                   "[warning 0x80000541] Invalid Route: unmatched source and destination field type",
                                   "[warning 0x80000541] Invalid Route: unmatched source and destination field type",
                               }));
  EXPECT_EQ(log.of("error"), std::vector<std::string>{});
}

// Repeats of a route are one warning when the file ends, naming the first repeat and
// counting the others.
TEST_F(VrmlParser, DuplicateRoutesAreWarnedOnceWithTheirLineAndCount) {
  parsertest::LogLines log;
  ASSERT_EQ(read(std::string(parsertest::header) +
                 "DEF S TimeSensor { }\nDEF I ScalarInterpolator { }\n"
                 "ROUTE S.fraction_changed TO I.set_fraction\n"
                 "ROUTE S.fraction_changed TO I.set_fraction\n"
                 "ROUTE S.fraction_changed TO I.set_fraction\n"
                 "ROUTE S.fraction_changed TO I.set_fraction\n"),
            ZpVrmlAccepted);
  EXPECT_EQ(log.of("warning"),
            std::vector<std::string>{"[warning 0x800005ce] Warning at line 5: Duplicate route: ROUTE "
                                     "S.fraction_changed TO I.set_fraction, and 2 more duplicate routes in the file"});
  ZpRouteList const* const routes = def("S")->getNodeData()->getRouteList();
  ASSERT_NE(routes, nullptr);
  int made = 0;
  // Walks the chains of all slots, not just that of fraction_changed, so a repeat stored under
  // another field would be counted too.
  for (int slot = 0; slot < routes->getNumSlots(); ++slot)
    for (ZpRoute* r = routes->getChain(slot); r != nullptr; r = r->getNext()) ++made;
  EXPECT_EQ(made, 1);
}

TEST(VrmlParserSplit, EveryCutGivesTheSameResult) {
  // The uncut parse is checked against the known tree first. Without that, a fault that is the
  // same at every cut would go unnoticed.
  parsertest::ParseOutcome const whole = parsertest::parse(fixtureWorld);
  ASSERT_EQ(whole.result, ZpVrmlAccepted);
  EXPECT_EQ(whole.tree, fixtureTree);
  std::string const text = fixtureWorld;
  // The cut runs from before the first byte to after the last, so it falls inside each keyword,
  // number, string and comment once. ASSERT ends the test at the first cut that differs and prints
  // its position.
  for (size_t cut = 0; cut <= text.size(); ++cut) ASSERT_EQ(parsertest::parse(text, {cut}), whole) << cut;
  EXPECT_EQ(parsertest::parseBytewise(text), whole);
}

// Lists of numbers of every kind, with what may come between and inside their elements:
// commas or none, line breaks of each kind, comments, signs that start a number, numbers
// the token machine reads (hexadecimal, a sign and a blank), integers written as decimals.
constexpr char numberListsWorld[] = "#VRML V2.0 utf8\n"
    "PROTO P [ field MFVec3f p [ 1 2 3, 4 5 6 ] field MFTime t [ 0.5 1e3 -2 ] ] { Group { } }\n"
    "Shape { geometry IndexedFaceSet {\n"
    "  coord Coordinate { point [ 1 2 3, 4 5 6\n"
    "     7 8 9,# a comment between elements\n"
    "     -1-2+3 .5 5. 1e3,1.5.5 -.5 1 # and one inside\n"
    "     2 3 ] }\n"
    "  color Color { color [ 0 0.5 1 ,\r\n 1 1 1\r\n\n\r 0x1 - 2 3\n\r0.25,0.5,0.75] }\n"
    "  texCoord TextureCoordinate { point [0 0 1 0 1 1] }\n"
    "  coordIndex [ 0, 1, 2, -1, 0x3, 12.7, -2147483649, 99999999999, +4 ]\n"
    "} }\n"
    "DEF S ScalarInterpolator { key [ 0 .25 .5 ] keyValue 1.5 }\n"
    "OrientationInterpolator { keyValue [ 0 1 0 1.57, 1 0 0 3.14 ] key [ ] }\n"
    "Script { field MFTime t [ 1.5 2.5 ] field MFFloat f [ ] }\n"
    "P { }\n";

// A list element cut short, or broken by a token of another kind, fails where the tokens
// fail; the lines a list crosses count before the error after it.
struct ListErrorCase {
  // Printed through SCOPED_TRACE, so a failure tells which case it belongs to.
  char const* name;
  char const* body;
  int32_t result;
  // The token at which the parser gave up, or "#EOF" when the input ended first.
  char const* text;
  int32_t line;
};

TEST(VrmlParserSplit, NumberListsReadTheSameWhereverTheTextIsCut) {
  // Returns the uncut outcome so that callers can check its contents. The checks inside are EXPECT
  // because ASSERT returns without a value and cannot be used in a lambda that returns one.
  auto const sameEverywhere = [](std::string const& text) {
    parsertest::ParseOutcome const whole = parsertest::parse(text);
    for (size_t cut = 0; cut <= text.size(); ++cut) EXPECT_EQ(parsertest::parse(text, {cut}), whole) << cut;
    // One byte at a time, no element is ever complete in a chunk: every number is a token.
    EXPECT_EQ(parsertest::parseBytewise(text), whole);
    return whole;
  };
  parsertest::ParseOutcome const world = sameEverywhere(numberListsWorld);
  EXPECT_EQ(world.result, ZpVrmlAccepted);
  // The lines of each kind of break, and the one the end of input adds.
  EXPECT_EQ(world.line, 21);

  ListErrorCase const cases[] = {
      {"element cut short", "Coordinate { point [ 1 2 3 4 ] }", ZpVrmlInvalidValue, "]", 2},
      {"a name in an element", "Coordinate { point [ 1 2 3\n 4 5 x ] }", ZpVrmlInvalidValue, "x", 3},
      {"a name between elements", "Coordinate { point [ 1 2 3\n x ] }", ZpVrmlInvalidValue, "x", 3},
      {"an exponent without digits", "Coordinate { point [ 1 2 3\r\n 4 5 1e ] }", ZpVrmlInvalidNumber, "1e", 3},
      {"a field after a list", "Coordinate { point [ 1 2 3\r\n\n\r\r\n 4 5 6 ]\n bogus 1 }", ZpVrmlFieldNotFound,
       "bogus", 6},
      {"a string in a list", "ScalarInterpolator { key [ 1 2 3\n \"4\" ] }", ZpVrmlInvalidValue, "4", 3},
      {"a list never closed", "ScalarInterpolator { key [ 1 2 3 4\n", ZpVrmlInvalidValue, "#EOF", 4},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    parsertest::ParseOutcome const outcome = sameEverywhere(std::string(parsertest::header) + c.body);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(outcome.line, c.line);
  }
}

// Each number read into a list is what its token gives the field.
TEST_F(VrmlParser, NumberListsHoldWhatTheirTokensSay) {
  ASSERT_EQ(read(numberListsWorld), ZpVrmlAccepted);
  // Expected values go through the field parser's own conversion, so they can be compared exactly.
  // This test is about which digits belong to which number; NumbersReadAsStrtodReadsThem checks
  // the conversion itself.
  auto const floats = [](std::vector<char const*> const& texts) {
    std::vector<float> values;
    for (char const* text : texts) values.push_back(ZpFieldText::parseFloat(text));
    return values;
  };
  // Flattens a list of three-part values, so 7 points become 21 floats. The parameter is auto to
  // serve both ZptVec3f and VbColor.
  auto const components = [](auto const* list) {
    std::vector<float> values;
    for (int i = 0; i < list->getNum(); ++i)
      for (int k = 0; k < 3; ++k) values.push_back(list->get1LocalValue(i)[k]);
    return values;
  };
  ZpNode* const faces = static_cast<SFNode*>(field(top(0), "geometry"))->getLocalValue();
  auto const* const point = static_cast<MFieldOf<ZptVec3f>*>(
      field(static_cast<SFNode*>(field(faces, "coord"))->getLocalValue(), "point"));
  // A sign or a second decimal point starts a new number, so "-1-2+3" gives three numbers and
  // "1.5.5" gives 1.5 and .5. The point 1 2 3 at the end is spread over two lines with a comment
  // in between.
  EXPECT_EQ(components(point), floats({"1", "2", "3", "4", "5", "6", "7", "8", "9", "-1", "-2", "+3", ".5", "5.",
                                       "1e3", "1.5", ".5", "-.5", "1", "2", "3"}));
  auto const* const color = static_cast<MFieldOf<VbColor>*>(
      field(static_cast<SFNode*>(field(faces, "color"))->getLocalValue(), "color"));
  // The text has "- 2" with a blank after the sign, which still reads as -2, and 0x1 reads as 1.
  EXPECT_EQ(components(color), floats({"0", "0.5", "1", "1", "1", "1", "0x1", "-2", "3", "0.25", "0.5", "0.75"}));
  auto const* const indices = static_cast<MFieldOf<int32_t>*>(field(faces, "coordIndex"));
  // Decimals lose their fraction, so 12.7 gives 12. Integers out of range stop at the limits:
  // -2147483649 gives INT32_MIN and 99999999999 gives INT32_MAX.
  std::vector<int32_t> const expectedIndices = {0, 1, 2, -1, 3, 12, INT32_MIN, INT32_MAX, 4};
  ASSERT_EQ(indices->getNum(), static_cast<int>(expectedIndices.size()));
  EXPECT_EQ(std::vector<int32_t>(indices->getLocalValues(), indices->getLocalValues() + indices->getNum()),
            expectedIndices);
  EXPECT_TRUE(specified(faces, "coordIndex"));
  // P is never given a value for t, so the default list is read from the prototype itself, where t
  // is field 1.
  auto const* const times = static_cast<MFieldOf<VbTime>*>(parser.findProto(VbString("P"))->getField(1));
  ASSERT_EQ(times->getNum(), 3);
  EXPECT_EQ(times->get1LocalValue(1).getValue(), 1000.0);
  EXPECT_EQ(times->get1LocalValue(2).getValue(), -2.0);
  auto const* const key = static_cast<MFieldOf<float>*>(field(def("S"), "key"));
  EXPECT_EQ(std::vector<float>(key->getLocalValues(), key->getLocalValues() + key->getNum()),
            floats({"0", ".25", ".5"}));
  // top(2) is the OrientationInterpolator: the PROTO takes no index, and the Shape and S come
  // before it.
  EXPECT_TRUE(specified(top(2), "key")) << "an empty list is given too";
}

// Lists of strings are gathered while they are read and handed to their field at the
// end of the list: wherever the text is cut, each field holds what its tokens say, a list
// given again holds its last value only, and a list an error cuts short keeps the strings
// read before the error, as a list of numbers does.
TEST(VrmlParserSplit, StringListsHoldTheirStringsWhereverTheTextIsCut) {
  using Lists = std::vector<std::vector<std::string>>;
  // Parses with a parser of its own and collects the info strings of the nodes named A to E. The
  // result code goes out through the parameter because the return value is the lists.
  auto const lists = [](std::string const& text, std::vector<size_t> const& cuts, int32_t& result) {
    ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
    result = parsertest::feed(parser, text, cuts);
    if (result != ZpVrmlAccepted) parser.reportError(result);
    Lists found;
    for (char const* name : {"A", "B", "C", "D", "E"}) {
      ZpNode* const node = parser.getFileScope()->findDef(VbNameEntry::insert(name));
      // A name the text does not define is skipped, so a world with only A gives a single list.
      if (node == nullptr) continue;
      auto const* const list = static_cast<MFString const*>(node->getNodeData()->getField(VbString("info")));
      std::vector<std::string> strings;
      for (int i = 0; i < list->getNum(); ++i) strings.emplace_back(list->get1LocalValue(i).getString());
      found.push_back(strings);
    }
    return found;
  };
  auto const sameEverywhere = [&](std::string const& text, int32_t expectedResult) {
    int32_t result = 0;
    Lists const whole = lists(text, {}, result);
    EXPECT_EQ(result, expectedResult);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      EXPECT_EQ(lists(text, {cut}, result), whole) << cut;
      EXPECT_EQ(result, expectedResult) << cut;
    }
    // Cuts at 1 up to size - 1 leave one byte in each chunk, so even an escape or a two-byte UTF-8
    // character is split.
    std::vector<size_t> bytewise;
    for (size_t i = 1; i < text.size(); ++i) bytewise.push_back(i);
    EXPECT_EQ(lists(text, bytewise, result), whole);
    return whole;
  };
  std::string const header(parsertest::header);
  // Escapes are resolved, a string may run over a line break, and UTF-8 bytes come through
  // unchanged. B and E give info twice and keep the second list only, and E does so with no blank
  // between the bracket and the next name.
  EXPECT_EQ(sameEverywhere(header +
                               "PROTO P [ field MFString s [ \"p\" \"q\" ] ] { WorldInfo { info IS s } }\n"
                               "DEF A WorldInfo { info [ \"a \\\"quoted\\\" one\", \"\" ,\"back\\\\slash\" # note\n"
                               "  \"two\nlines\" \"\xc3\xa9t\xc3\xa9\" ] title \"t\" }\n"
                               "DEF B WorldInfo { info [ \"first\" \"given\" ] info [ \"again\" ] }\n"
                               "DEF C WorldInfo { info \"single\" }\n"
                               "DEF D WorldInfo { info [ ] }\n"
                               "DEF E WorldInfo { info [\"x\"]info[\"y\",\"z\"] }\n",
                           ZpVrmlAccepted),
            (Lists{{"a \"quoted\" one", "", "back\\slash", "two\nlines", "\xc3\xa9t\xc3\xa9"},
                   {"again"},
                   {"single"},
                   {},
                   {"y", "z"}}));
  // The number 3 stops the parse, but A can still be found and holds the two strings read before
  // it.
  EXPECT_EQ(sameEverywhere(header + "DEF A WorldInfo { info [ \"a\" \"b\" 3 ] }", ZpVrmlInvalidValue),
            (Lists{{"a", "b"}}));
  EXPECT_EQ(sameEverywhere(header + "DEF A WorldInfo { info [ \"a\" \"b\"\n", ZpVrmlInvalidValue), (Lists{{"a", "b"}}));

  // The lines a list of strings crosses count before the error after it.
  ListErrorCase const cases[] = {
      {"a name between strings", "WorldInfo { info [ \"a\"\r\n \"b\",\n x ] }", ZpVrmlInvalidValue, "x", 4},
      {"a number after strings", "WorldInfo { info [ \"a\" \"b\"\n\n 3 ] }", ZpVrmlInvalidValue, "3", 4},
      {"a field after a list", "WorldInfo { info [ \"a\"\n\"b\" ]\n bogus 1 }", ZpVrmlFieldNotFound, "bogus", 4},
      {"a string of two lines", "WorldInfo { info [ \"a\nb\" \"c\"\n x ] }", ZpVrmlInvalidValue, "x", 4},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const text = header + c.body;
    parsertest::ParseOutcome const whole = parsertest::parse(text);
    for (size_t cut = 0; cut <= text.size(); ++cut) EXPECT_EQ(parsertest::parse(text, {cut}), whole) << cut;
    EXPECT_EQ(whole.result, c.result);
    EXPECT_EQ(whole.text, c.text);
    EXPECT_EQ(whole.line, c.line);
  }
}

TEST_F(VrmlParser, HeaderLineMayCarryMoreText) {
  EXPECT_EQ(read("#VRML V2.0 utf8 written by hand, Group { }\nGroup { }"), ZpVrmlAccepted);
  EXPECT_EQ(parser.getTopLevelNodes().getNum(), 1);
}

TEST_F(VrmlParser, EmptyWorld) {
  EXPECT_EQ(read(std::string(parsertest::header)), ZpVrmlAccepted);
  EXPECT_EQ(parser.getTopLevelNodes().getNum(), 0);
  EXPECT_EQ(parser.getErrorCount(), 0);
}

TEST_F(VrmlParser, AfterTheEndOnlyTheEndIsAccepted) {
  std::string const text = std::string(parsertest::header) + "Group { }";
  ASSERT_EQ(read(text), ZpVrmlAccepted);
  // A null text with length -1 marks the end of input. Giving it twice is harmless, while the 9
  // characters of a new node after it are refused.
  EXPECT_EQ(parser.parse(nullptr, -1, 0), ZpVrmlAccepted);
  EXPECT_EQ(parser.parse("Group { }", 9, 0), ZpVrmlDataPastEnd);
}

TEST_F(VrmlParser, SecondDefRebindsTheName) {
  ASSERT_EQ(read(std::string(parsertest::header) +
                 "DEF A Group { }\nDEF A Transform { }\nGroup { children USE A }\n"),
            ZpVrmlAccepted);
  ZpNode* const user = top(2);
  // USE takes the node the name stands for at that point, which is the Transform. The first node
  // named A stays in the world as top(0).
  EXPECT_EQ(static_cast<MFNode*>(field(user, "children"))->get1LocalValue(0), top(1));
  EXPECT_EQ(def("A"), top(1));
}

TEST_F(VrmlParser, RouteNamesReachEventForms) {
  ASSERT_EQ(read(std::string(parsertest::header) +
                 "DEF S TimeSensor { }\nDEF P PositionInterpolator { }\nROUTE S.fraction TO P.fraction\n"),
            ZpVrmlAccepted);
  ZpNodeData* const sensor = def("S")->getNodeData();
  ZpNodeData* const interpolator = def("P")->getNodeData();
  // The text says just "fraction" at both ends. The side of the ROUTE decides the form: the source
  // becomes fraction_changed and the destination set_fraction.
  EXPECT_EQ(sensor->getFieldName(parser.getRouteFrom().index), "fraction_changed");
  EXPECT_EQ(interpolator->getFieldName(parser.getRouteTo().index), "set_fraction");
}

TEST_F(VrmlParser, ExposedFieldsMapToAnyClassOfTheSameType) {
  ASSERT_EQ(read(std::string(parsertest::header) +
                 "PROTO P [ field SFVec3f a 0 0 0 eventIn SFVec3f b eventOut SFVec3f c ] {\n"
                 "  Group { children [ Transform { translation IS a } Transform { translation IS b }\n"
                 "                     Transform { translation IS c } ] } }\n"),
            ZpVrmlAccepted);
  // translation is an exposedField, so it can be mapped to a field, an eventIn and an eventOut
  // alike, as long as the type is SFVec3f: one mapping for each of a, b and c.
  EXPECT_EQ(parser.findProto(VbString("P"))->getISMappings().size(), 3u);
}

TEST_F(VrmlParser, ScriptFieldsMapToTheInterface) {
  ASSERT_EQ(read(std::string(parsertest::header) +
                 "PROTO Toggle [ eventIn SFBool set field SFBool state TRUE eventOut SFBool changed ] {\n"
                 "  Script { eventIn SFBool set IS set field SFBool state IS state\n"
                 "           eventOut SFBool changed IS changed url \"t.js\" } }\n"),
            ZpVrmlAccepted);
  ZpVProto* const toggle = parser.findProto(VbString("Toggle"));
  ZpNode* const script = toggle->getBody()->getNodes().get1LocalValue(0);
  // In a Script the IS stands in the declaration of the field itself. The three declared fields
  // give three mappings; url has a plain value and gives none.
  ASSERT_EQ(toggle->getISMappings().size(), 3u);
  for (ZpISMapping const& mapping : toggle->getISMappings()) EXPECT_EQ(mapping.bodyNode, script);
  EXPECT_EQ(script->getProto()->getNumFields(), 6);
}

TEST_F(VrmlParser, SFNodeTakesNull) {
  ASSERT_EQ(read(std::string(parsertest::header) + "Shape { geometry NULL appearance Appearance { } }"),
            ZpVrmlAccepted);
  // NULL is a value like any other: the pointer is null, yet the field counts as given.
  EXPECT_EQ(static_cast<SFNode*>(field(top(0), "geometry"))->getLocalValue(), nullptr);
  EXPECT_TRUE(specified(top(0), "geometry"));
}

TEST_F(VrmlParser, ValuesAreCountedPerField) {
  // Commas are separators: they may stand anywhere between the numbers.
  ASSERT_EQ(read(std::string(parsertest::header) + "Coordinate { point [ 1, 2 3 4 5 ,6,, ] }"), ZpVrmlAccepted);
  auto* const point = static_cast<MFVec3f*>(field(top(0), "point"));
  // Six numbers make two points, wherever the commas stand: 1 2 3 and 4 5 6. The doubled comma at
  // the end adds no element.
  ASSERT_EQ(point->getNum(), 2);
  EXPECT_EQ(point->get1LocalValue(0)[1], 2.0f);
  EXPECT_EQ(point->get1LocalValue(1)[0], 4.0f);
  EXPECT_EQ(point->get1LocalValue(1)[2], 6.0f);
  EXPECT_EQ(parser.parse(nullptr, -1, 0), ZpVrmlAccepted);
  // The first parser has already reached its end, so the failing text needs another one. Here 4
  // begins a second point that the bracket cuts short.
  ZpVrmlParser partial(nullptr, parsertest::builtins().dictionaries());
  EXPECT_EQ(parsertest::feed(partial, std::string(parsertest::header) + "Coordinate { point [ 1 2 3 4 ] }"),
            ZpVrmlInvalidValue);
  partial.reportError(ZpVrmlInvalidValue);
}

// A node field given again takes its last value whole, and its first value's nodes stay
// whole for a later USE; a value given to its eventIn changes nothing.
TEST_F(VrmlParser, ANodeFieldGivenAgainTakesItsLastValueWhole) {
  struct Case {
    char const* text;
    char const* field;
    // The types of the nodes left in the field, in order; empty when the field ends up with none.
    std::vector<std::string> types;
  };
  // In the set_children case the Transform is parsed, but the Shape given to children stays.
  std::vector<Case> const cases = {
      {"Group { children [ Shape { } Shape { } ] children Transform { } }", "children", {"Transform"}},
      {"Group { children [ Shape { } ] children [ ] }", "children", {}},
      {"Group { children Shape { } set_children [ Transform { } ] }", "children", {"Shape"}},
      {"Shape { geometry Box { } geometry Sphere { } }", "geometry", {"Sphere"}},
      {"Shape { geometry Box { } geometry NULL }", "geometry", {}},
      {"Script { field MFNode parts [ Group { } Group { } ] parts Shape { } }", "parts", {"Shape"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    ZpVrmlParser each(nullptr, parsertest::builtins().dictionaries());
    ASSERT_EQ(parsertest::feed(each, std::string(parsertest::header) + c.text), ZpVrmlAccepted);
    std::vector<std::string> types;
    // Visits the nodes of an SFNode and of an MFNode field alike, so one loop serves children and
    // geometry. A NULL field yields no visit.
    forEachNodeIn(field(each.getTopLevelNodes().get1LocalValue(0), c.field),
                  [&types](ZpNode* node) { types.push_back(typeOf(node)); });
    EXPECT_EQ(types, c.types);
  }
  ASSERT_EQ(read(std::string(parsertest::header) +
                 "Transform { children DEF Kept Group { children Shape { } } children [ ] }\n"
                 "Transform { children USE Kept }\n"),
            ZpVrmlAccepted);
  // The empty list removes Kept from the first Transform but must not touch the children of Kept
  // itself, because the second Transform uses that node afterwards.
  EXPECT_EQ(static_cast<MFNode*>(field(top(0), "children"))->getNum(), 0);
  auto* const children = static_cast<MFNode*>(field(top(1), "children"));
  ASSERT_EQ(children->getNum(), 1);
  EXPECT_EQ(children->get1LocalValue(0), def("Kept"));
  EXPECT_EQ(static_cast<MFNode*>(field(def("Kept"), "children"))->getNum(), 1);
}

// A list field takes the last value given whole; an empty list is a value like any
// other and is not replaced by the default when the node is built.
TEST_F(VrmlParser, AListFieldTakesItsLastValueWholeAndMayBeEmpty) {
  struct Case {
    char const* text;
    char const* tree;
  };
  // A list of one element is written without brackets and an empty one as [ ]. The Script here
  // gives no url, so its name has no line number in front, unlike the scripts of fixtureTree.
  Case const cases[] = {
      {"Extrusion { spine [ ] crossSection [] }", "Extrusion {\n    crossSection [ ]\n    spine [ ]\n}"},
      {"Coordinate { point [1 2 3, 4 5 6] point [7 8 9] }", "Coordinate {\n    point 7 8 9\n}"},
      {"Coordinate { point [1 2 3, 4 5 6] point 7 8 9 }", "Coordinate {\n    point 7 8 9\n}"},
      {"Coordinate { point [1 2 3, 4 5 6] point [ ] }", "Coordinate {\n    point [ ]\n}"},
      {"WorldInfo { info [\"a\", \"b\"] info \"c\" }", "WorldInfo {\n    info \"c\"\n}"},
      {"Script { field MFFloat f [1 2] f [3] }", "*** unnamed *** {\n    f 3\n}"},
      {"PROTO P [ field MFFloat f [1 2] ] { Group { } } P { f [ ] }", "P {\n    f [ ]\n}"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    ZpVrmlParser each(nullptr, parsertest::builtins().dictionaries());
    ASSERT_EQ(parsertest::feed(each, std::string(parsertest::header) + c.text), ZpVrmlAccepted);
    EXPECT_EQ(written(each.getTopLevelNodes().get1LocalValue(0)), c.tree);
  }
}

// Numbers are read as strtod reads them in the "C" locale, whichever path they take. A
// number beyond a float's range leaves its list to the field's default.
TEST_F(VrmlParser, NumbersReadAsStrtodReadsThem) {
  std::vector<std::string> const numbers = {
      "0", "-0", "1.5", ".5", "-.5", "5.", "1e3", "1E-3", "-2.5e+2", "0x1F", "-0x10", "0X7fffffff",
      "1e400", "-1e400", "1e-400", "3.4028235e38", "1e-45", "0.1", "123456789012345678901234567890", "007",
      "2.2250738585072014e-308", "4.9e-324", "-.",
  };
  std::string text = std::string(parsertest::header);
  // One node per number keeps the index of the number equal to that of its node, and a number out
  // of range spoils no list but its own.
  for (std::string const& n : numbers) text += "ScalarInterpolator { key [ " + n + " ] }\n";
  text += "TimeSensor { cycleInterval 0.1 }\n";
  ASSERT_EQ(read(text), ZpVrmlAccepted);
  for (size_t i = 0; i < numbers.size(); ++i) {
    SCOPED_TRACE(numbers[i]);
    auto* const key = static_cast<MFieldOf<float>*>(field(top(static_cast<int>(i)), "key"));
    double const wide = std::strtod(numbers[i].c_str(), nullptr);
    // The bound is the largest finite float, and the test is made on the double before narrowing.
    // So 3.4028235e38, just above it, is out of range although rounding would bring it back to the
    // bound. The default of key is an empty list, hence 0 elements.
    if (wide > 3.4028234663852886e38 || wide < -3.4028234663852886e38) {
      EXPECT_EQ(key->getNum(), 0);
      continue;
    }
    ASSERT_EQ(key->getNum(), 1);
    auto const narrow = static_cast<float>(wide);
    float const got = key->get1LocalValue(0);
    // Compares the bits, because == would take -0 and 0 for the same value.
    EXPECT_EQ(std::memcmp(&got, &narrow, sizeof got), 0) << got;
  }
  // The TimeSensor follows the last number, so its index is numbers.size(). SFTime holds a double,
  // and 0.1 would not compare equal here had it passed through a float.
  EXPECT_EQ(static_cast<SField<VbTime>*>(field(top(static_cast<int>(numbers.size())), "cycleInterval"))
                ->getLocalValue()
                .getValue(),
            0.1);
}

TEST_F(VrmlParser, NodesOfADeclaredTypeAndNestedPrototypes) {
  ASSERT_EQ(read(std::string(parsertest::header) +
                 "PROTO Outer [ ] { PROTO Inner [ field SFFloat r 1 ] { Sphere { radius IS r } }\n"
                 "  Shape { geometry Inner { r 2 } } }\n"
                 "Outer { }\n"),
            ZpVrmlAccepted);
  EXPECT_EQ(typeOf(top(0)), "Outer");
  // The inner declaration belongs to the outer body only.
  EXPECT_EQ(parser.findProto(VbString("Inner")), nullptr);
  // The body of Outer keeps its Shape, and the geometry in it is an instance of Inner, not the
  // Sphere that Inner is made of.
  ZpNode* const shape = parser.findProto(VbString("Outer"))->getBody()->getNodes().get1LocalValue(0);
  EXPECT_EQ(typeOf(static_cast<SFNode*>(field(shape, "geometry"))->getLocalValue()), "Inner");
}

}  // namespace
