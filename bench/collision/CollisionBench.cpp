#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FunctionTransaction.h"
#include "KelFaceSetBase.h"
#include "KelNoRenderFactory.h"
#include "KelUnitBoxCollider.h"
#include "RendererTestSupport.h"
#include "RendererView.h"
#include "TestKelManager.h"
#include "ThreadOnlyContainer.h"
#include "VbArray.h"
#include "ZpCollisionManager.h"
#include "ZpFaceSetGeometry.h"
#include "ZpHeadApp.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpRenderer.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"
#include "SFNode.h"

// A 224 x 224 terrain of gentle hills (99,458 triangles), once as one IndexedFaceSet and
// once as an ElevationGrid, walked by an avatar 0.15 m a frame around a circle with gravity
// pulling it down 0.05 m a frame: the whole collision step per frame. Beside it the bare
// loop clips the same triangles to the same pass boxes with KelUnitBoxCollider. Each
// iteration is 60 frames.
namespace {

constexpr int kSide = 224;

// The calling thread's CPU time: the machine may be busy with other work.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr int kFrames = 60;
constexpr float kEye = 1.6f;

float heightAt(int i, int j) { return 0.6f * std::sin(0.3f * i) * std::cos(0.23f * j); }

std::string faceSetWorld() {
  std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [\n";
  char line[96];
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      std::snprintf(line, sizeof line, "%d %g %d,\n", i, heightAt(i, j), j);
      text += line;
    }
  text += "] } coordIndex [\n";
  for (int j = 0; j + 1 < kSide; ++j)
    for (int i = 0; i + 1 < kSide; ++i) {
      int const a = j * kSide + i;
      std::snprintf(line, sizeof line, "%d %d %d %d -1,\n", a, a + kSide, a + kSide + 1, a + 1);
      text += line;
    }
  return text + "] } }\n";
}

std::string gridWorld() {
  std::string text = "#VRML V2.0 utf8\nShape { geometry ElevationGrid { xDimension 224 zDimension 224 "
                     "xSpacing 1 zSpacing 1 height [\n";
  char line[32];
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      std::snprintf(line, sizeof line, "%g ", heightAt(i, j));
      text += line;
    }
  return text + "] } }\n";
}

// The step's root: notes the matrix each pass starts with, then collides the terrain.
class RecordingRoot : public ZpNode {
public:
  RecordingRoot(ZpSceneManager* manager, ZpNode* world) : ZpNode(nullptr, nullptr, manager, 0), world_(world) {}
  uint32_t isPending() const override { return 0; }
  int getNumFields() const override { return 0; }
  ZpField* getField(unsigned short) override { return nullptr; }
  void deleteAuditorRef(ZpNode*) override {}
  void write(FILE*, int, int) const override {}
  void collide(ZpCollisionManager* manager) override {
    if (passes != nullptr) passes->push_back({manager->getMatrix(), manager->isSweepMode()});
    world_->collide(manager);
  }

  struct Pass {
    ZptMatrix matrix;
    bool sweep;
  };
  std::vector<Pass>* passes = nullptr;

private:
  ZpNode* world_;
};

// The one scene both terrains are built in, with its view on the back-end that draws
// nothing and collides as every back-end does.
class BenchScene {
public:
  BenchScene() {
    ZpHeadApp* const app = ZpHeadApp::startApplication(nullptr);
    scene_ = app != nullptr ? app->newScene(&container_, 0) : nullptr;
    manager_ = scene_ != nullptr ? scene_->getSceneManager() : nullptr;
    if (manager_ == nullptr) return;
    target_.setRect({0, 0, 200, 100, 0, 0, 0, 0});
    renderer_ = std::make_unique<ZpRenderer>(&target_, 0, nullptr, &kelManager_, nullptr);
    scene_->attachView(new viewtest::RendererView(renderer_.get()));
  }
  ~BenchScene() {
    if (scene_ != nullptr) scene_->attachView(nullptr);
  }
  static BenchScene& get() {
    static BenchScene scene;
    return scene;
  }

  void onWorker(std::function<void()> const& work) {
    HeldTransaction transaction(new FunctionTransaction([&work] {
      work();
      return ZP_SUCCESS;
    }));
    manager_->getTransactionManager()->submitTransaction(transaction.get(), 1, ZpTransactionManager::kRender);
  }
  ZpSceneManager* manager() const { return manager_; }
  ZpRenderer* renderer() const { return renderer_.get(); }

private:
  ThreadOnlyContainer container_;
  viewtest::TestTarget target_;
  viewtest::TestKelManager kelManager_{&StaticKelFactory};
  std::unique_ptr<ZpRenderer> renderer_;
  ZpScene* scene_ = nullptr;
  ZpSceneManager* manager_ = nullptr;
};

