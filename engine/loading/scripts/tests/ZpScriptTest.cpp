/*
 * Sends events and url changes to Script nodes in a running scene and compares the calls their
 * scripts received with exact expected lists. A test builds nodes from text, starts them with
 * initialize, or with an event that comes first, and reads the calls by script number; a node that
 * restarts gets a new number. The tests cover the start order, the grouping of events into
 * cascades, restarts after a url change, and entries or modules that cannot be loaded. Recorded
 * numbers are field indexes: 0 to 2 are built in, and declared ones start at 3.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ZpLanguage.h"
#include "ZpNode.h"
#include "ZpScript.h"
#include "support/ScriptSceneFixture.h"
#include "support/UrnTestSupport.h"

// The Script node in a running scene, with the recording JavaScript module: what the
// script hears, in which order, on which thread.
namespace {

using Calls = std::vector<std::string>;
using urntest::countOf;
using urntest::LogCapture;

class Script : public scripttest::ScriptSceneFixture {
protected:
  Script() : ScriptSceneFixture(HALVORN_TEST_SCRIPT_MODULE_DIR) {}

  // Asked before the base fixture comes down; without a recorder no script was created and there
  // is nothing to check.
  void TearDown() override {
    if (ScriptRecorder* r = recorder()) {
      EXPECT_EQ(r->offWorkerCalls(), 0) << "every call on the transaction thread";
    }
    ScriptSceneFixture::TearDown();
  }
};

// The processEvents lines sorted, the rest after them in their order.
Calls sortedEvents(Calls calls) {
  // For example, "processEvents 4", "eventsProcessed", "processEvents 3" becomes "processEvents
  // 3", "processEvents 4", "eventsProcessed". Comparing the result thus checks which calls were
  // made and how many, not the order in which the events came or where the end stood among them.
  auto const events = std::stable_partition(calls.begin(), calls.end(),
                                            [](std::string const& c) { return c.starts_with("processEvents"); });
  std::sort(calls.begin(), events);
  return calls;
}

// Declarations of every class, so that the order shows: fields and eventOuts are declared
// in index order, eventIns not at all.
constexpr char mover[] =
    "DEF Mover Script {\n"                  // line 2
    "  eventIn SFFloat set_fraction\n"      // 3
    "  field SFInt32 count 3\n"             // 4
    "  eventOut SFFloat value_changed\n"    // 5
    "  url \"javascript: go()\"\n"          // 6
    "  field SFBool active TRUE\n"          // 7
    "  eventIn SFTime touched\n"            // 8
    "}\n";

TEST_F(Script, StartsAfterInitializeWithTheExactCallOrder) {
  ZpScript* node = script(mover);
  ASSERT_NE(node, nullptr);
  settle();
  // Loading creates the language at once, but compiling waits for initialize, so create is the
  // only call so far.
  EXPECT_EQ(calls(1), Calls{"create"}) << "the code is loaded, but nothing runs before the world initializes it";
  EXPECT_FALSE(node->isStarted());

  initialize(node);
  // url 0, directOutput 1, mustEvaluate 2, set_fraction 3, count 4, value_changed 5,
  // active 6, touched 7; the base line is the url's line less one, the name the DEF name.
  EXPECT_EQ(calls(1), (Calls{"create", "compile Mover@5 base 0 [ go()]", "addField 1", "addField 2", "addField 4",
                             "addEventOut 5", "addField 6", "initialize"}));
  EXPECT_TRUE(node->isStarted());
  EXPECT_EQ(node->getScriptURLIndex(), node->getBaseURLIndex());
}

TEST_F(Script, TwoEventInsOfOneCascadeGiveOneEventsProcessed) {
  std::vector<ZpNode*> nodes = build(
      "DEF Clock TimeSensor { }\n"
      "DEF S Script { url \"javascript: f()\" eventIn SFTime a eventIn SFTime b }\n"
      "ROUTE Clock.cycleTime TO S.a\n"
      "ROUTE Clock.cycleTime TO S.b\n");
  ASSERT_EQ(nodes.size(), 2u);
  ZpNode* clockNode = nodes[0];
  auto* node = static_cast<ZpScript*>(nodes[1]);
  initialize(node);
  // The number of start-up calls, used below to cut them off so that only the calls caused by the
  // events are compared.
  size_t const started = calls(1).size();

  pushEvent(clockNode, "cycleTime", 1001.0);
  Calls const afterFirst = calls(1);
  Calls const first(afterFirst.begin() + static_cast<long>(started), afterFirst.end());
  // The two routes fire in the cascade's order; the script hears each, then one end.
  EXPECT_EQ(sortedEvents(first), (Calls{"processEvents 3", "processEvents 4", "eventsProcessed"}));

  // A stamp equal within 640 ns is the same cascade; a later one is a new cascade.
  sendEvent(node, "a", 1001.0000001);
  pushEvent(clockNode, "cycleTime", 1002.0);
  Calls const afterLater = calls(1);
  Calls const later(afterLater.begin() + static_cast<long>(started + first.size()), afterLater.end());
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later.front(), "processEvents 3");
  EXPECT_EQ(sortedEvents(Calls(later.begin() + 1, later.end())),
            (Calls{"processEvents 3", "processEvents 4", "eventsProcessed"}));
}

TEST_F(Script, AnEventBeforeInitializeStartsTheScriptFirst) {
  ZpScript* node = script("DEF S Script { url \"javascript: x\" eventIn SFBool go }");
  ASSERT_NE(node, nullptr);
  settle();
  // The event finds a script that is loaded but not started, so the whole start sequence runs
  // first and the event follows it instead of being lost.
  sendEvent(node, "go", 1001.0);
  EXPECT_EQ(calls(1), (Calls{"create", "compile S@1 base 0 [ x]", "addField 1", "addField 2", "initialize",
                             "processEvents 3", "eventsProcessed"}));
  initialize(node);
  // The seven calls are the five of the start and the two of the event; the later initialize adds
  // none.
  EXPECT_EQ(calls(1).size(), 7u) << "started once";
}

TEST_F(Script, UrlChangeShutsDownAndRestartsFromTheFirstEntryAtOnce) {
  ZpScript* node = script(
      "DEF S Script {\n"
      "  url [ \"Applet.class\" \"javascript: old()\" ]\n"
      "  eventIn SFBool go\n"
      "}\n");
  ASSERT_NE(node, nullptr);
  initialize(node);
  ASSERT_TRUE(node->isStarted());
  // The .class entry 0 could not be loaded, so the node runs from entry 1.
  EXPECT_EQ(node->getURLEntryIndex(), 1) << "the Java entry failed over";

  sendEvent(node, "go", 1001.0);
  sendEvent(node, "url", 1002.0, "[ \"javascript: new()\" \"javascript: other()\" ]");
  EXPECT_EQ(calls(1), (Calls{"create", "compile S@2 base 0 [ old()]", "addField 1", "addField 2", "initialize",
                             "processEvents 3", "eventsProcessed", "shutdown", "release"}));
  // No event was needed for the new script to start.
  EXPECT_EQ(calls(2), (Calls{"create", "compile S@2 base 0 [ new()]", "addField 1", "addField 2", "initialize"}));
  EXPECT_EQ(node->getURLEntryIndex(), 0);
  EXPECT_EQ(recorder()->live(), 1);

  sendEvent(node, "go", 1003.0);
  EXPECT_EQ(calls(2).back(), "eventsProcessed");
  EXPECT_EQ(calls(1).back(), "release") << "the old script hears nothing more";
}

TEST_F(Script, EventsAndUrlChangeInOneCascadeLoseNeither) {
  std::vector<ZpNode*> nodes = build(
      "DEF Holder Anchor { url \"javascript: second()\" }\n"
      "DEF S Script { url \"javascript: first()\" eventIn MFString set_target }\n"
      "ROUTE Holder.url TO S.set_target\n"
      "ROUTE Holder.url TO S.url\n");
  ASSERT_EQ(nodes.size(), 2u);
  auto* node = static_cast<ZpScript*>(nodes[1]);
  initialize(node);
  // One event from Holder.url reaches both set_target and url. The old script must hear set_target
  // and its eventsProcessed before it is shut down, and the new one starts from the url that came
  // in the same cascade.
  pushEvent(nodes[0], "url", 1001.0);
  Calls const first = calls(1);
  // Guards the step back of four from the end below, which would be out of range on a shorter
  // list.
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ((Calls(first.end() - 4, first.end())), (Calls{"processEvents 3", "eventsProcessed", "shutdown", "release"}));
  EXPECT_EQ(calls(2), (Calls{"create", "compile S@2 base 0 [ second()]", "addField 1", "addField 2", "initialize"}));
}

TEST_F(Script, ACompileFailureDropsTheScript) {
  ZpScript* node = script("DEF S Script { url \"javascript: syntax error\" eventIn SFBool go }");
  ASSERT_NE(node, nullptr);
  initialize(node);
  sendEvent(node, "go", 1001.0);
  // After a failed compile come no addField, no initialize and no shutdown, only release. The
  // event sent afterwards finds no language and leaves no trace.
  EXPECT_EQ(calls(1), (Calls{"create", "compile S@1 base 0 [ syntax error]", "release"}));
  EXPECT_EQ(node->getLanguage(), nullptr);
  EXPECT_EQ(recorder()->live(), 0);
}

TEST_F(Script, EntriesThatCannotLoadAreSkippedInOrder) {
  struct Case {
    char const* urls;
    char const* source;  // what the script compiled, null for none
    int entry;
  };
  // The entry is the index where the search stopped: 0 for the empty list, 2 when both entries
  // failed and the end was passed, 1 when the second was taken. An empty inline source counts as
  // loaded and is recorded as "(none)".
  for (Case const& c : {Case{"[ ]", nullptr, 0}, Case{"[ \"A.class\" \"B.class\" ]", nullptr, 2},
                        Case{"[ \"A.class\" \"vrmlscript:\" ]", "(none)", 1},
                        Case{"[ \"vrmlscript: one\" \"javascript: two\" ]", " one", 0}}) {
    LogCapture log;
    ZpScript* node = script(std::string("DEF Named Script { url ") + c.urls + " }");
    ASSERT_NE(node, nullptr);
    initialize(node);
    std::string const text = log.text();
    EXPECT_EQ(node->getURLEntryIndex(), c.entry) << c.urls;
    // Only a Script with no entry to try is told as a whole; an entry that failed said why.
    EXPECT_EQ(countOf(text, "[warning 0x800005bf] Could not load any url for Script node 'Named'"),
              c.source == nullptr && c.entry == 0 ? 1u : 0u)
        << c.urls << "\n" << text;
    if (c.source != nullptr) {
      ASSERT_NE(node->getLanguage(), nullptr) << c.urls;
      EXPECT_TRUE(node->isStarted()) << c.urls;
      // A case without a usable entry creates no script, so the newest number belongs to the node
      // just built.
      Calls const made = calls(recorder()->instances());
      ASSERT_GE(made.size(), 2u);
      EXPECT_TRUE(made[1].ends_with(std::string("[") + c.source + "]")) << made[1];
    } else {
      EXPECT_EQ(node->getLanguage(), nullptr) << c.urls;
    }
  }
  // The requests add up over all four cases: A and B from the second, A again from the third. In
  // the fourth, the first entry loads and nothing after it is tried.
  std::vector<std::string> const java = container.javaRequests();
  EXPECT_EQ(java, (std::vector<std::string>{"A.class", "B.class", "A.class"}));
  EXPECT_EQ(recorder()->instances(), 2);
}

class NoModuleScript : public scripttest::ScriptSceneFixture {
protected:
  // Only the module directory differs from the Script fixture. With no module there is no
  // recorder, so there are no calls to check at the end.
  NoModuleScript() : ScriptSceneFixture(HALVORN_TEST_NO_SCRIPT_MODULE_DIR) {}
};

TEST_F(NoModuleScript, EveryJavascriptEntryWarnsAndTheNodeGivesUp) {
  LogCapture log;
  ZpScript* node = script("DEF S Script { url [ \"javascript: a()\" \"vrmlscript: b()\" ] eventIn SFBool go }");
  ASSERT_NE(node, nullptr);
  initialize(node);
  // An event does not make the node try its list again: the two warnings counted below are one for
  // each entry, from the single pass through the list.
  sendEvent(node, "go", 1001.0);
  std::string const text = log.text();
  EXPECT_EQ(countOf(text, "[warning 0x800005b9] Script node failed to load JavaScript interpreter"), 2u) << text;
  EXPECT_EQ(countOf(text, "[warning 0x800005bf]"), 0u) << text;
  EXPECT_EQ(node->getLanguage(), nullptr);
  EXPECT_EQ(recorder(), nullptr);
}

}  // namespace
