#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FunctionTransaction.h"
#include "ThreadOnlyContainer.h"
#include "VbArray.h"
#include "ZmManualTimeSource.h"
#include "ZpHeadApp.h"
#include "ZpNode.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "ZpTransactionManager.h"
#include "ZptVec3f.h"

// Animation speed: a generated world of 10,000 TimeSensor -> PositionInterpolator ->
// Transform chains, world time advanced by hand in 60 steps of 1/60 s per iteration, beside
// a plain loop that does the same work (fraction, key search, interpolation) into an array.
// Both report the routed events they stand for (fraction in, value out) per second.
namespace {

constexpr int kChains = 10000;
constexpr int kSteps = 60;
constexpr double kStep = 1.0 / 60.0;
constexpr double kWorldStart = 1000000000.0;
constexpr int kEventsPerChainStep = 2;

float const kKeys[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
ZptVec3f const kValues[] = {ZptVec3f(0, 0, 0), ZptVec3f(0, 2, 0), ZptVec3f(1, 2, 0), ZptVec3f(1, 0, 0),
                            ZptVec3f(0, 0, 0)};

double intervalOf(int chain) { return 1.0 + (chain % 7) * 0.25; }

std::string world() {
  std::string text = "#VRML V2.0 utf8\n";
  char line[512];
  for (int i = 0; i < kChains; ++i) {
    std::snprintf(line, sizeof line,
                  "DEF T%d TimeSensor { cycleInterval %g loop TRUE }\n"
                  "DEF P%d PositionInterpolator { key [ 0, 0.25, 0.5, 0.75, 1 ] "
                  "keyValue [ 0 0 0, 0 2 0, 1 2 0, 1 0 0, 0 0 0 ] }\n"
                  "DEF X%d Transform { }\n"
                  "ROUTE T%d.fraction_changed TO P%d.set_fraction\n"
                  "ROUTE P%d.value_changed TO X%d.set_translation\n",
                  i, intervalOf(i), i, i, i, i, i, i);
    text += line;
  }
  return text;
}

// One scene on a manual clock holding the generated chains; no frame is drawn, so only
// the benchmark's updates move its time.
class AnimatedScene {
public:
  AnimatedScene() {
    ZpHeadApp* const app = ZpHeadApp::startApplication(nullptr);
    ZpScene::setTimeSourceForTesting(&clock_);
    scene_ = app != nullptr ? app->newScene(&container_, 0) : nullptr;
    ZpScene::setTimeSourceForTesting(nullptr);
    manager_ = scene_ != nullptr ? scene_->getSceneManager() : nullptr;
    if (manager_ == nullptr) return;
    manager_->requestRedraw(1);
    std::string const text = world();
    onWorker([&] { nodes_ = manager_->createVrmlFromString(VbString(text.c_str())); });
    onWorker([] {});  // the sensors' start-up
  }

  bool ready() const { return nodes_ != nullptr && nodes_->getLength() == 3 * kChains; }

  void advance() {
    clock_.advance(kStep);
    onWorker([&] { manager_->getTimeManager()->update(*manager_->getEventTime()); });
  }

private:
  void onWorker(std::function<void()> work) {
    HeldTransaction transaction(new FunctionTransaction([&work] {
      work();
      return ZP_SUCCESS;
    }));
    manager_->getTransactionManager()->submitTransaction(transaction.get(), 1, ZpTransactionManager::kRender);
  }

  ZmManualTimeSource clock_{kWorldStart};
  ThreadOnlyContainer container_;
  ZpScene* scene_ = nullptr;
  ZpSceneManager* manager_ = nullptr;
  VbArray<ZpNode*>* nodes_ = nullptr;
};

void BM_SceneChains(benchmark::State& state) {
  static AnimatedScene scene;
  if (!scene.ready()) {
    state.SkipWithError("the generated world was not built");
    return;
  }
  for (auto _ : state)
    for (int step = 0; step < kSteps; ++step) scene.advance();
  state.counters["events/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSteps * kChains * kEventsPerChainStep, benchmark::Counter::kIsRate);
}
// The scene runs on its transaction thread: the CPU column counts the whole process, which
// on a busy machine is steadier than the wall-clock time.
BENCHMARK(BM_SceneChains)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same work without a scene: one fraction per chain from its clock, the key interval by
// binary search, the interpolated point stored.
void BM_PlainLoop(benchmark::State& state) {
  std::vector<double> intervals(kChains);
  for (int i = 0; i < kChains; ++i) intervals[i] = intervalOf(i);
  std::vector<ZptVec3f> out(kChains);
  double now = kWorldStart;
  for (auto _ : state) {
    for (int step = 0; step < kSteps; ++step) {
      now += kStep;
      for (int i = 0; i < kChains; ++i) {
        double const rest = std::fmod(now, intervals[i]);
        float const fraction = static_cast<float>(rest / intervals[i]);
        int const upper = static_cast<int>(std::upper_bound(std::begin(kKeys), std::end(kKeys), fraction) - kKeys);
        if (upper <= 0) {
          out[i] = kValues[0];
        } else if (upper >= 5) {
          out[i] = kValues[4];
        } else {
          float const w = (kKeys[upper] - fraction) / (kKeys[upper] - kKeys[upper - 1]);
          out[i] = (1.0f - w) * kValues[upper] + w * kValues[upper - 1];
        }
      }
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.counters["events/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSteps * kChains * kEventsPerChainStep, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
