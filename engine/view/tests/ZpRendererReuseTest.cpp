// A second frame like the first allocates nothing for the renderer's own bookkeeping: the
// matrix stack entries, deferred records, their light snapshots and the sort order are kept.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "support/FakeNodes.h"
#include "support/RendererFixture.h"

namespace {
// Initialised at compile time, so it can count allocations made by the constructors of other
// static objects before main.
std::atomic<long> gAllocations{0};
}

// Replaces the global operator new for the whole program, so it has to stand outside the
// namespace. The standard array form calls it too and is counted. Size 0 becomes 1 because
// malloc(0) may return null, which would be taken for lack of memory.
void* operator new(std::size_t size)
{
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both forms of delete have to be replaced as well, since the memory comes from malloc and must go
// back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace viewtest;

// A view that writes nothing down for the calls of a frame, so that only the renderer
// could allocate.
class SilentView : public RecordingKelView {
public:
  void setNearDistance(float) override {}
  void setFarDistance(float) override {}
  void setFieldOfView(float) override {}
  void setViewMatrix(const float*) override {}
  // Returns true, as do the other overrides with a result, so that the renderer sees no failure.
  bool setMatrix(const float*) override { return true; }
  void setBackground(KelBackground*) override {}
  bool setModes(uint32_t, uint32_t) override { return true; }
  void startRender() override {}
  void endBackground() override {}
  bool finishRender() override { return true; }
  void setTransparencyPass(bool) override {}
};

class SilentBackEnd : public RecordingBackEnd {
public:
  KelObject* create(int typeId) override
  {
    // Swaps in the silent view and leaves the other object kinds to the recording back-end, which
    // is quietened by its recording switch below.
    return typeId == static_cast<int>(KelObjectType::View) ? new SilentView() : RecordingBackEnd::create(typeId);
  }
};

TEST(RendererReuse, ASecondFrameAllocatesNothing)
{
  SilentBackEnd backEnd;
  TestKelManager manager(&backEnd);
  TestTarget target;
  auto made = std::make_unique<ZpRenderer>(&target, 0, nullptr, &manager, nullptr);
  ZpRenderer& renderer = *made;
  std::vector<std::unique_ptr<Held<FakeNode>>> shapes;
  // The depths are out of order, so the sort of the deferred shapes has work to do.
  for (float z : {-3.0f, -9.0f, -6.0f, -12.0f}) {
    shapes.push_back(std::make_unique<Held<FakeNode>>());
    FakeNode* shape = shapes.back()->get();
    shape->box = ZpBox3f(ZptVec3f(-1, -1, z - 1), ZptVec3f(1, 1, z + 1));
    shape->onRender = [&renderer, shape](ZpRenderer*) {
      if (!(renderer.flags & ZpRenderer::kTransparencyPass)) renderer.deferTransparentShape(shape);
    };
  }
  Held<FakeNode> root;
  root->onRender = [&](ZpRenderer* r) {
    ZptMatrix shift;
    shift.setTranslate(ZptVec3f(0, 1, 0));
    // Two nested pushes make the stack grow beyond one extra entry.
    r->pushMatrix(shift);
    r->pushMatrix(shift);
    for (auto& shape : shapes) shape->get()->renderTraverse(r);
    r->popMatrix();
    r->popMatrix();
  };
  backEnd.recording = false;
  auto frame = [&] {
    renderer.preRenderScene(root.get(), 0);
    renderer.beginFrame();
    renderer.renderScene(root.get(), nullptr, nullptr, nullptr);
    renderer.endFrame();
  };
  // The first frame may allocate: it grows the storage that the second has to reuse.
  frame();
  // Taken after the first frame, since the counter also holds what the set-up and GoogleTest
  // allocated.
  const long before = gAllocations.load();
  frame();
  EXPECT_EQ(gAllocations.load() - before, 0);
}

}  // namespace
