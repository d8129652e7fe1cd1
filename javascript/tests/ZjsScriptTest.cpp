/*
 * Runs small JavaScript programs inside Script nodes of a live scene and checks three things they
 * leave behind: the VRML text of their fields, the lines in the log, and the module's counters of
 * heaps and bytes. A test makes its nodes with run, script or build, starts them with initialize,
 * hands events in with send or deliver, and reads fields back with valueOf. Fields are touched on
 * the transaction thread, and deliver settles before it returns, so a test can look at results at
 * once. Log captures and limits taken from the environment are set up before the script they
 * concern is made.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "VbString.h"
#include "VbTime.h"
#include "ZpSceneManager.h"
#include "ZpField.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpScript.h"
#include "support/ScriptSceneFixture.h"
#include "support/UrnTestSupport.h"

// Scripts in a running scene with the JavaScript module: what they compute, what they
// send, and what they log when they go wrong.
namespace {

using urntest::countOf;
using urntest::EnvSetting;
using urntest::LogCapture;

// An ASSERT inside a lambda given to onWorker leaves that lambda only, not the test. The helpers
// then return as usual, and the test goes on with a failure recorded.
class Js : public scripttest::ScriptSceneFixture {
protected:
  Js() : ScriptSceneFixture(HALVORN_TEST_MODULE_DIR) {}

  // The VRML text of a field of node, read on the transaction thread.
  std::string valueOf(ZpNode* node, char const* field) {
    // Stays empty when the field does not exist, so the caller's comparison fails as well, next to
    // the message that names the field.
    std::string text;
    onWorker([&] {
      ZpField* const f = node->getNodeData()->getField(VbString(field));
      ASSERT_NE(f, nullptr) << field;
      char* buffer = nullptr;
      size_t size = 0;
      // The stream allocates buffer itself and grows it as needed. Pointer and size are settled
      // only once the stream is closed or flushed, so fclose has to come before raw is built, and
      // the buffer is ours to free.
      FILE* const file = open_memstream(&buffer, &size);
      f->writeValue(file, 0, 2);
      std::fclose(file);
      // Lists are written over several lines; one line reads better here.
      std::string raw(buffer, size);
      std::free(buffer);
      // A run of blanks and line breaks is only remembered here and written as one space before
      // the next character, so none is left at either end. A comma before a closing bracket
      // becomes that space: "[ 0 4 0,", "3 1 1," and "]" on three lines read "[ 0 4 0, 3 1 1 ]".
      // Quotes are not looked at, so blanks inside a string are folded too.
      bool blank = false;
      for (char c : raw) {
        if (c == ' ' || c == '\n') {
          blank = true;
          continue;
        }
        if (blank && !text.empty() && !(c == ']' && text.back() == ',')) text += ' ';
        if (c == ']' && !text.empty() && text.back() == ',') text.back() = ' ';
        blank = false;
        text += c;
      }
    });
    return text;
  }

  // Delivers events to node in one cascade at time t: each eventIn gets the value of its
  // VRML text (blank-separated tokens).
  void deliver(ZpNode* node, std::vector<std::pair<char const*, std::string>> const& events, double t) {
    // All events go in within one visit to the transaction thread and under one time. That makes
    // them a single cascade; one visit for each event would let the script finish between them.
    onWorker([&] {
      // The time has to be set before the first event, since handlers receive it as their second
      // argument.
      manager->setEventTime(VbTime(t));
      ZpNodeData* const data = node->getNodeData();
      for (auto const& [field, value] : events) {
        unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
        ASSERT_NE(index, 0xFFFF) << field;
        ZpField* const f = data->getField(index);
        // The node hears of the event before its field changes, and tellContainer comes only after
        // the last token is in. For "1 2 3" setLocalValue is called with places 0, 1 and 2, so the
        // node is never told of a half-written vector. A string value that holds blanks would be
        // split the same way.
        node->eventInAboutToChange(static_cast<short>(index));
        std::istringstream tokens(value);
        std::string token;
        for (int i = 0; tokens >> token; ++i) f->setLocalValue(VbString(token), i);
        f->tellContainer(data, static_cast<short>(index));
      }
    });
    // Callers read fields and logs straight after this, so what the events set going has to be
    // finished first.
    settle();
  }
  // Each call is a cascade of its own, at a time one second after the last; use deliver for events
  // that must arrive together.
  void send(ZpNode* node, char const* field, std::string const& value) { deliver(node, {{field, value}}, nextTime()); }
  // The first time handed out is 1001. Times must not repeat, because VRML lets an eventOut send
  // only one event for each timestamp, and a second send at the same time could be swallowed.
  double nextTime() { return time_ += 1.0; }

  double time_ = 1000.0;

  // A started script made of its declarations and body.
  ZpScript* run(std::string const& declarations, std::string const& code) {
    // The expected line numbers in the error tests rest on these line breaks: the declarations
    // start one line below DEF and the code follows on the line after them. The code stands inside
    // a VRML string in double quotes, so its own strings use single quotes.
    ZpScript* node = script("DEF S Script {\n" + declarations + "\n url \"javascript:" + code + "\"\n}\n");
    if (node != nullptr) initialize(node);
    return node;
  }
};

// The top level copies base into top, and initialize sends it on, so calls shows 10 only if field
// values were there before any code ran.
TEST_F(Js, LifecycleFieldsEventOutsAndEventsProcessed) {
  ZpScript* node = run(
      "field SFInt32 base 10 eventIn SFFloat a eventIn SFFloat b eventOut SFFloat sum eventOut SFInt32 calls\n"
      "eventOut SFString seen",
      "var top = base;"
      "var n = 0, x = 0, y = 0;"
      "function initialize() { calls = top; seen = 'init'; }"
      "function a(v, t) { x = v; seen = seen + ' a@' + t; }"
      "function b(v) { y = v; }"
      "function eventsProcessed() { n++; sum = x + y; calls = n; }");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(valueOf(node, "calls"), "10") << "the top level ran after the fields were declared";
  EXPECT_EQ(valueOf(node, "seen"), "\"init\"");
  // With both events at 1001, eventsProcessed sees x = 1.5 and y = 2 together and sends 3.5. Two
  // separate sends would run it twice and leave calls at 2.
  deliver(node, {{"a", "1.5"}, {"b", "2"}}, 1001.0);
  EXPECT_EQ(valueOf(node, "sum"), "3.5");
  EXPECT_EQ(valueOf(node, "calls"), "1") << "two eventIns of one cascade, one eventsProcessed";
  EXPECT_EQ(valueOf(node, "seen"), "\"init a@1001\"");
}

// The declaration must contain an eventOut named out, the one field that is read back. The code
// becomes the body of initialize, and expected is the text as valueOf folds it, where a list of
// one item has no brackets.
struct BindingCase {
  char const* declaration;
  char const* code;
  char const* expected;
};

// Each case assigns out in initialize; the field shows what went out.
TEST_F(Js, BindingTable) {
  // Numbers are fitted to the field: 1e12 stops at the largest SFInt32, and 7.9 loses its
  // fraction. Writing m[4] to a list of two fills the gap with zeros. An element taken from a list
  // stays tied to it until its slot is replaced or cut off; after that c.y = 4 no longer reaches
  // the list. In the matrix product case the origin moves to 1 and doubles to 2 with multRight,
  // but doubles first and then moves to 1 with multLeft; multMatrixVec divides x = 1 by w = 1 + 1,
  // giving 0.5.
  BindingCase const cases[] = {
      {"eventOut SFBool out", "out = 5;", "TRUE"},
      {"eventOut SFBool out", "out = 0;", "FALSE"},
      {"eventOut SFBool out", "out = TRUE;", "TRUE"},
      {"eventOut SFFloat out", "out = '2.5';", "2.5"},
      {"eventOut SFInt32 out", "out = 1e12;", "2147483647"},
      {"eventOut SFInt32 out", "out = -1e12;", "-2147483648"},
      {"eventOut SFInt32 out", "out = 7.9;", "7"},
      {"eventOut SFTime out", "out = 12.25;", "12.25"},
      {"eventOut SFString out", "out = 42;", "\"42\""},
      {"eventOut SFVec2f out", "out = new SFVec2f(1, 2).add(new SFVec2f(3, 4));", "4 6"},
      {"eventOut SFVec3f out", "out = new SFVec3f(1, 0, 0).cross(new SFVec3f(0, 1, 0));", "0 0 1"},
      {"eventOut SFVec3f out", "out = new SFVec3f(3, 4, 0).normalize().multiply(10);", "6 8 0"},
      {"eventOut SFFloat out", "out = new SFVec3f(1, 2, 2).length();", "3"},
      {"eventOut SFColor out", "var c = new SFColor(0, 0, 0); c.setHSV(120, 1, 1); out = c;", "0 1 0"},
      {"eventOut MFFloat out", "out = new SFColor(1, 0, 0).getHSV();", "[ 0, 1, 1 ]"},
      {"eventOut SFRotation out", "out = new SFRotation(0, 1, 0, 1).inverse();", "0 1 0 -1"},
      {"eventOut SFVec3f out",
       "var v = new SFRotation(0, 0, 1, Math.PI / 2).multVec(new SFVec3f(1, 0, 0));"
       "out = new SFVec3f(Math.round(v.x), Math.round(v.y), Math.round(v.z));",
       "0 1 0"},
      {"eventOut SFRotation out",
       "var r = new SFRotation(new SFVec3f(1, 0, 0), new SFVec3f(0, 1, 0));"
       "out = new SFRotation(r.x, r.y, r.z, Math.round(r.angle * 1000) / 1000);",
       "0 0 1 1.571"},
      {"eventOut SFFloat out",
       "var r = new SFRotation(0, 0, 1, 0.5).multiply(new SFRotation(0, 0, 1, 0.25)); out = r.angle;", "0.75"},
      {"eventOut SFFloat out",
       "out = new SFRotation(0, 1, 0, 0).slerp(new SFRotation(0, 1, 0, 1), 0.5).angle;", "0.5"},
      {"eventOut SFImage out", "out = new SFImage(2, 1, 1, new MFInt32(255, 16));", "2 1 1 0xFF 0x10"},
      {"eventOut MFInt32 out", "var m = new MFInt32(1, 2); m[4] = 9; out = m;", "[ 1, 2, 0, 0, 9 ]"},
      {"eventOut MFVec3f out", "var m = new MFVec3f(new SFVec3f(1, 2, 3)); m.length = 2; m[0].y = 4; out = m;",
       "[ 1 4 3, 0 0 0 ]"},
      {"eventOut MFVec3f out", "var m = new MFVec3f(new SFVec3f(1, 2, 3)); m[0].x = 5; m[0].y = 6; out = m;", "5 6 3"},
      {"eventOut MFVec3f out",
       "var m = new MFVec3f(new SFVec3f(1, 2, 3)); var c = m[0]; m[0] = new SFVec3f(7, 7, 7); c.y = 4; out = m;",
       "7 7 7"},
      {"eventOut MFVec3f out",
       "var m = new MFVec3f(new SFVec3f(1, 2, 3)); var c = m[0]; m.length = 0; m.length = 1; c.y = 4; out = m;",
       "0 0 0"},
      {"eventOut MFString out", "var m = new MFString('a', 'b', 'c'); m.length = 1; out = m;", "\"a\""},
      {"eventOut SFString out", "var m = new MFFloat(1); out = String(m[5]);", "\"undefined\""},
      {"eventOut SFString out", "out = new SFVec3f(1, 0.5, -2).toString();", "\"1 0.5 -2\""},
      {"eventOut SFString out", "out = new MFString('x', 'y').toString();", "\"[\\\"x\\\", \\\"y\\\"]\""},
      {"eventOut SFVec3f out eventOut SFString error",
       "out = new SFVec3f(1, 1, 1); try { out = new SFVec2f(1, 2); } catch (e) { error = e.name; }", "1 1 1"},
      {"eventOut SFVec3f error eventOut SFString out",
       "try { error = new SFVec2f(1, 2); } catch (e) { out = e.name; }", "\"TypeError\""},
      {"eventOut SFVec3f out",
       "var m = new VrmlMatrix(); m.setTransform(new SFVec3f(1, 2, 3), new SFRotation(0, 1, 0, 0.5),"
       " new SFVec3f(2, 2, 2));"
       "var t = new SFVec3f(), r = new SFRotation(), s = new SFVec3f(); m.getTransform(t, r, s);"
       "out = new SFVec3f(t.x + s.x, Math.round(r.angle * 100), r.y);",
       "3 50 1"},
      {"eventOut SFVec3f out",
       "var m = new VrmlMatrix(); m.setTransform(new SFVec3f(1, 2, 3));"
       "out = m.inverse().multVecMatrix(new SFVec3f(1, 2, 3));",
       "0 0 0"},
      {"eventOut SFFloat out", "var m = new VrmlMatrix(); m[0][3] = 5; out = m.transpose()[3][0];", "5"},
      {"eventOut SFVec3f out",
       "var a = new VrmlMatrix(), b = new VrmlMatrix(), o = new SFVec3f(0, 0, 0);"
       "a.setTransform(new SFVec3f(1, 0, 0)); b.setTransform(null, null, new SFVec3f(2, 2, 2));"
       "out = new SFVec3f(a.multRight(b).multVecMatrix(o).x, a.multLeft(b).multVecMatrix(o).x,"
       " a.multMatrixVec(new SFVec3f(1, 0, 0)).x);",
       "2 1 0.5"},
      {"eventOut SFString out",
       "var m = new VrmlMatrix(); m.setTransform(null, null, new SFVec3f(0, 0, 0));"
       "try { m.inverse(); out = 'inverted'; } catch (e) { out = e.name; }",
       "\"RangeError\""},
  };
  // A fresh capture for each case keeps the log printed with a failure to that script's own
  // messages, and drop removes the node before the next one named S is made.
  for (BindingCase const& c : cases) {
    LogCapture log;
    ZpScript* node = run(c.declaration, std::string("function initialize() { ") + c.code + " }");
    ASSERT_NE(node, nullptr) << c.code;
    EXPECT_EQ(valueOf(node, "out"), c.expected) << c.code << "\n" << log.text();
    drop(node);
  }
}

// Assignment: copies for SF values, lists changed in place.
TEST_F(Js, AssignmentCopiesAndListsChangeInPlace) {
  // Reading eO or f gives a copy, so a.x = 3 and g.y = 9 leave eO.x at 1 and f.y at 2. Reading
  // list[0] gives the element itself, so c.y is 4. Setting length to 2 adds a zero vector, which
  // list[1] = a then replaces with 3 1 1.
  ZpScript* node = run(
      "eventOut SFVec3f eO eventOut MFVec3f list field SFVec3f f 1 2 3 eventOut SFString log",
      "function initialize() {"
      "  eO = new SFVec3f(1, 1, 1); var a = eO; a.x = 3;"
      "  var g = f; g.y = 9;"
      "  list = new MFVec3f(new SFVec3f(0, 0, 0)); list[0].y = 4; var c = list[0];"
      "  list.length = 2; list[1] = a;"
      "  log = eO.x + ' ' + f.y + ' ' + c.y + ' ' + list.length; }");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(valueOf(node, "eO"), "1 1 1");
  EXPECT_EQ(valueOf(node, "list"), "[ 0 4 0, 3 1 1 ]");
  EXPECT_EQ(valueOf(node, "log"), "\"1 2 4 2\"");
}

// What a handler assigns goes out when the handler ends, not at each assignment. C counts its
// calls in n, so an extra event would show in count even when last is right.
TEST_F(Js, EventOutSetTwiceGoesOutOnceWithTheLastValue) {
  std::vector<ZpNode*> nodes = build(
      "DEF S Script { eventIn SFBool go eventOut SFInt32 out\n"
      " url \"javascript: function go() { out = 1; out = 2; }\" }\n"
      "DEF C Script { eventIn SFInt32 input eventOut SFInt32 count eventOut SFInt32 last field SFInt32 n 0\n"
      " url \"javascript: function input(v) { n++; count = n; last = v; }\" }\n"
      "ROUTE S.out TO C.input\n");
  ASSERT_EQ(nodes.size(), 2u);
  initialize(nodes[0]);
  initialize(nodes[1]);
  send(nodes[0], "go", "TRUE");
  EXPECT_EQ(valueOf(nodes[1], "count"), "1");
  EXPECT_EQ(valueOf(nodes[1], "last"), "2");
}

// Changing the url ends the old script first, and what its shutdown assigns still travels along
// the ROUTE.
TEST_F(Js, ShutdownSendsWhenTheUrlChanges) {
  std::vector<ZpNode*> nodes = build(
      "DEF S Script { eventOut SFInt32 bye\n"
      " url \"javascript: function shutdown() { bye = 7; }\" }\n"
      "DEF C Script { eventIn SFInt32 input eventOut SFInt32 last\n"
      " url \"javascript: function input(v) { last = v; }\" }\n"
      "ROUTE S.bye TO C.input\n");
  ASSERT_EQ(nodes.size(), 2u);
  initialize(nodes[0]);
  initialize(nodes[1]);
  // Nothing may have arrived yet; otherwise the 7 below could have come from starting the scripts
  // rather than from shutdown.
  EXPECT_EQ(valueOf(nodes[1], "last"), "0");
  // The new code never sets bye, so only the old script's shutdown can have sent the 7.
  sendEvent(nodes[0], "set_url", nextTime(), "javascript: function initialize() { }");
  EXPECT_EQ(valueOf(nodes[1], "last"), "7");
}

// The exposedField translation is read under its three names, and each gives the current value: 1,
// 2 and 3 are its x, y and z. Writes to another node wait until the call ends, which is why
// translation.x still reads 1 after set_translation was given 4 5 6.
TEST_F(Js, OtherNodesThroughSFNode) {
  std::vector<ZpNode*> nodes = build(
      "DEF T Transform { translation 1 2 3 }\n"
      "DEF S Script { field SFNode t USE T field SFNode me USE S eventIn SFBool go eventOut SFString log\n"
      " directOutput TRUE\n"
      " url \"javascript:\n"
      "  function attempt(f) { try { f(); return 'ok'; } catch (e) { return e.name; } }\n"
      "  function go() {\n"
      "    var a = t.translation.x + ' ' + t.translation_changed.y + ' ' + t.set_translation.z;\n"
      "    t.set_translation = new SFVec3f(4, 5, 6);\n"
      "    t.scale = new SFVec3f(2, 2, 2);\n"
      "    log = a + ' ' + t.translation.x + ' ' + attempt(function () { return t.bboxCenter; }) + ' '\n"
      "      + attempt(function () { t.nothing = 1; }) + ' ' + attempt(function () { t.set_translation = 3; })\n"
      "      + ' ' + (t == t) + ' ' + (me == me) + ' ' + (me == t)\n"
      "      + ' ' + attempt(function () { return t.addChildren; });\n"
      "  }\" }\n");
  ASSERT_EQ(nodes.size(), 2u);
  initialize(nodes[0]);
  initialize(nodes[1]);
  send(nodes[1], "go", "TRUE");
  // The TypeErrors stand, in order, for reading a plain field of another node, writing a name the
  // node does not have, giving a vector field a number, and, at the end, reading an eventIn. The
  // three comparisons show that two reads of one node are equal while different nodes are not.
  EXPECT_EQ(valueOf(nodes[1], "log"), "\"1 2 3 1 TypeError TypeError TypeError true true false TypeError\"")
      << "reads see the value before the call ends";
  EXPECT_EQ(valueOf(nodes[0], "translation"), "4 5 6") << "sent when the call ended";
  EXPECT_EQ(valueOf(nodes[0], "scale"), "2 2 2");
}

// Without directOutput TRUE a direct write is complained about but not refused. Two sends are
// needed to show that the warning comes once while the second write still takes effect.
TEST_F(Js, DirectWritesWithoutDirectOutputAreMadeWithOneWarning) {
  LogCapture log;
  std::vector<ZpNode*> nodes = build(
      "DEF T Transform { }\n"
      "DEF S Script { field SFNode t USE T eventIn SFFloat go\n"
      " url \"javascript: function go(v) { t.set_translation = new SFVec3f(v, 0, 0); }\" }\n");
  ASSERT_EQ(nodes.size(), 2u);
  initialize(nodes[0]);
  initialize(nodes[1]);
  send(nodes[1], "go", "1");
  send(nodes[1], "go", "2");
  EXPECT_EQ(valueOf(nodes[0], "translation"), "2 0 0");
  std::string const text = log.text();
  // The expected text stops before the line number, so the count does not depend on where the
  // script stands in the world.
  EXPECT_EQ(countOf(text, "The script changes other nodes directly without directOutput TRUE; the changes are made, in "
                          "Script 'S' at line "),
            1u)
      << text;
}

TEST_F(Js, ErrorsNameTheScriptAndTheLine) {
  LogCapture log;
  ZpScript* bad = script("DEF Broken Script {\n eventIn SFBool go\n url \"javascript:\nfunction go() {\n  x = ;\n}\" }\n");
  ASSERT_NE(bad, nullptr);
  initialize(bad);
  ZpScript* thrower = script(
      "DEF Thrower Script {\n eventIn SFBool go eventIn SFBool other eventOut SFInt32 n field SFInt32 k 0\n"
      " url \"javascript:\nfunction go() {\n  k++; n = k;\n  null.boom;\n}\" }\n");
  ASSERT_NE(thrower, nullptr);
  initialize(thrower);
  // Both events are sent twice to show that a repeated message is logged once. The second go also
  // finds k at 1 and raises it to 2, so the exception neither reset the script nor held back n.
  send(thrower, "go", "TRUE");
  send(thrower, "go", "TRUE");
  send(thrower, "other", "TRUE");
  send(thrower, "other", "TRUE");
  std::string const text = log.text();
  EXPECT_EQ(countOf(text, "Syntax error in Script 'Broken' at line 6"), 1u) << text;
  EXPECT_EQ(countOf(text, "Error in Script 'Thrower' at line 7: TypeError"), 1u) << "each distinct error once\n" << text;
  EXPECT_EQ(valueOf(thrower, "n"), "2") << "events after an exception still run, and what was set goes out";
  EXPECT_EQ(countOf(text, "No function for eventIn 'other', in Script 'Thrower' at line 2"), 1u) << text;
}

// Each error is reported at the line of the world's text the script's own code stood at,
// whichever built-in or prelude function raised it; a shutdown that throws too. Below the
// header line, the Script stands on line 2 and its code starts on line 4.
TEST_F(Js, ErrorsAreReportedAtTheWorldsLine) {
  struct Case {
    char const* code;
    bool changeUrl;  // shut the script down instead of sending it go
    char const* message;
  };
  Case const cases[] = {
      {"\nfunction go() {\n  new SFNode('Group { } Group { }');\n}", false,
       "Error in Script 'S' at line 6: Error: SFNode text must describe exactly one node"},
      {"\nfunction go() {\n  throw { message: 'no such thing' };\n}", false,
       "Error in Script 'S' at line 6: no such thing"},
      {"\nfunction f() {\n  throw 'oops';\n}\nfunction go() { f(); }", false, "Error in Script 'S' at line 6: oops"},
      {"\nvar go = Object.defineProperty;", false, "Error in Script 'S' at line 2 in a built-in function: TypeError"},
      {"\nfunction shutdown() {\n  throw new Error('cannot stop');\n}", true,
       "Error in Script 'S' at line 6: Error: cannot stop"},
      {"\nfunction shutdown() {\n  var reason = { message: 'still busy' };\n  throw reason;\n}", true,
       "Error in Script 'S' at line 7: still busy"},
      // Its text is script code too, run within the call's budget.
      {"\nfunction go() {\n  throw { toString: function () { while (true) {} } };\n}", false,
       "Error in Script 'S' at line 6: Error"},
  };
  // Only the toString that loops for ever runs into this limit. It has to end that call, and the
  // error is then logged without the text that could not be made.
  EnvSetting const timeout{"HALVORN_SCRIPT_TIMEOUT", "2"};
  for (Case const& c : cases) {
    LogCapture log;
    ZpScript* node = run("eventIn SFBool go", c.code);
    ASSERT_NE(node, nullptr);
    // A shutdown runs only when the url changes; the code put in its place does nothing, so the
    // message counted below is the old script's.
    if (c.changeUrl)
      sendEvent(node, "set_url", nextTime(), "javascript: function initialize() { }");
    else
      send(node, "go", "TRUE");
    std::string const text = log.text();
    EXPECT_EQ(countOf(text, c.message), 1u) << c.code << "\n" << text;
    drop(node);
  }
}

// A script whose initialize threw never started: it gets no shutdown.
TEST_F(Js, NoShutdownAfterAFailedInitialize) {
  LogCapture log;
  ZpScript* node = run("eventIn SFBool go",
                       "\nfunction initialize() {\n  throw 'no start';\n}\nfunction shutdown() { print('shut down'); }");
  ASSERT_NE(node, nullptr);
  sendEvent(node, "set_url", nextTime(), "javascript: function initialize() { }");
  std::string const text = log.text();
  // This shows that initialize ran and threw. Without it, the zero below would also hold for a
  // script that had not run at all.
  EXPECT_EQ(countOf(text, "Error in Script 'S' at line 6: no start"), 1u) << text;
  EXPECT_EQ(countOf(text, "shut down"), 0u) << text;
  drop(node);
}

TEST_F(Js, BudgetsStopRunawayScriptsForGood) {
  // Small enough for the growing array to reach it soon; it holds for all the cases below.
  EnvSetting memory{"HALVORN_SCRIPT_MEMORY", "4000000"};
  // Scripts that end at another limit get time enough to reach it on a slow host.
  struct Runaway {
    char const* code;
    char const* budget;
    char const* message;
  };
  Runaway const runaways[] = {
      {"function initialize() { while (true) {} }", "0.3", "ran longer than 0.3 s"},
      {"function go() { try { while (true) {} } catch (e) { n = 99; } }", "0.3", "ran longer than 0.3 s"},
      {"function f(n) { return 1 + f(n + 1); } function go() { f(0); }", "60",
       "Error in Script 'S' at line 4: RangeError"},
      {"function f(n) { return f(n + 1); } function go() { return f(0); }", "0.3", "ran longer than 0.3 s"},
      {"function go() { var a = []; while (true) a.push(new Array(1000)); }", "60", "went over its memory limit"},
      {"function go() { var t = ''; try { for (;;) t += 'Transform { } '; } catch (e) { for (;;) t += e; } }", "0.3",
       "ran longer than 0.3 s"},
  };
  for (Runaway const& r : runaways) {
    // Has to be set before run, because the first case already loops in its initialize.
    EnvSetting timeout{"HALVORN_SCRIPT_TIMEOUT", r.budget};
    LogCapture log;
    ZpScript* node = run("eventIn SFBool go eventOut SFInt32 n field SFInt32 k 0",
                         std::string(r.code) + " function eventsProcessed() { k++; n = k; }");
    ASSERT_NE(node, nullptr);
    send(node, "go", "TRUE");
    // The second event must not bring the same message again, neither for a script that was
    // stopped nor for one that only threw.
    send(node, "go", "TRUE");
    std::string const text = log.text();
    EXPECT_EQ(countOf(text, r.message), 1u) << r.code << "\n" << text;
    drop(node);
  }
}

TEST_F(Js, BrowserMethods) {
  LogCapture log;
  ZpScript* node = run(
      "eventOut SFString log",
      "function attempt(f) { try { return String(f()); } catch (e) { return e.name; } }"
      "function initialize() {"
      "  var parts = [Browser.getName(), Browser.getVersion(), typeof Browser.getCurrentSpeed(),"
      "    typeof Browser.getCurrentFrameRate(), typeof Browser.getWorldURL(),"
      "    Browser.createVrmlFromString('Group { } Group { }').length,"
      "    Browser.createVrmlFromString('this is no VRML {').length,"
      "    attempt(function () { return new SFNode('Transform { translation 1 2 3 }').translation; }),"
      "    attempt(function () { return new SFNode('Group { } Group { }'); }),"
      "    attempt(function () { Browser.addRoute(1, 'a', 2, 'b'); }),"
      "    attempt(function () { Browser.setDescription('status'); }),"
      "    attempt(function () { Browser.loadURL(new MFString('#Nowhere'), new MFString()); })];"
      "  print('done');"
      "  Browser.print('twice');"
      "  log = parts.join(',');"
      "}");
  ASSERT_NE(node, nullptr);
  // The helper attempt turns a result into text and an exception into its name, so undefined means
  // that a method returned nothing and did not throw. Text that is no VRML gives an empty list,
  // hence the 0, while new SFNode throws unless the text makes exactly one node. Given numbers in
  // place of nodes, addRoute throws a TypeError.
  EXPECT_EQ(valueOf(node, "log"),
            "\"HalvornPlayer,1.0,number,number,string,2,0,1 2 3,Error,TypeError,undefined,undefined\"");
  std::string const text = log.text();
  EXPECT_EQ(countOf(text, "Script 'S': done"), 1u) << text;
  EXPECT_EQ(countOf(text, "Script 'S': twice"), 1u) << text;
}

// The world names the module's language entry as if it were a node type and makes one instance of
// it. That has to fail with a message and must not start a script.
TEST_F(Js, TheLanguageEntryIsNoNodeType) {
  LogCapture log;
  std::vector<ZpNode*> nodes =
      build("EXTERNPROTO J [ ] \"urn:vrml:halvorn.org:tessaline/hv10_javascript#Javascript\"\nJ { }\n");
  std::string const text = log.text();
  // At least one, since the message may be logged more than once. The next check looks for the
  // bare word Script because the scripts' own messages name them that way.
  EXPECT_GE(countOf(text, "registers no node factory of that name"), 1u) << text;
  EXPECT_EQ(countOf(text, "Script"), 0u) << "nothing ran as a script\n" << text;
}

TEST_F(Js, HeapsAreCountedAndFreed) {
  using Count = int64_t (*)();
  // RTLD_NOLOAD gives a handle only when the module is already in the process. If no script has
  // run yet the result is null, and it is asked for again after run has started one. Only one of
  // the two calls gets a handle, so the single dlclose balances it.
  void* module = dlopen((std::string(HALVORN_TEST_MODULE_DIR) + "/libhv10_javascript.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ZpScript* node = run("eventOut SFInt32 n", "function initialize() { n = 1; }");
  ASSERT_NE(node, nullptr);
  if (module == nullptr)
    module = dlopen((std::string(HALVORN_TEST_MODULE_DIR) + "/libhv10_javascript.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto const heaps = reinterpret_cast<Count>(dlsym(module, "zjsLiveHeaps"));
  auto const bytes = reinterpret_cast<Count>(dlsym(module, "zjsLiveBytes"));
  ASSERT_NE(heaps, nullptr);
  // The counters belong to the module and not to a scene, so exactly 1 also means that earlier
  // tests in this process have given back their heaps.
  EXPECT_EQ(heaps(), 1);
  EXPECT_GT(bytes(), 0);
  drop(node);
  // Work that drop leaves to the transaction thread has to be done before the counters are read.
  settle();
  EXPECT_EQ(heaps(), 0);
  EXPECT_EQ(bytes(), 0);
  dlclose(module);
}

}  // namespace
