// One frame of a window showing a screen text box of 100,000 characters at 512 points,
// beside the same frame without the box: the box's glyphs outside the window cost
// nothing, so the two stay close. Goal: the text frame within 50 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "VbArray.h"
#include "VbString.h"
#include "ZpNode.h"
#include "ZpSceneManager.h"
#include "support/ViewScene.h"

namespace {

std::string popupText(std::string const& fields) {
  return "EXTERNPROTO PopupText [ exposedField SFVec3f position exposedField MFString string "
         "exposedField SFColor textColor exposedField SFColor backgroundColor exposedField SFColor borderColor "
         "exposedField SFInt32 borderWidth exposedField MFString family exposedField SFString style "
         "exposedField SFString anchor exposedField SFString justify exposedField SFInt32 pointSize "
         "exposedField SFBool transparent exposedField SFString language exposedField SFString positionType ] "
         "\"urn:vrml:halvorn.org:tessaline#ZpPopupText\"\nPopupText { " + fields + " }\n";
}

// A 640 x 480 view whose world is vrml.
class Window {
public:
  explicit Window(std::string const& vrml) : scene_(options()) {
    scene_.onWorker([&] {
      ZpSceneManager* const manager = scene_.manager();
      VbArray<ZpNode*>* const made = manager->createVrmlFromString(VbString(vrml.c_str()));
      if (made == nullptr) return;
      installed_ = manager->installFetchedWorld(VbString("file:///popup.wrl"), made->getData(), made->getLength(),
                                                nullptr) == 1;
      for (ZpNode* node : *made) node->unref();
      delete made;
    });
  }
  bool ready() const { return installed_ && scene_.windowsResult() >= 0; }
  void frame() { scene_.drawFrame(); }

private:
  static viewtest::ViewScene::Options options() {
    viewtest::ViewScene::Options made;
    made.width = 640;
    made.height = 480;
    return made;
  }
  viewtest::ViewScene scene_;
  bool installed_ = false;
};

void frames(benchmark::State& state, std::string const& vrml) {
  Window window(vrml);
  if (!window.ready()) {
    state.SkipWithError("the world was not shown");
    return;
  }
  window.frame();
  for (auto _ : state) window.frame();
}

void BM_PopupTextFrame(benchmark::State& state) {
  frames(state, popupText("string \"" + std::string(100000, 'H') +
                          "\" pointSize 512 positionType \"VIEWPORT\" position 0.5 0.5 0"));
}
BENCHMARK(BM_PopupTextFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyFrame(benchmark::State& state) { frames(state, "Group { }"); }
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
