#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "FunctionTransaction.h"
#include "ThreadOnlyContainer.h"
#include "VbArray.h"
#include "ZmManualTimeSource.h"
#include "ZpHeadApp.h"
#include "ZpMatrixGroup.h"
#include "ZpNode.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"
#include "ZpTransactionManager.h"
#include "ZptVec3f.h"

// Animation speed: a generated world of 10,000 TimeSensor -> PositionInterpolator ->
// Transform chains, world time advanced by hand in 60 steps of 1/60 s per iteration, beside
// a plain loop that does the same work (fraction, key search, interpolation) into an array.
// Both report the routed events they stand for (fraction in, value out) per second. Each
// checks afterwards that every chain holds the point of its clock's time; the program
// exits 1 when one does not, so that a scene whose events went nowhere cannot pass for fast.
namespace {

int countFrom(char const* variable, int fallback) {
  char const* const value = std::getenv(variable);
  int const count = value != nullptr ? std::atoi(value) : 0;
  return count > 0 ? count : fallback;
}
// ANIMATION_CHAINS sets another count: at a few hundred the chains' blocks stay in the
// caches, which tells what a step costs apart from memory.
int const kChains = countFrom("ANIMATION_CHAINS", 10000);
constexpr int kSteps = 60;
constexpr double kStep = 1.0 / 60.0;
constexpr double kWorldStart = 1000000000.0;
constexpr int kEventsPerChainStep = 2;

float const kKeys[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
ZptVec3f const kValues[] = {ZptVec3f(0, 0, 0), ZptVec3f(0, 2, 0), ZptVec3f(1, 2, 0), ZptVec3f(1, 0, 0),
                            ZptVec3f(0, 0, 0)};

double intervalOf(int chain) { return 1.0 + (chain % 7) * 0.25; }

// The point of a chain whose clock is at rest seconds into an interval of cycle seconds.
ZptVec3f pointAt(double rest, double cycle) {
  float const fraction = static_cast<float>(rest / cycle);
  int const upper = static_cast<int>(std::upper_bound(std::begin(kKeys), std::end(kKeys), fraction) - kKeys);
  if (upper <= 0) return kValues[0];
  if (upper >= 5) return kValues[4];
  float const w = (kKeys[upper] - fraction) / (kKeys[upper] - kKeys[upper - 1]);
  return (1.0f - w) * kValues[upper] + w * kValues[upper - 1];
}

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
    now_ += kStep;
    onWorker([&] { manager_->getTimeManager()->update(*manager_->getEventTime()); });
  }

  // How many Transforms stand away from the point of their clock's time.
  int misplaced() {
    int wrong = 0;
    onWorker([&] {
      for (int i = 0; i < kChains; ++i) {
        auto* const group = dynamic_cast<ZpMatrixGroup*>(static_cast<ZpNode*>((*nodes_)[3 * i + 2]));
        ZptVec3f const want = pointAt(std::fmod(now_, intervalOf(i)), intervalOf(i));
        ZptVec3f const got = group != nullptr ? group->getMatrix().multVecMatrix(ZptVec3f()) : ZptVec3f(-9, -9, -9);
        if ((got - want).length() > 1e-3f) ++wrong;
      }
    });
    return wrong;
  }

private:
  void onWorker(std::function<void()> work) {
    HeldTransaction transaction(new FunctionTransaction([&work] {
      work();
      return ZP_SUCCESS;
    }));
    manager_->getTransactionManager()->submitTransaction(transaction.get(), 1, ZpTransactionManager::kRender);
  }

  // The scene is never torn down: its time base reads the clock until the process ends, so
  // the clock is never destroyed either.
  ZmManualTimeSource& clock_ = *new ZmManualTimeSource(kWorldStart);
  double now_ = kWorldStart;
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
  if (int const wrong = scene.misplaced(); wrong != 0) {
    std::fprintf(stderr, "animation_bench: %d of %d Transforms are not where their clocks put them\n", wrong, kChains);
    state.SkipWithError("the chains did not move their Transforms");
  }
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
        out[i] = pointAt(std::fmod(now, intervals[i]), intervals[i]);
      }
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  // The loop's own answer for the last chain, as the scene's is checked.
  int const last = kChains - 1;
  if ((out[last] - pointAt(std::fmod(now, intervals[last]), intervals[last])).length() > 1e-6f) {
    state.SkipWithError("the loop computed nothing");
  }
  state.counters["events/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSteps * kChains * kEventsPerChainStep, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// What the scene's memory alone costs: each chain step reads ANIMATION_LINES cache lines
// (30 by default, what a cache simulation counts for a scene chain's step beyond a 1 MB
// second-level cache), in runs of three lines, the runs of four neighbouring chains
// shuffled among themselves as the heap interleaves them; the lines of the chain four
// places on are fetched first, and chains are walked last to first, as the time manager
// does. No arithmetic: the floor a layout of that many lines a step puts under the scene.
void BM_ScatteredLines(benchmark::State& state) {
  constexpr size_t kLine = 64;
  constexpr int kRun = 3;
  constexpr int kNeighbours = 4;
  constexpr int kAhead = 4;
  int const runsPerChain = (countFrom("ANIMATION_LINES", 30) + kRun - 1) / kRun;
  size_t const runs = static_cast<size_t>(kChains) * runsPerChain;
  std::vector<char> memory((runs * kRun + 1) * kLine, 1);
  auto* const base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(memory.data()) + kLine - 1) & ~(kLine - 1));
  std::vector<uint32_t> order(runs);
  std::iota(order.begin(), order.end(), 0u);
  std::mt19937 random(1);
  size_t const group = static_cast<size_t>(kNeighbours) * runsPerChain;
  for (size_t at = 0; at < runs; at += group)
    std::shuffle(order.begin() + at, order.begin() + std::min(runs, at + group), random);
  auto lineOf = [&](int chain, int run, int line) {
    return base + (static_cast<size_t>(order[static_cast<size_t>(chain) * runsPerChain + run]) * kRun + line) * kLine;
  };
  long sum = 0;
  for (auto _ : state) {
    for (int step = 0; step < kSteps; ++step) {
      for (int chain = kChains - 1; chain >= 0; --chain) {
        if (chain >= kAhead)
          for (int run = 0; run < runsPerChain; ++run)
            for (int line = 0; line < kRun; ++line) __builtin_prefetch(lineOf(chain - kAhead, run, line));
        for (int run = 0; run < runsPerChain; ++run)
          for (int line = 0; line < kRun; ++line) sum += *lineOf(chain, run, line);
      }
      benchmark::DoNotOptimize(sum);
    }
  }
  // Every line holds 1: a walk that skipped lines shows in the sum.
  if (sum != static_cast<long>(state.iterations()) * kSteps * kChains * runsPerChain * kRun) {
    state.SkipWithError("the walk did not read every line");
  }
  state.counters["events/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSteps * kChains * kEventsPerChainStep, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScatteredLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
