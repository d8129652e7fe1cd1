// Resident memory of a player that loads a large world and lets it go, as a control that
// loads world after world does: one scene on a manual clock with an empty world, then
// WORLD built and put in its place, then an empty world in WORLD's place (replaceWorld). Prints the
// resident size at each step; the goal is the last within 20 % of the first. Exit status 1
// when it could not measure (no scene, a world not installed), 0 once the figures are out.
//
//   limits_unload WORLD
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "FunctionTransaction.h"
#include "ThreadOnlyContainer.h"
#include "VbArray.h"
#include "ZmManualTimeSource.h"
#include "ZpHeadApp.h"
#include "ZpNode.h"
#include "ZpNodeHeap.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransactionManager.h"

namespace {

// A line of /proc/self/status, in kB: VmRSS (all resident memory) or RssAnon (the heap's
// part, without the pages of the program's own files).
long statusKilobytes(std::string const& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

struct Resident {
  long all = statusKilobytes("VmRSS");
  long anonymous = statusKilobytes("RssAnon");
};

class Player {
public:
  Player() {
    ZpHeadApp* const app = ZpHeadApp::startApplication(nullptr);
    ZpScene::setTimeSourceForTesting(&clock_);
    scene_ = app != nullptr ? app->newScene(&container_, 0) : nullptr;
    ZpScene::setTimeSourceForTesting(nullptr);
    manager_ = scene_ != nullptr ? scene_->getSceneManager() : nullptr;
  }

  bool ready() const { return manager_ != nullptr; }

  // Builds text and makes its nodes the world: the first as a fetched world is installed,
  // every later one as a control or a script replaces the world, the previous one let go.
  bool install(std::string const& text) {
    bool installed = false;
    onWorker([&] {
      VbArray<ZpNode*>* const made = manager_->createVrmlFromString(VbString(text.c_str()));
      if (made == nullptr) return;
      if (first_) {
        installed = manager_->installFetchedWorld(VbString("file:///world.wrl"), made->getData(),
                                                  made->getLength(), nullptr) == 1;
      } else {
        manager_->replaceWorld(made->getData(), made->getLength());
        installed = true;
      }
      for (ZpNode* node : *made) node->unref();
      delete made;
    });
    // The replacement was queued behind this call: it has run once the next one does.
    onWorker([] {});
    first_ = false;
    return installed;
  }

private:
  void onWorker(std::function<void()> work) {
    HeldTransaction transaction(new FunctionTransaction([&work] {
      work();
      return ZP_SUCCESS;
    }));
    manager_->getTransactionManager()->submitTransaction(transaction.get(), 1, ZpTransactionManager::kRender);
  }

  ZmManualTimeSource clock_{1000000000.0};
  ThreadOnlyContainer container_;
  ZpScene* scene_ = nullptr;
  ZpSceneManager* manager_ = nullptr;
  bool first_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: limits_unload WORLD\n");
    return 2;
  }
  Player player;
  if (!player.ready() || !player.install("Group { }")) {
    std::fprintf(stderr, "limits_unload: no scene\n");
    return 1;
  }
  // The empty player's figure is taken with its heap trimmed, as it is after a world goes.
  ZpNodeHeap::returnFreeMemory();
  Resident const empty;
  std::string text;
  {
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    text = data.str();
  }
  // An empty world would be let go as well as a large one: it measures nothing.
  if (text.empty()) {
    std::fprintf(stderr, "limits_unload: %s cannot be read or is empty\n", argv[1]);
    return 1;
  }
  if (!player.install(text)) {
    std::fprintf(stderr, "limits_unload: %s was not installed\n", argv[1]);
    return 1;
  }
  text.clear();
  text.shrink_to_fit();
  Resident const loaded;
  player.install("Group { }");
  Resident const unloaded;
  std::printf("resident (MB): empty %.1f, world loaded %.1f, world let go %.1f (%.0f %% of empty; goal <= 120 %%)\n",
              empty.all / 1024.0, loaded.all / 1024.0, unloaded.all / 1024.0, 100.0 * unloaded.all / empty.all);
  std::printf("of which anonymous (MB): empty %.1f, world loaded %.1f, world let go %.1f\n", empty.anonymous / 1024.0,
              loaded.anonymous / 1024.0, unloaded.anonymous / 1024.0);
  std::fflush(stdout);
  // The figures are out; the scene is not torn down.
  std::_Exit(0);
}