class Terrain {
public:
  explicit Terrain(std::string const& text) : scene_(BenchScene::get()), manager_(scene_.manager()) {
    if (manager_ == nullptr) return;
    ZpRenderer* const renderer = scene_.renderer();
    onWorker([&] {
      VbArray<ZpNode*>* nodes = manager_->createVrmlFromString(VbString(text.c_str()));
      if (nodes == nullptr || nodes->getLength() != 1) {
        std::fprintf(stderr, "collision_bench: the world made %d nodes\n", nodes != nullptr ? nodes->getLength() : -1);
        if (nodes != nullptr)
          for (ZpNode* node : *nodes)
            if (node != nullptr) node->unref();
        delete nodes;
        return;
      }
      // The list's reference to the shape becomes the bench's own.
      shape_ = (*nodes)[0];
      delete nodes;
      shape_->initializeTraverse(manager_);
      renderer->beginFrame();
      renderer->renderScene(shape_, nullptr, nullptr, nullptr);
      renderer->endFrame();
      root_ = new RecordingRoot(manager_, shape_);
      root_->ref();
    });
  }
  ~Terrain() {
    if (manager_ == nullptr) return;
    onWorker([&] {
      if (root_ != nullptr) root_->unref();
      if (shape_ != nullptr) shape_->unref();
    });
  }

  bool ready() const { return root_ != nullptr; }

  // One frame of the walk around a circle of radius 60 about the terrain's middle.
  void frame() {
    ZpCollisionManager* const collision = manager_->getCollisionManager();
    angle_ += 0.15f / 60.0f;
    ZptVec3f const to(112.0f + 60.0f * std::cos(angle_), eye_[1] - 0.05f, 112.0f + 60.0f * std::sin(angle_));
    collision->setBaseMatrix(ZptMatrix());
    collision->setStartPose({eye_, {}});
    collision->setIntermediatePose({eye_, {}});
    collision->setDesiredPose({to, {}});
    collision->setCollide(true);
    time_ += 1.0 / 60.0;
    collision->computeAllowedMotion(root_, VbTime(time_));
    eye_ = collision->getAllowedPose().position;
  }
  // The CPU time the frames took on the scene's thread, in seconds.
  double frames(int count) {
    double seconds = 0;
    onWorker([&] {
      double const start = threadSeconds();
      for (int i = 0; i < count; ++i) frame();
      seconds = threadSeconds() - start;
    });
    return seconds;
  }
  // The passes of the next frames, and the triangles of the face set, for the bare loop.
  std::vector<RecordingRoot::Pass> record(int count) {
    std::vector<RecordingRoot::Pass> passes;
    onWorker([&] {
      root_->passes = &passes;
      for (int i = 0; i < count; ++i) frame();
      root_->passes = nullptr;
    });
    return passes;
  }
  KelFaceSetBase* faceSet() {
    KelFaceSetBase* found = nullptr;
    onWorker([&] {
      ZpNodeData* data = shape_->getNodeData();
      auto* geometry = static_cast<SFNode*>(data->getField(data->getFieldIndex(VbString("geometry"), 0, 0)));
      auto* node = dynamic_cast<ZpFaceSetGeometry*>(geometry->getLocalValue());
      found = node != nullptr ? dynamic_cast<KelFaceSetBase*>(node->getFaceSet()) : nullptr;
      if (found != nullptr) found->update(0);
    });
    return found;
  }
  float eyeHeight() const { return eye_[1]; }

private:
  void onWorker(std::function<void()> const& work) { scene_.onWorker(work); }

  BenchScene& scene_;
  ZpSceneManager* manager_;
  ZpNode* shape_ = nullptr;
  RecordingRoot* root_ = nullptr;
  ZptVec3f eye_{172.0f, 0.6f + kEye + 0.5f, 112.0f};
  float angle_ = 0.0f;
  double time_ = 1000.0;
};

Terrain& faceSetTerrain() {
  static Terrain terrain(faceSetWorld());
  return terrain;
}
Terrain& gridTerrain() {
  static Terrain terrain(gridWorld());
  return terrain;
}

void walk(benchmark::State& state, Terrain& terrain) {
  if (!terrain.ready()) {
    state.SkipWithError("the terrain was not built");
    return;
  }
  for (auto _ : state) state.SetIterationTime(terrain.frames(kFrames));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
  state.counters["eye"] = terrain.eyeHeight();
}

void BM_StepOverOneFaceSet(benchmark::State& state) { walk(state, faceSetTerrain()); }
void BM_StepOverElevationGrid(benchmark::State& state) { walk(state, gridTerrain()); }

// The peer: every triangle of the face set clipped to each pass box of the same frames.
void BM_BareUnitBoxLoop(benchmark::State& state) {
  Terrain& terrain = faceSetTerrain();
  KelFaceSetBase* const faceSet = terrain.ready() ? terrain.faceSet() : nullptr;
  if (faceSet == nullptr) {
    state.SkipWithError("no face set to clip");
    return;
  }
  std::vector<RecordingRoot::Pass> const passes = terrain.record(kFrames);
  for (auto _ : state) {
    double const start = threadSeconds();
    for (RecordingRoot::Pass const& pass : passes) {
      float distance = 0, value = 0, normal[3];
      bool const hit = KelUnitBoxCollider::collide(faceSet->getMesh(), pass.matrix.getValue(), pass.sweep ? 0 : 1,
                                                   distance, value, normal);
      benchmark::DoNotOptimize(hit);
      benchmark::DoNotOptimize(distance);
    }
    state.SetIterationTime(threadSeconds() - start);
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
  state.counters["triangles"] = faceSet->getTriangleCount();
  state.counters["passes"] = static_cast<double>(passes.size()) / kFrames;
}

// Times are the CPU time of the thread doing the work (the scene's transaction thread for the
// steps), so that a busy machine and the scene's other threads do not count.
BENCHMARK(BM_BareUnitBoxLoop)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StepOverOneFaceSet)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StepOverElevationGrid)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
