/*
 * Feeds broken VRML to the parser and compares the result code and the exact log line. A parse
 * only answers its error; reportError() logs it and counts it, after which the parser reads
 * nothing more and its destructor stays silent. An error that was not reported is answered again
 * by the next parse, and an unfinished parse is reported by the destructor. The tests lean on this
 * order, so several of them close the parser's block before they look at the log. Further tests
 * cover the source name in messages, the nesting limit and the state stack trace.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpVrmlError.h"
#include "support/ParserTestSupport.h"

namespace {

// One broken text with the code the parse must end in and the one line it must log. The two are
// listed apart because one code can have several messages: ZpVrmlInvalidHeader logs different
// lines for an empty file, a missing header and a wrong version.
struct ErrorCase {
  char const* name;
  std::string text;
  int32_t result;
  char const* logged;  // "[error 0x...] message" as the log echoes it
};

std::string const h(parsertest::header);

std::vector<ErrorCase> const& errorCases() {
  static std::vector<ErrorCase> const cases = {
      {"empty input", "", ZpVrmlInvalidHeader, "[error 0xc00004cd] File is empty"},
      {"no header", "Shape { }", ZpVrmlInvalidHeader,
       "[error 0xc00004cc] Invalid header. Invalid VRML or file is missing."},
      {"version 1.0", "#VRML V1.0 ascii\n", ZpVrmlInvalidHeader,
       "[error 0xc00004d0] Error parsing '1.0' at line 1: invalid header line"},
      {"encoding utf16", "#VRML V2.0 utf16 more text\n", ZpVrmlInvalidHeader,
       "[error 0xc00004d0] Error parsing 'utf16' at line 1: invalid header line"},
      {"unknown node type", h + "Group {\n children Sphear { }\n}", ZpVrmlNodeNotFound,
       "[error 0xc00004d0] Error parsing 'Sphear' at line 3: node not found"},
      {"unknown field", h + "\nBox { sise 1 2 3 }", ZpVrmlFieldNotFound,
       "[error 0xc00004d0] Error parsing 'sise' at line 3: field not found"},
      {"built-in PROTO name", h + "PROTO Box [ ] { }", ZpVrmlProtoNameInUse,
       "[error 0xc00004d0] Error parsing 'Box' at line 2: attempted to define a PROTO with a name already in use"},
      {"PROTO name of an outer scope", h + "PROTO A [ ] { PROTO A [ ] { Group { } } Group { } }", ZpVrmlProtoNameInUse,
       "[error 0xc00004d0] Error parsing 'A' at line 2: attempted to define a PROTO with a name already in use"},
      {"a PROTO instance in its own body", h + "PROTO P [ ] {\n Group { children P { } } }", ZpVrmlNodeNotFound,
       "[error 0xc00004d0] Error parsing 'P' at line 3: node not found"},
      {"a PROTO instance in its own interface", h + "PROTO P [ field SFNode n P { } ] { }", ZpVrmlNodeNotFound,
       "[error 0xc00004d0] Error parsing 'P' at line 2: node not found"},
      {"USE of a name outside the PROTO body", h + "DEF G Group { }\nPROTO P [ ] { USE G }", ZpVrmlDefNameNotFound,
       "[error 0xc00004d0] Error parsing 'G' at line 3: DEF name not found"},
      {"ROUTE from an eventIn", h + "DEF T Transform { }\nROUTE T.addChildren TO T.set_translation",
       ZpVrmlEventOutExpected, "[error 0xc00004d0] Error parsing 'addChildren' at line 3: eventOut expected"},
      {"ROUTE to an eventOut", h + "DEF S TimeSensor { }\nDEF I ScalarInterpolator { }\nROUTE S.fraction TO I.value_changed",
       ZpVrmlEventInExpected, "[error 0xc00004d0] Error parsing 'value_changed' at line 4: eventIn expected"},
      {"ROUTE without TO", h + "DEF S TimeSensor { }\nROUTE S.isActive S.enabled", ZpVrmlToExpected,
       "[error 0xc00004d0] Error parsing 'S' at line 3: TO expected"},
      {"IS outside a PROTO", h + "Transform { translation IS t }", ZpVrmlIsOutsideProto,
       "[error 0xc00004d0] Error parsing 't' at line 2: IS qualifier must be in a PROTO"},
      {"IS of an unknown name", h + "PROTO P [ field SFVec3f t 0 0 0 ] { Transform { scale IS s } }",
       ZpVrmlIsNameNotFound, "[error 0xc00004d0] Error parsing 's' at line 2: IS mapped name not found"},
      {"IS from an eventIn to a field", h + "PROTO P [ field MFNode k [ ] ] { Group { addChildren IS k } }",
       ZpVrmlIsClassMismatch,
       "[error 0xc00004d0] Error parsing 'k' at line 2: class of IS mapped values does not match"},
      {"IS of another type", h + "PROTO P [ field SFFloat t 0 ] { Transform { translation IS t } }",
       ZpVrmlIsTypeMismatch,
       "[error 0xc00004d0] Error parsing 't' at line 2: type of IS mapped values does not match"},
      {"NULL in a node list", h + "Group { children [ NULL ] }", ZpVrmlNodeNameExpected,
       "[error 0xc00004d0] Error parsing 'NULL' at line 2: node name expected"},
      {"too few numbers", h + "Transform { translation 1 2 }", ZpVrmlInvalidValue,
       "[error 0xc00004d0] Error parsing '}' at line 2: invalid value"},
      {"missing closing brace", h + "Transform {\n children [\n  Shape { }\n ]\n", ZpVrmlCloseBraceExpected,
       "[error 0xc00004ce] Unexpected end of file at line 5: } expected; Transform at line 2 is left open"},
      {"stray closing brace", h + "Group { }\n}", ZpVrmlDataPastEnd,
       "[error 0xc00004d0] Error parsing '}' at line 3: unexpected data past end of VRML file"},
      {"a number after the last statement", h + "Group { } 12", ZpVrmlDataPastEnd,
       "[error 0xc00004d0] Error parsing '12' at line 2: unexpected data past end of VRML file"},
      {"invalid number", h + "Transform { scale 0x }", ZpVrmlInvalidNumber,
       "[error 0xc00004d0] Error parsing '0x' at line 2: invalid number"},
      {"invalid symbol", h + "Group { } '", ZpVrmlInvalidSymbol,
       "[error 0xc00004d0] Error parsing ''' at line 2: invalid symbol"},
      {"text ending inside a string", h + "WorldInfo {\n title \"open\n}\n", ZpVrmlUnexpectedEnd,
       "[error 0xc00004ce] Unexpected end of file at line 4: unexpected end-of-file; WorldInfo at line 2 is left "
       "open"},
      {"unknown field type", h + "PROTO P [ field SFVector x 0 ] { }", ZpVrmlFieldTypeExpected,
       "[error 0xc00004d0] Error parsing 'SFVector' at line 2: field type expected"},
      {"MFBool declaration", h + "PROTO P [ field MFBool x [ ] ] { }", ZpVrmlFieldTypeExpected,
       "[error 0xc00004d0] Error parsing 'MFBool' at line 2: field type expected"},
      {"EXTERNPROTO without its interface", h + "EXTERNPROTO E \"e.wrl\"", ZpVrmlOpenBracketExpected,
       "[error 0xc00004d0] Error parsing 'e.wrl' at line 2: [ expected"},
      {"exposedField in a Script", h + "Script { exposedField SFBool b TRUE }", ZpVrmlCloseBraceExpected,
       "[error 0xc00004d0] Error parsing 'exposedField' at line 2: } expected"},
      {"DEF without a name", h + "DEF { }", ZpVrmlInvalidDefName,
       "[error 0xc00004d0] Error parsing '{' at line 2: invalid DEF name"},
      {"ROUTE with a missing period", h + "DEF S TimeSensor { }\nROUTE S isActive", ZpVrmlPeriodExpected,
       "[error 0xc00004d0] Error parsing 'isActive' at line 3: . expected"},
  };
  return cases;
}

TEST(VrmlParserErrors, CodesTextsAndLines) {
  for (ErrorCase const& c : errorCases()) {
    SCOPED_TRACE(c.name);
    // Outlives the parser in the block below, so a line logged by the destructor would be captured
    // and break the comparison.
    parsertest::LogLines log;
    int32_t result;
    {
      ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
      result = parsertest::feed(parser, c.text);
      // feed() hands back the code without counting it; this call logs the line and brings the
      // error count to 1.
      if (result != ZpVrmlAccepted) parser.reportError(result);
      EXPECT_EQ(parser.getErrorCount(), 1);
      // Counted: nothing more is read, and the destructor reports nothing further.
      EXPECT_EQ(parser.parse("Group { }", 9, 0), ZpVrmlAccepted);
    }
    EXPECT_EQ(result, c.result);
    // A list of one: a second line, such as a follow-up error, fails the test as much as a wrong
    // text.
    EXPECT_EQ(log.of("error"), std::vector<std::string>{c.logged});
  }
}

TEST(VrmlParserErrors, EveryCutGivesTheSameError) {
  for (ErrorCase const& c : errorCases()) {
    SCOPED_TRACE(c.name);
    parsertest::ParseOutcome const whole = parsertest::parse(c.text);
    // Includes the cuts before the first and after the last byte. The message and its line must
    // not depend on where a token was split, even in rows that fail inside a number or a string.
    for (size_t cut = 0; cut <= c.text.size(); ++cut) EXPECT_EQ(parsertest::parse(c.text, {cut}), whole) << cut;
    // The hardest split: each token longer than one byte arrives in several pieces.
    EXPECT_EQ(parsertest::parseBytewise(c.text), whole);
  }
}

// A world and the EXTERNPROTO files it needs are parsed alike: the message says which
// file the line is in.
TEST(VrmlParserErrors, MessagesNameTheFileOrUrlWhenItIsKnown) {
  struct Case {
    // A long name is shortened in the message. The data URL has 16 + 300 = 316 characters; the
    // message keeps the first 16 + 184 = 200 and adds three points.
    std::string source;
    std::string text;
    std::string logged;
  } const cases[] = {
      {"http://example.test/lib.wrl", h + "PROTO P [ ] {\n Sphear { } }",
       "[error 0xc00004d0] Error parsing 'Sphear' at line 3 of 'http://example.test/lib.wrl': node not found"},
      {"file:///w/world.wrl", h + "Group {\n", "[error 0xc00004ce] Unexpected end of file at line 2 of "
                                                "'file:///w/world.wrl': } expected; Group at line 2 is left open"},
      {"data:model/vrml," + std::string(300, 'x'), h + "Sphear { }",
       "[error 0xc00004d0] Error parsing 'Sphear' at line 2 of 'data:model/vrml," + std::string(184, 'x').append("...'") +
           ": node not found"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.logged);
    parsertest::LogLines log;
    {
      ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
      // Set ahead of the text, so that the name is known whenever an error is reported.
      parser.setSourceName(VbString(c.source));
      int32_t const result = parsertest::feed(parser, c.text);
      ASSERT_NE(result, ZpVrmlAccepted);
      parser.reportError(result);
    }
    EXPECT_EQ(log.of("error"), std::vector<std::string>{c.logged});
  }
}

TEST(VrmlParserErrors, MessagesOfEveryCode) {
  // A static lookup that needs no parser. The codes are negative, and a number without a message
  // gets the unknown text instead of failing.
  EXPECT_EQ(ZpVrmlParser::errorText(-127), "unexpected end-of-file");
  EXPECT_EQ(ZpVrmlParser::errorText(-35), "mismatched field type");
  EXPECT_EQ(ZpVrmlParser::errorText(-2), "internal error");
  // -1 is no error code: a token sink answers it to ask for the next token.
  EXPECT_EQ(ZpVrmlParser::errorText(-1), "*** UNKNOWN ERROR NUMBER ***");
  EXPECT_EQ(ZpVrmlParser::errorText(-37), "nodes nested too deeply");
  EXPECT_EQ(ZpVrmlParser::errorText(-38),
            "too many fields: the values of one node's fields may take at most 32767 bytes");
  EXPECT_EQ(ZpVrmlParser::errorText(-39),
            "the world would hold more than 256000 nodes (HALVORN_NODE_LIMIT); the file is refused");
  // The first number past the last code with a message. A new code -40 would have to change this
  // line.
  EXPECT_EQ(ZpVrmlParser::errorText(-40), "*** UNKNOWN ERROR NUMBER ***");
}

std::string nested(int depth) {
  std::string text = h;
  for (int i = 0; i < depth; ++i) text += "Group { children ";
  text += "Group { }";
  for (int i = 0; i < depth; ++i) text += " }";
  return text;
}

// Every tree walk recurses once per level, so nesting stops where the walks would
// run out of stack.
TEST(VrmlParserErrors, NestingIsLimited) {
  ZpVrmlParser deepest(nullptr, parsertest::builtins().dictionaries());
  // maxNesting - 1 Groups around the innermost one make exactly maxNesting levels, the deepest
  // tree that is accepted.
  EXPECT_EQ(parsertest::feed(deepest, nested(ZpVrmlActions::maxNesting - 1)), ZpVrmlAccepted);

  parsertest::LogLines log;
  {
    ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
    // One level more than the text above, so the two calls pin the limit from both sides.
    int32_t const result = parsertest::feed(parser, nested(ZpVrmlActions::maxNesting));
    EXPECT_EQ(result, ZpVrmlNestedTooDeeply);
    parser.reportError(result);
  }
  EXPECT_EQ(log.of("error"),
            std::vector<std::string>{"[error 0xc00004d0] Error parsing 'Group' at line 2: nodes nested too deeply"});

  // Far deeper text stops at the limit just the same, without running out of stack.
  ZpVrmlParser deeper(nullptr, parsertest::builtins().dictionaries());
  EXPECT_EQ(parsertest::feed(deeper, nested(100000)), ZpVrmlNestedTooDeeply);
  // Counts the error, which keeps the destructor from reporting it.
  deeper.reportError(ZpVrmlNestedTooDeeply);

  std::string protos = h;
  // PROTO bodies count towards the limit like nodes. The loop opens maxNesting + 1 of them and
  // closes none. Each needs its own name, because a nested PROTO with an outer one's name would
  // end the parse with ZpVrmlProtoNameInUse instead.
  for (int i = 0; i <= ZpVrmlActions::maxNesting; ++i) protos += "PROTO P" + std::to_string(i) + " [ ] { ";
  ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
  EXPECT_EQ(parsertest::feed(parser, protos), ZpVrmlNestedTooDeeply);
  parser.reportError(ZpVrmlNestedTooDeeply);
}

TEST(VrmlParserErrors, StateStackTrace) {
  ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
  std::string const text = h + "Group { children [";
  // The text stops inside the children list and the end is not signalled, so the parser waits with
  // its stack as it stands.
  ASSERT_EQ(parser.parse(text.data(), static_cast<long>(text.size()), 0), ZpVrmlNeedMore);
  parsertest::LogLines log;
  parser.dumpStateStack();
  // Rule and position of each entry: file, statements, node, node body, body element,
  // field value, the MFNode list.
  EXPECT_EQ(log.of("trace"), (std::vector<std::string>{
                                 "[trace] State stack",
                                 "[trace] -----------",
                                 "[trace] state[0] = 33, 9",
                                 "[trace] state[1] = 0, 20",
                                 "[trace] state[2] = 4, 22",
                                 "[trace] state[3] = 5, 1",
                                 "[trace] state[4] = 34, 26",
                                 "[trace] state[5] = 6, 1",
                                 "[trace] state[6] = 23, 3",
                                 "[trace] ",
                             }));
  // Closes the unfinished parse with a counted error; otherwise the destructor would report the
  // open Group itself.
  parser.reportError(ZpVrmlCloseBracketExpected);
}

TEST(VrmlParserErrors, AnUnreportedErrorIsAnsweredAgain) {
  ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
  std::string const text = h + "Foo { }";
  EXPECT_EQ(parser.parse(text.data(), static_cast<long>(text.size()), 0), ZpVrmlNodeNotFound);
  // The new text is correct and would be accepted by a fresh parser. The old code comes back
  // because the error is still unreported; 9 is the length of the text.
  EXPECT_EQ(parser.parse("Group { }", 9, 0), ZpVrmlNodeNotFound);
  // Capture starts only here, after both failed calls, so the single line expected below is the
  // one from reportError().
  parsertest::LogLines log;
  parser.reportError(ZpVrmlNodeNotFound);
  // Once the error is reported, even the end of input is answered with ZpVrmlAccepted. The value
  // then means that nothing is left to do, not that the world was good.
  EXPECT_EQ(parser.parse(nullptr, -1, 0), ZpVrmlAccepted);
  EXPECT_EQ(log.of("error").size(), 1u);
}

TEST(VrmlParserErrors, TheDestructorReportsAnUnfinishedParse) {
  // Must be made before the parser and outside its block, since the expected line is logged when
  // the block ends.
  parsertest::LogLines log;
  {
    ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
    std::string const text = h + "Group {";
    // ZpVrmlNeedMore is no error, and no call here signals the end of the text with a null pointer
    // and -1. That leaves the destructor to notice the open Group.
    EXPECT_EQ(parser.parse(text.data(), static_cast<long>(text.size()), 0), ZpVrmlNeedMore);
  }
  // The same wording as for an end of file that was signalled, with the last line read and the
  // node left open.
  EXPECT_EQ(log.of("error"), std::vector<std::string>{
                                 "[error 0xc00004ce] Unexpected end of file at line 2: } expected; Group at line 2 is "
                                 "left open"});
}

}  // namespace
