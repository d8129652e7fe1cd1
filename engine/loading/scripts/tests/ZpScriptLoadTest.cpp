/*
 * Plays the host for Script nodes whose source has to be downloaded: a test builds a node, waits
 * for or checks the request, answers it with serve, and then reads the calls the recording module
 * noted. The answers cover accepted and refused MIME types, failed downloads, and data that comes
 * after the url changed or the node went. Further tests look at those who wait for a source: the
 * world gate, a ZpFetchVrml load with its owner, and a createVrmlFromString call that blocks the
 * transaction thread. Loads are created and deleted on that thread through onWorker.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpDeferredCall.h"
#include "ZpFetchVrml.h"
#include "ZpLanguage.h"
#include "ZpHostStreamRecord.h"
#include "ZpNode.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpScript.h"
#include "ZpTransactionManager.h"
#include "support/ScriptSceneFixture.h"
#include "support/UrnTestSupport.h"

// Script sources that come by download: the host's data is collected on its thread and
// reaches the node, and the script, only on the transaction thread.
namespace {

using Calls = std::vector<std::string>;
using urntest::countOf;
using urntest::LogCapture;

class ScriptLoad : public scripttest::ScriptSceneFixture {
protected:
  ScriptLoad() : ScriptSceneFixture(HALVORN_TEST_SCRIPT_MODULE_DIR) {}

  // The recorder is asked before the base fixture comes down. It is null in tests where no script
  // was ever created, and then there are no calls to check.
  void TearDown() override {
    if (ScriptRecorder* r = recorder()) {
      EXPECT_EQ(r->offWorkerCalls(), 0) << "every call on the transaction thread";
    }
    ScriptSceneFixture::TearDown();
  }
};

TEST_F(ScriptLoad, ADownloadedSourceStartsOnceItArrives) {
  ZpScript* node = script("DEF S Script { url \"code.js\" field SFInt32 n 1 }");
  ASSERT_NE(node, nullptr);
  initialize(node);
  ASSERT_EQ(fetchedURLs(), Calls{"code.js"});
  EXPECT_EQ(recorder(), nullptr) << "nothing is compiled without its source";
  EXPECT_FALSE(node->isStarted());

  // Taken before the source arrives, to show afterwards that the script got a URL index of its own
  // while the scene's base stayed as it was.
  int32_t const current = manager->getBaseURLIndex();
  ASSERT_TRUE(serve("code.js", "application/x-javascript", "function f() {}"));
  ASSERT_NE(node->getLanguage(), nullptr);
  int32_t const base = node->getScriptURLIndex();
  EXPECT_GE(base, 0) << "the script resolves against its own URL";
  EXPECT_NE(base, current);
  EXPECT_EQ(manager->getBaseURLIndex(), current) << "the script's URL does not become the scene's base";
  // A downloaded source has its own lines: no base line from the world.
  EXPECT_EQ(calls(1), (Calls{"create", "compile S@0 base " + std::to_string(base) + " [function f() {}]", "addField 1",
                             "addField 2", "addField 3", "initialize"}));
}

TEST_F(ScriptLoad, OnlyJavascriptTypesAreAccepted) {
  struct Case {
    char const* mimeType;
    char const* content;
    char const* compiled;  // the source the script ends with
    char const* warning;   // logged on the way, or null
  };
  // The fallback source keeps the space that follows "javascript:", hence "[ fallback()]", while a
  // downloaded source is compiled exactly as served.
  Case const cases[] = {
      {"application/x-javascript", "a()", "[a()]", nullptr},
      {"application/x-vrmlscript", "a()", "[a()]", nullptr},
      // No type: guessed from the ".js" extension.
      {"", "a()", "[a()]", nullptr},
      // A text type counts as a world, and script text is no world.
      {"text/plain", "a()", "[ fallback()]",
       "[warning 0x800005b8] 'code.js' is not a VRML file: it does not begin with \"#VRML V2.0 utf8\""},
      {"text/plain", "#VRML V2.0 utf8\n", "[ fallback()]",
       "[warning 0x800004c4] Script Node url field specifies unknown MIME type : model/vrml"},
      {"application/x-java", "a()", "[ fallback()]",
       "[warning 0x800004c4] Script Node url field specifies unknown MIME type : application/x-java"},
  };
  // Recorded scripts are numbered from 1. A refused download creates none, so each case adds
  // exactly one, whether from the download or from the fallback, and the counter stays in step.
  int instance = 0;
  for (Case const& c : cases) {
    LogCapture log;
    ZpScript* node = script("DEF S Script { url [ \"code.js\" \"javascript: fallback()\" ] }");
    ASSERT_NE(node, nullptr);
    initialize(node);
    // serve reports true for the refused types as well: it tells that the download was answered,
    // not that the script took the source.
    EXPECT_TRUE(serve("code.js", c.mimeType, c.content)) << c.mimeType;
    std::string const text = log.text();
    ASSERT_NE(node->getLanguage(), nullptr) << c.mimeType << "\n" << text;
    Calls const made = calls(++instance);
    ASSERT_GE(made.size(), 2u) << c.mimeType;
    EXPECT_TRUE(made[1].ends_with(c.compiled)) << c.mimeType << ": " << made[1];
    if (c.warning != nullptr) {
      EXPECT_EQ(countOf(text, c.warning), 1u) << c.mimeType << "\n" << text;
    }
  }
}

TEST_F(ScriptLoad, AFailedDownloadMovesToTheNextEntry) {
  LogCapture log;
  ZpScript* node = script("DEF S Script { url [ \"gone.js\" \"javascript: fallback()\" ] }");
  ASSERT_NE(node, nullptr);
  initialize(node);
  // The last argument, 2, makes the download end as failed; the other tests leave it at its
  // default.
  serve("gone.js", "application/x-javascript", "", 2);
  log.text();
  EXPECT_EQ(node->getURLEntryIndex(), 1);
  EXPECT_EQ(calls(1).at(1), "compile S@1 base 0 [ fallback()]");
}

TEST_F(ScriptLoad, ADownloadThatArrivesAfterAUrlChangeReachesNothing) {
  ZpScript* node = script("DEF S Script { url \"late.js\" }");
  ASSERT_NE(node, nullptr);
  initialize(node);
  ASSERT_EQ(fetchedURLs(), Calls{"late.js"});
  // The url changes while the first download is still open. The node drops that download and
  // starts the new inline source at once, before the old data is served.
  sendEvent(node, "url", 1001.0, "[ \"javascript: now()\" ]");
  EXPECT_EQ(calls(1), (Calls{"create", "compile S@1 base 0 [ now()]", "addField 1", "addField 2", "initialize"}));

  LogCapture log;
  serve("late.js", "application/x-javascript", "late()");
  log.text();
  // Still one script, and its last call is still initialize: the late source neither created a
  // second script nor reached the running one.
  EXPECT_EQ(recorder()->instances(), 1);
  EXPECT_EQ(calls(1).back(), "initialize");
}

TEST_F(ScriptLoad, ANodeThatGoesWhileItsSourceIsOnTheWayHearsNothing) {
  ZpScript* node = script("DEF S Script { url \"slow.js\" }");
  ASSERT_NE(node, nullptr);
  initialize(node);
  // The node goes before the answer comes, so no language was ever created and the recorder stays
  // null to the end.
  drop(node);
  LogCapture log;
  serve("slow.js", "application/x-javascript", "slow()");
  log.text();
  EXPECT_EQ(recorder(), nullptr);
}

// The host's first stream: the world, written whole and ended.
void openWorld(ZpScene* scene, std::string const& url, std::string const& text) {
  // The record lives on this stack frame, so the stream has to be closed before the function
  // returns. A failing ASSERT here leaves only this helper, not the test that called it.
  ZpHostStreamRecord record;
  record.url = VbString(url);
  ASSERT_EQ(scene->openStream(VbString("model/vrml"), &record, 0, nullptr), 0x20000000u);
  // The whole text is written at offset 0 in one call, and the returned count must equal its size;
  // a smaller number would mean that part of the world was not taken.
  ASSERT_EQ(scene->writeStream(&record, 0, static_cast<int32_t>(text.size()), text.data()),
            static_cast<int32_t>(text.size()));
  scene->endStream(&record, 0);
  scene->closeStream(&record, 0, record.request);
}

// A source type, and what the script was compiled from once the world was there.
struct GateCase {
  char const* mimeType;
  char const* compiled;
  // The base line: the url field's line less one for inline source, 0 for a download.
  char const* compiledAs;
};

class ScriptWorldGate : public ScriptLoad, public ::testing::WithParamInterface<GateCase> {};

TEST_P(ScriptWorldGate, OpensOnlyOnceTheScriptsUrlEntryIsSettled) {
  GateCase const& c = GetParam();
  LogCapture log;
  openWorld(scene, "http://example.org/world.wrl",
            "#VRML V2.0 utf8\nDEF S Script { url [ \"code.js\" \"javascript: fallback()\" ] field SFInt32 n 1 }\n");
  ASSERT_TRUE(container.waitForFetch("http://example.org/code.js"));
  settle();
  EXPECT_FALSE(manager->isWorldGateOpen()) << "the world is not there before its script";
  EXPECT_EQ(manager->waitForWorld(0, 1), 0x20000001u);
  EXPECT_EQ(recorder(), nullptr);

  ASSERT_TRUE(serve("http://example.org/code.js", c.mimeType, "f()"));
  // The test never calls initialize itself: once the entry is settled, the scene opens the gate
  // and starts the script, which the recorded calls below confirm.
  settle();
  log.text();
  EXPECT_TRUE(manager->isWorldGateOpen());
  Calls const made = calls(1);
  // Six calls are create, compile, three addField and initialize. The size is asserted first
  // because the lines below index and slice the list.
  ASSERT_EQ(made.size(), 6u) << ::testing::PrintToString(made);
  // Only the start and the end of the compile line are compared, because the base URL index in
  // between differs between a download and an inline source.
  EXPECT_TRUE(made[1].starts_with(c.compiledAs) && made[1].ends_with(c.compiled)) << made[1];
  EXPECT_EQ(Calls(made.begin() + 2, made.end()), (Calls{"addField 1", "addField 2", "addField 3", "initialize"}));
}

INSTANTIATE_TEST_SUITE_P(SourceTypes, ScriptWorldGate,
                         ::testing::Values(GateCase{"application/x-javascript", "[f()]", "compile S@0 "},
                                           GateCase{"text/plain", "[ fallback()]", "compile S@1 "}));

// The owner of a load: told once every node of the load is there.
class LoadOwner : public ZpDeferredCall {
public:
  int notified = 0;
  int offWorker = 0;

protected:
  // Called with the load as its data. It counts the call and, by asking the load's transaction
  // manager, whether it came on a thread other than the transaction thread.
  uint32_t run(void* data) override {
    auto* load = static_cast<ZpFetchVrml*>(data);
    ++notified;
    ZpTransactionManager* const manager = load->getSceneManager()->getTransactionManager();
    if (!manager->isCurrentThreadActive()) ++offWorker;
    return 0x20000000u;
  }
};

TEST_F(ScriptLoad, ALoadWaitsUntilTheDownloadedSourceArrives) {
  LoadOwner owner;
  ZpFetchVrml* load = nullptr;
  onWorker([&] { load = new ZpFetchVrml(manager, &owner); });
  std::vector<ZpNode*> const nodes = build("DEF S Script { url \"code.js\" }", load);
  ASSERT_EQ(nodes.size(), 1u);
  auto* node = static_cast<ZpScript*>(nodes[0]);
  settle();
  // The unfinished Script is the one pending item: it keeps the count at 1 and the owner
  // unnotified until its source is there.
  EXPECT_EQ(load->getPendingCount(), 1);
  EXPECT_TRUE(node->isLoadWaiting());
  EXPECT_EQ(owner.notified, 0);

  ASSERT_TRUE(serve("code.js", "application/x-javascript", "f()"));
  EXPECT_EQ(load->getPendingCount(), 0);
  EXPECT_FALSE(node->isLoadWaiting());
  onWorker([&] {
    EXPECT_EQ(owner.notified, 1);
    EXPECT_EQ(owner.offWorker, 0) << "the load hears of the source on the transaction thread";
    delete load;
  });
}

TEST_F(ScriptLoad, ALoadIsReleasedWhenEveryEntryFails) {
  LoadOwner owner;
  ZpFetchVrml* load = nullptr;
  onWorker([&] { load = new ZpFetchVrml(manager, &owner); });
  LogCapture log;
  // Neither entry can succeed: the first download is made to fail below, and the .class entry then
  // fails over past the end of the list. The load must be let go all the same, or its owner would
  // wait forever.
  std::vector<ZpNode*> const nodes = build("DEF S Script { url [ \"a.js\" \"b.class\" ] }", load);
  ASSERT_EQ(nodes.size(), 1u);
  settle();
  EXPECT_EQ(load->getPendingCount(), 1);
  serve("a.js", "application/x-javascript", "", 2);
  std::string const text = log.text();
  // Each entry said why it failed where it failed: the Script adds no warning of its own.
  EXPECT_EQ(countOf(text, "[warning 0x800005bf]"), 0u) << text;
  onWorker([&] {
    EXPECT_EQ(load->getPendingCount(), 0);
    EXPECT_EQ(owner.notified, 1);
    delete load;
  });
}

// Whatever the Script does after its load was deleted (its source arrives, every entry
// fails, it goes), it must not reach the load again.
TEST_F(ScriptLoad, AScriptThatOutlivesItsLoadNeverCallsIt) {
  enum class Then { SourceArrives, EveryEntryFails, NodeGoes };
  for (Then const then : {Then::SourceArrives, Then::EveryEntryFails, Then::NodeGoes}) {
    SCOPED_TRACE(static_cast<int>(then));
    LogCapture log;
    LoadOwner owner;
    ZpFetchVrml* load = nullptr;
    onWorker([&] { load = new ZpFetchVrml(manager, &owner); });
    std::vector<ZpNode*> const nodes = build("DEF S Script { url \"late.js\" }", load);
    ASSERT_EQ(nodes.size(), 1u);
    auto* node = static_cast<ZpScript*>(nodes[0]);
    settle();
    ASSERT_TRUE(node->isLoadWaiting());

    // The load is deleted while the node still waits for its source. The node must forget it at
    // that moment, which isLoadWaiting shows, since each of the three continuations would
    // otherwise reach a deleted object.
    onWorker([&] { delete load; });
    EXPECT_FALSE(node->isLoadWaiting());
    switch (then) {
      case Then::SourceArrives:
        ASSERT_TRUE(serve("late.js", "application/x-javascript", "f()"));
        EXPECT_NE(node->getLanguage(), nullptr);
        break;
      case Then::EveryEntryFails:
        serve("late.js", "application/x-javascript", "", 2);
        break;
      case Then::NodeGoes:
        drop(node);
        break;
    }
    // Lets work that is still queued run first, so that a late notification would be counted
    // before the check for 0.
    settle();
    EXPECT_EQ(owner.notified, 0);
    // In the NodeGoes case the node was dropped above, and a second drop would release it twice.
    if (then != Then::NodeGoes) drop(node);
    log.text();
  }
}

TEST_F(ScriptLoad, AStringWithADownloadedScriptWaitsInAFlushThatLetsTheSourceThrough) {
  std::vector<ZpNode*> roots;
  uint32_t result = 0;
  // Queued without waiting for it: createVrmlFromString holds the transaction thread until the
  // source is there, and this thread has to stay free to serve it.
  onWorkerLater([&] {
    ZpFetchVrml load(manager, nullptr);
    result = load.createVrmlFromString(VbString("DEF S Script { url \"flush.js\" }"));
    unsigned long count = 0;
    ZpNode* const* nodes = load.getRootNodes(count);
    for (unsigned long i = 0; i < count; ++i) {
      // The load is local to this job and ends with it, so each root needs a reference of its own
      // to be used afterwards; the last onWorker below gives these back.
      nodes[i]->ref();
      roots.push_back(nodes[i]);
    }
  });
  ASSERT_TRUE(container.waitForFetch("flush.js"));
  ASSERT_TRUE(serve("flush.js", "application/x-javascript", "g()"));
  EXPECT_EQ(result, 1u);
  ASSERT_EQ(roots.size(), 1u);
  ASSERT_EQ(roots[0]->getTypeId(), ZpScript::getNodeTypeId());
  auto* node = static_cast<ZpScript*>(roots[0]);
  EXPECT_NE(node->getLanguage(), nullptr);
  // The source is already there, but the script is compiled and started only by initialize, as
  // with a node built in the usual way.
  initialize(node);
  // A downloaded source keeps its own lines.
  std::string const base = std::to_string(node->getScriptURLIndex());
  EXPECT_EQ(calls(1), (Calls{"create", "compile S@0 base " + base + " [g()]", "addField 1", "addField 2", "initialize"}));
  onWorker([&] {
    for (ZpNode* root : roots) root->unref();
  });
}

}  // namespace
