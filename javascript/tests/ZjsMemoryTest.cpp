#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "ScopedEnv.h"
#include "VbArray.h"
#include "VbString.h"
#include "ZpNode.h"
#include "ZpSceneManager.h"
#include "support/ScriptSceneFixture.h"

// A world of many scripts replaced again and again in one scene: the module's heaps and
// their bytes stay level, and are all given back when the world goes.
namespace {

constexpr int kScripts = 1000;
constexpr int kReplacements = 3;

using Count = int64_t (*)();

// A sanitizer runs each script call several times slower, and a loaded machine slower
// again: the wall clock a call may take, and the processor time the calls of a step may take
// together, grow with it (set before the scene starts), so that no call of the thousand
// scripts is cut short and leaves a heap smaller than the others.
struct SanitizedBudgets {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  ScopedEnv call{"HALVORN_SCRIPT_TIMEOUT", "60"};
  ScopedEnv step{"HALVORN_SCRIPTS_TIME", "60"};
#endif
};

// A thousand scripts' heaps are more than a world may hold together by default.
struct ThousandHeaps {
  ScopedEnv heaps{"HALVORN_SCRIPTS_MEMORY", "1G"};
};

class JsMemory : private SanitizedBudgets, private ThousandHeaps, public scripttest::ScriptSceneFixture {
protected:
  JsMemory() : ScriptSceneFixture(HALVORN_TEST_MODULE_DIR) {}

  // Each script keeps its own node and another in globals; its shutdown sends an eventOut.
  static std::string world() {
    std::string text;
    for (int i = 0; i < kScripts; ++i) {
      std::string const name = "S" + std::to_string(i);
      text += "DEF " + name + " Script { field SFNode self USE " + name +
              " eventOut SFBool bye url \"javascript: var keep = self, other;"
              " function initialize() { other = Browser.createVrmlFromString('Group { }')[0]; }"
              " function shutdown() { bye = true; }\" }\n";
    }
    return text;
  }

  // Replaces the world with the nodes of text (none for an empty text) and lets it start.
  void replace(std::string const& text) {
    onWorker([&] {
      VbArray<ZpNode*>* nodes = text.empty() ? nullptr : manager->createVrmlFromString(VbString(text));
      if (text.empty()) {
        manager->replaceWorld(nullptr, 0);
        return;
      }
      ASSERT_NE(nodes, nullptr);
      manager->replaceWorld(nodes->getLength() > 0 ? &(*nodes)[0] : nullptr, nodes->getLength());
      for (ZpNode* node : *nodes) node->unref();
      delete nodes;
    });
    settle();
  }
};

TEST_F(JsMemory, ReplacedWorldsOfScriptsKeepTheHeapsLevel) {
  std::string const text = world();
  replace(text);
  void* module = dlopen((std::string(HALVORN_TEST_MODULE_DIR) + "/libhv10_javascript.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr) << "the scripts loaded the module";
  auto const heaps = reinterpret_cast<Count>(dlsym(module, "zjsLiveHeaps"));
  auto const bytes = reinterpret_cast<Count>(dlsym(module, "zjsLiveBytes"));
  ASSERT_NE(heaps, nullptr);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(heaps(), kScripts);
  int64_t level = -1;
  for (int i = 1; i < kReplacements; ++i) {
    replace(text);
    ASSERT_EQ(heaps(), kScripts) << "replacement " << i;
    if (level < 0) level = bytes();
    ASSERT_EQ(bytes(), level) << "replacement " << i;
  }
  replace("");
  EXPECT_EQ(heaps(), 0);
  EXPECT_EQ(bytes(), 0);
  dlclose(module);
}

// Heaps that hold a node above their own Script: once the world goes, only the loop timer
// can free such a loop, by making the script let go.
TEST_F(JsMemory, LoopsThroughScriptReferencesGoWithTheirWorld) {
  struct Case {
    char const* what;
    char const* world;
    int scripts;
  };
  Case const cases[] = {
      {"a field and a global",
       "DEF T Transform { children DEF S Script { field SFNode up USE T url \"javascript: var keep = up;\" } }", 1},
      {"a global alone",
       "DEF P Group { children DEF T Transform { children DEF S Script { field SFNode p USE P\n"
       " url \"javascript: var keep; function initialize() { keep = p.children[0]; }\" } } }",
       1},
      {"two scripts holding each other",
       "DEF A Script { eventIn SFNode peer url \"javascript: var keep; function peer(v) { keep = v; }\" }\n"
       "DEF B Script { field SFNode a USE A field SFNode me USE B directOutput TRUE\n"
       " url \"javascript: var other = a; function initialize() { a.peer = me; }\" }",
       2},
  };
  for (Case const& c : cases) {
    replace(c.world);
    replace(c.world);
    void* module = dlopen((std::string(HALVORN_TEST_MODULE_DIR) + "/libhv10_javascript.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr) << c.what;
    auto const heaps = reinterpret_cast<Count>(dlsym(module, "zjsLiveHeaps"));
    auto const bytes = reinterpret_cast<Count>(dlsym(module, "zjsLiveBytes"));
    ASSERT_NE(heaps, nullptr);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(heaps(), c.scripts) << c.what << ": the replaced world's scripts are gone";
    replace("");
    EXPECT_EQ(heaps(), 0) << c.what;
    EXPECT_EQ(bytes(), 0) << c.what;
    dlclose(module);
  }
}

}  // namespace
