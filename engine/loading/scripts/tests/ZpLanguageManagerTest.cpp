/*
 * Calls the language manager's loadScript and startJavascript by hand and checks three things: the
 * returned number, the node's language and url entry index, and the calls noted by the recording
 * script module. HALVORN_LIBRARY_PATH picks the module directory, so the two fixtures differ only
 * in that setting. The fixture keeps a list of the nodes it made and gives up one reference for
 * each at the end. The last test works without the fixture, on managers of its own, and checks
 * which MIME types may register a native proc.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinUrn.h"
#include "MFString.h"
#include "ZpLanguage.h"
#include "ZpLanguageClient.h"
#include "ZpLanguageManager.h"
#include "ZpNativeProc.h"
#include "ZpScript.h"
#include "support/ScriptTestSupport.h"
#include "support/UrnTestSupport.h"

// The language manager on its own: no scene, so nothing is scheduled and nodes are driven
// by hand. What a running scene does with the outcome is in the Script node's tests.
namespace {

using urntest::countOf;
using urntest::EnvSetting;
using urntest::LogCapture;

std::string const moduleDir = HALVORN_TEST_SCRIPT_MODULE_DIR;

ZpLanguageManager* languages() { return ZpLanguageManager::get(); }

// Fills the list from index 0 upwards in the order given; an empty vector leaves a list with no
// entries, which the end-of-list test relies on.
std::unique_ptr<MFString> urlList(std::vector<std::string> const& entries) {
  auto urls = std::make_unique<MFString>();
  for (size_t i = 0; i < entries.size(); ++i) urls->set1LocalValue(static_cast<int>(i), VbString(entries[i]));
  return urls;
}

class WithModule : public urntest::AppFixture {
protected:
  // One reference is given up for each listed node before the base fixture comes down. A test that
  // releases a node itself must take it off the list first, or it would be released twice.
  void TearDown() override {
    for (ZpScript* script : scripts_) script->unref();
    scripts_.clear();
    urntest::AppFixture::TearDown();
  }

  // A Script node made without a scene: its own loads are never scheduled.
  ZpScript* script(std::string const& vrml) {
    // What is logged while the node is built is captured and dropped, since it is not what these
    // tests look at.
    LogCapture noSchedule;
    ZpScript* made = scripttest::makeScript(nullptr, vrml);
    noSchedule.text();
    // A node that could not be made is not listed, so TearDown never meets a null; the caller
    // still gets the null and has to check for it.
    if (made != nullptr) scripts_.push_back(made);
    return made;
  }

  EnvSetting libraryPath_{"HALVORN_LIBRARY_PATH", moduleDir.c_str()};
  std::vector<ZpScript*> scripts_;
};

class WithoutModule : public WithModule {
protected:
  // Base members are constructed first, so this setting is applied after the one in WithModule and
  // replaces it for the test. The two are destroyed in the opposite order.
  EnvSetting noModule_{"HALVORN_LIBRARY_PATH", HALVORN_TEST_NO_SCRIPT_MODULE_DIR};
};

TEST_F(WithModule, EntryIndexOutsideTheListEndsTheList) {
  ZpScript* node = script("Script { }");
  ASSERT_NE(node, nullptr);
  auto const two = urlList({"javascript: a", "javascript: b"});
  // With two entries the valid indexes are 0 and 1. Both -1 and 2 fall outside and give 0, as does
  // index 0 of an empty list.
  EXPECT_EQ(languages()->loadScript(*two, nullptr, node, -1, -1), 0u);
  EXPECT_EQ(languages()->loadScript(*two, nullptr, node, 2, -1), 0u);
  EXPECT_EQ(languages()->loadScript(*urlList({}), nullptr, node, 0, -1), 0u);
  EXPECT_EQ(node->getLanguage(), nullptr);
  EXPECT_EQ(scripttest::recorder(moduleDir), nullptr) << "nothing needed the module";
}

TEST_F(WithModule, InlineSourceNeedsNoDownloadAndNamesTheLanguage) {
  ZpScript* node = script("DEF Mover Script {\n\n url \"javascript: go()\"\n}");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(languages()->loadScript(*urlList({"javascript: go()"}), nullptr, node, 0, -1), 1u);
  ZpLanguage* language = node->getLanguage();
  ASSERT_NE(language, nullptr);
  // The url field stood on line 4 of the file (after the header line).
  EXPECT_STREQ(language->getName().getString(), "Mover");
  EXPECT_EQ(language->getBaseLineNo(), 3);
  EXPECT_STREQ(node->getProto()->getName().getString(), "Script");
  EXPECT_EQ(languages()->getModuleLoadCount(), 1);
  ScriptRecorder* recorder = scripttest::recorder(moduleDir);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(scripttest::callsOf(recorder, 1), std::vector<std::string>{"create"});
}

// Nodes of a type declared by an EXTERNPROTO share one interface: each is named by its
// own DEF name, and the type keeps its name.
TEST_F(WithModule, AScriptOfADeclaredTypeIsNamedByItsDefName) {
  std::string const world =
      std::string("EXTERNPROTO Clicker [ exposedField MFString url field SFBool directOutput field SFBool mustEvaluate"
                  " eventIn SFTime touched ] \"") +
      kBuiltinUrnPrefix + "#ZpScript\"\nDEF First Clicker { }\nDEF Second Clicker { }\n";
  LogCapture noSchedule;
  // parseNodes yields placeholders for the declared type, and buildNode turns each into the real
  // node. The type id is checked before the cast because the static_cast itself checks nothing.
  // Listing the node lets TearDown release it.
  for (ZpNode* placeholder : scripttest::parseNodes(nullptr, world)) {
    ZpNode* const built = scripttest::buildNode(placeholder, nullptr);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->getTypeId(), ZpScript::getNodeTypeId());
    scripts_.push_back(static_cast<ZpScript*>(built));
  }
  noSchedule.text();
  ASSERT_EQ(scripts_.size(), 2u);
  EXPECT_EQ(scripts_[1]->getScriptName().str(), "Second") << "before its code is there";
  char const* const names[] = {"First", "Second"};
  for (size_t i = 0; i < scripts_.size(); ++i) {
    EXPECT_EQ(languages()->loadScript(*urlList({"javascript: go()"}), nullptr, scripts_[i], 0, -1), 1u);
    ASSERT_NE(scripts_[i]->getLanguage(), nullptr);
    EXPECT_STREQ(scripts_[i]->getLanguage()->getName().getString(), names[i]);
    EXPECT_STREQ(scripts_[i]->getProto()->getName().getString(), "Clicker") << "the type keeps its name";
  }
}

TEST_F(WithModule, OnlyTheExactSchemesAreInline) {
  // "JavaScript:" is a URL like any other: without a scene nothing can fetch it.
  ZpScript* node = script("Script { }");
  ASSERT_NE(node, nullptr);
  LogCapture log;
  // The result is 1 although this entry failed: the list is not at its end, and the failure shows
  // only in the missing language and in the entry index, which moved from 0 to 1.
  EXPECT_EQ(languages()->loadScript(*urlList({"JavaScript: a()", "vrmlscript:"}), nullptr, node, 0, -1), 1u);
  log.text();
  EXPECT_EQ(node->getLanguage(), nullptr);
  EXPECT_EQ(node->getURLEntryIndex(), 1) << "the entry failed and the next one is due";
  // Nothing follows the colon here, yet an empty inline source still gives the node a language.
  EXPECT_EQ(languages()->loadScript(*urlList({"JavaScript: a()", "vrmlscript:"}), nullptr, node, 1, -1), 1u);
  EXPECT_NE(node->getLanguage(), nullptr);
}

TEST_F(WithModule, ClassEntryWithoutHostFailsOver) {
  ZpScript* node = script("Script { }");
  ASSERT_NE(node, nullptr);
  LogCapture log;
  EXPECT_EQ(languages()->loadScript(*urlList({"Applet.class"}), nullptr, node, 0, -1), 1u);
  log.text();
  EXPECT_EQ(node->getLanguage(), nullptr);
  // Index 1 is already past this one-entry list, so a further loadScript with it would return 0.
  EXPECT_EQ(node->getURLEntryIndex(), 1);
}

TEST_F(WithModule, ManyFirstScriptsAtOnceLoadTheModuleOnce) {
  constexpr int count = 8;
  std::vector<ZpScript*> nodes;
  for (int i = 0; i < count; ++i) {
    nodes.push_back(script("Script { }"));
    ASSERT_NE(nodes.back(), nullptr);
  }
  // Each thread counts itself in and spins until all 8 are there, so that the first calls into the
  // manager overlap instead of running one after the other.
  std::atomic<int> ready{0};
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (ZpScript* node : nodes) {
    // The node is captured by value because the loop variable changes with each turn. The counters
    // are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([node, &ready, &started] {
      ++ready;
      while (ready.load() < count) std::this_thread::yield();
      // Adds up the return values: a total of 8 means that each call reported 1.
      started += static_cast<int>(languages()->startJavascript(nullptr, node, VbString(), "f()", 3));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(started.load(), count);
  EXPECT_EQ(languages()->getModuleLoadCount(), 1);
  ScriptRecorder* recorder = scripttest::recorder(moduleDir);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->instances(), count);
  for (ZpScript* node : nodes) EXPECT_NE(node->getLanguage(), nullptr);
}

TEST_F(WithModule, TheNodeReleasesItsLanguageWhenItGoes) {
  ZpScript* node = script("Script { }");
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(languages()->startJavascript(nullptr, node, VbString(), "x", 1), 1u);
  ScriptRecorder* recorder = scripttest::recorder(moduleDir);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->live(), 1);
  // The unref below gives up the reference the list stood for, so the list is emptied first to
  // keep TearDown from releasing the node again.
  scripts_.clear();
  node->unref();
  // The language was only created, never compiled or initialized, and still hears shutdown before
  // release.
  EXPECT_EQ(scripttest::callsOf(recorder, 1), (std::vector<std::string>{"create", "shutdown", "release"}));
  EXPECT_EQ(recorder->live(), 0);
}

TEST_F(WithoutModule, EveryAttemptWarnsAndTheLibraryIsTriedOnce) {
  ZpScript* node = script("Script { }");
  ASSERT_NE(node, nullptr);
  LogCapture log;
  // Unlike a failed entry in loadScript, a failed start returns 0. The second call warns again
  // even though the library is not looked at a second time.
  EXPECT_EQ(languages()->startJavascript(nullptr, node, VbString(), "a", 1), 0u);
  EXPECT_EQ(languages()->startJavascript(nullptr, node, VbString(), "b", 1), 0u);
  std::string const text = log.text();
  EXPECT_EQ(countOf(text, "[warning 0x800005b9] Script node failed to load JavaScript interpreter"), 2u) << text;
  // The library is there (a stand-in without a language entry), looked at once.
  EXPECT_FALSE(languages()->hasJavascript());
  EXPECT_EQ(languages()->getModuleLoadCount(), 0);
  EXPECT_EQ(node->getLanguage(), nullptr);
}

// Stands in for a language module's entry point.
class CountingProc : public ZpNativeProc {
public:
  // Counts its own deletion in an int owned by the test, which shows whether a proc handed over
  // was kept or deleted.
  explicit CountingProc(int* deleted) : deleted_(deleted) {}
  ~CountingProc() override { ++*deleted_; }

private:
  int* deleted_;
};

TEST(LanguageClient, NamesTheEntryAfterTheTypeAndRegistersOnlyJavascript) {
  struct Case {
    char const* type;
    char const* name;
    bool registered;
  };
  for (Case const& c : {Case{"application/x-javascript", "Javascript", true},
                        Case{"application/x-vrmlscript", "Javascript", true},
                        Case{"application/x-java", "Unknown", false}, Case{"text/plain", "Unknown", false}}) {
    // A fresh manager for each case, so that a proc registered by one type cannot make
    // hasJavascript true for the next.
    ZpLanguageManager manager;
    ZpLanguageClient client(&manager, VbString(c.type));
    EXPECT_STREQ(client.getName().getString(), c.name) << c.type;
    int deleted = 0;
    // The proc is handed over here and the test never deletes it: for a type that does not
    // register, setNativeProc has deleted it by the time it returns.
    client.setNativeProc(new CountingProc(&deleted));
    EXPECT_EQ(manager.hasJavascript(), c.registered) << c.type;
    EXPECT_EQ(deleted, c.registered ? 0 : 1) << "an ignored proc is not kept";
  }
}

}  // namespace
