#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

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

class JsMemory : public scripttest::ScriptSceneFixture {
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

}  // namespace
