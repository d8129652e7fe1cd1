/*
 * Opens the same world of forty scripts in two scenes from two threads, so that both run code of
 * the one module at the same time. Each script computes, creates nodes and sends an event to
 * itself while it starts. Once both worlds stand and both workers have settled, the module's count
 * of live heaps must cover the scripts of both scenes.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <thread>

#include "VbString.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpHostStreamRecord.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "support/ScriptSceneFixture.h"

// Two scenes run scripts at once, each on its own transaction thread: the module's shared
// state (its counters, its prelude, the language manager) is used from both.
namespace {

class JsThreads : public scripttest::ScriptSceneFixture {
protected:
  JsThreads() : ScriptSceneFixture(HALVORN_TEST_MODULE_DIR) {}

  // The fixture does not know the second scene, so it is ended here first, also when an assertion
  // left the test early.
  void TearDown() override {
    if (second_ != nullptr) {
      second_->shutdown();
      second_->deleteView(nullptr);
      second_ = nullptr;
    }
    ScriptSceneFixture::TearDown();
  }

  // Plays the host that delivers a file, in the order open, write, end, close. A failed ASSERT
  // leaves only this function.
  static void open(ZpScene* scene, std::string const& text) {
    ZpHostStreamRecord record;
    record.url = VbString("http://example.org/busy.wrl");
    ASSERT_EQ(scene->openStream(VbString("model/vrml"), &record, 0, nullptr), 0x20000000u);
    ASSERT_EQ(scene->writeStream(&record, 0, static_cast<int32_t>(text.size()), text.data()),
              static_cast<int32_t>(text.size()));
    scene->endStream(&record, 0);
    scene->closeStream(&record, 0, record.request);
  }

  static std::string world() {
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 40; ++i) {
      std::string const name = "S" + std::to_string(i);
      text += "DEF " + name + " Script { eventOut SFInt32 n eventIn SFInt32 set_n field SFNode me USE " + name +
              " directOutput TRUE url \"javascript: var total = 0;"
              " function initialize() { for (var i = 0; i < 300; i++) total += new SFVec3f(i, 1, 2).length();"
              " var made = Browser.createVrmlFromString('Group { }'); me.set_n = made.length; n = 2; }"
              " function set_n(v) { total += v; }\" }\n";
    }
    return text;
  }

  scripttest::ScriptContainer secondHost_;
  ZpScene* second_ = nullptr;
};

TEST_F(JsThreads, TwoScenesRunScriptsAtOnce) {
  auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp));
  ASSERT_NE(app, nullptr);
  // Set just around newScene, so that the second scene runs on the fixture's clock too.
  ZpScene::setTimeSourceForTesting(&clock);
  second_ = app->newScene(&secondHost_, 0);
  ZpScene::setTimeSourceForTesting(nullptr);
  ASSERT_NE(second_, nullptr);
  std::string const text = world();
  std::thread other([&] { open(second_, text); });
  open(scene, text);
  other.join();
  EXPECT_EQ(manager->waitForWorld(60000, 0), 0x20000000u);
  EXPECT_EQ(second_->getSceneManager()->waitForWorld(60000, 0), 0x20000000u);
  settle();
  // The second scene's worker too: its scripts start after its world is there.
  ZpSceneManager* const first = manager;
  // The fixture's settle works through manager, which is therefore lent to the second scene and
  // put back before TearDown.
  manager = second_->getSceneManager();
  settle();
  manager = first;
  void* module = dlopen((std::string(HALVORN_TEST_MODULE_DIR) + "/libhv10_javascript.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto const heaps = reinterpret_cast<int64_t (*)()>(dlsym(module, "zjsLiveHeaps"));
  ASSERT_NE(heaps, nullptr);
  // Forty scripts in each of two scenes, with one heap for each script.
  EXPECT_EQ(heaps(), 80) << "every script of both scenes runs";
  dlclose(module);
}

}  // namespace
