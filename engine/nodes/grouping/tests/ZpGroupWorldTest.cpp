// A DEF'd Group of a good world, run by the player in this process as its snapshots are:
// children sent to it from outside the scene, and taken back, change children_changed and
// the next frame, and the frame after the removal is the world's picture again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FunctionTransaction.h"
#include "GoldenFrame.h"
#include "MFNode.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "RouteTestSupport.h"
#include "TimeTestSupport.h"
#include "VbArray.h"
#include "ZpHeadlessContainer.h"
#include "ZpHeadlessPlayer.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"
#include "ZpWin32View.h"
#include "ZptMatrix.h"
#include "ZsTestDriver.h"
#include "support/BehaviourTestNodes.h"
#include "support/ViewScene.h"

namespace {

namespace fs = std::filesystem;
using Nodes = std::vector<ZpNode*>;

// Drawn well clear of the world's own shapes: a unit of world space is about 30 pixels of
// the 320x240 frame at the origin, and y 2 is the frame's empty top middle.
constexpr char kAddedShape[] =
    "Transform { translation 0 2 0 children Shape {\n"
    "  appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 0 0 } }\n"
    "  geometry Box { size 0.8 0.8 0.8 } } }";
constexpr int kShapeX = 160;
constexpr int kShapeY = 60;
// Where the added shape may change the frame, with a margin.
constexpr int kAreaLeft = 130, kAreaRight = 190, kAreaTop = 30, kAreaBottom = 95;

// Pixels of b that differ from a; inArea counts those inside the shape's area.
int differing(viewtest::Frame const& a, viewtest::Frame const& b, int* inArea = nullptr) {
  int count = 0;
  if (inArea != nullptr) *inArea = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      ++count;
      if (inArea != nullptr && x >= kAreaLeft && x <= kAreaRight && y >= kAreaTop && y <= kAreaBottom) ++*inArea;
    }
  }
  return count;
}

// The world's Shelf group, driven from the player's user-interface thread once the world is
// installed: a recorder hears its children_changed, events reach it as an outside client's
// do, one transaction each at its own event time, and frames are drawn as the snapshot's.
class ShelfDriver {
public:
  explicit ShelfDriver(ZpScene& scene)
      : manager_(scene.getSceneManager()),
        view_(dynamic_cast<ZpWin32View*>(scene.getView())),
        loop_(static_cast<ZpHeadlessContainer*>(manager_->getContainer())->getLoop()) {
    onWorker([&] {
      shelf_ = manager_->getNode(VbString("Shelf"));
      if (shelf_ == nullptr) return;
      shelf_->ref();
      recorder_ = static_cast<routetest::Relay*>(behaviourtest::build(relayProto_.get(), manager_));
      recorder_->onEvent = [this](routetest::Relay& relay, short index) {
        ZpNodeData* const data = relay.getNodeData();
        int32_t count = 0;
        ZpNode* const* values = relay.kids().getValues(data, index, 0, &count);
        heard.emplace_back(values, values + (values != nullptr ? count : 0));
      };
      EXPECT_EQ(routetest::route(shelf_, "children", recorder_, "kids"), 1u);
      VbArray<ZpNode*>* const made = manager_->createVrmlFromString(VbString(kAddedShape));
      if (made == nullptr) return;
      for (int32_t i = 0; i < made->getLength(); ++i) {
        if (added_ == nullptr)
          added_ = (*made)[i];
        else
          (*made)[i]->unref();
      }
      delete made;
    });
  }
  ~ShelfDriver() {
    onWorker([&] {
      if (recorder_ != nullptr) {
        routetest::unroute(shelf_, "children", recorder_, "kids");
        recorder_->unref();
      }
      if (added_ != nullptr) added_->unref();
      if (shelf_ != nullptr) shelf_->unref();
    });
    relayProto_.reset();
  }
  ShelfDriver(ShelfDriver const&) = delete;
  ShelfDriver& operator=(ShelfDriver const&) = delete;

  bool ready() const { return view_ != nullptr && shelf_ != nullptr && added_ != nullptr; }
  ZpNode* added() const { return added_; }

  // eventIn of Shelf gets the added shape in a transaction of its own, as an outside
  // client's event arrives, at the event time seconds after the snapshot's start; then
  // the group's post-cascade run.
  void send(char const* eventIn, double seconds) {
    ZpNode* const node = added_;
    Held<FunctionTransaction> event(work([&, node] {
      manager_->setEventTime(VbTime(ZpHeadlessPlayer::kSnapshotStart + seconds));
      ZpNodeData* const data = shelf_->getNodeData();
      auto const index = static_cast<short>(behaviourtest::fieldIndex(shelf_, eventIn));
      static_cast<MFNode*>(data->getField(index))->setAllJavaValues(data, index, 1, &node);
      return ZP_SUCCESS;
    }));
    EXPECT_EQ(manager_->getTransactionManager()->submitTransaction(event.get(), 1, ZpTransactionManager::kRender),
              ZP_TM_RAN);
    onWorker([] {});
  }

  Nodes children() {
    Nodes values;
    onWorker([&] { values = behaviourtest::childrenOf(shelf_); });
    return values;
  }

  // A frame asked of the view, as the snapshot asks for its one.
  viewtest::Frame frame() {
    uint64_t const before = view_->getFramesPresented();
    view_->invalidate();
    return frameAfter(before);
  }
  // The change's own frame: the group's redraw request alone brings it. Read back on the
  // transaction thread, where frames are drawn.
  viewtest::Frame frameAfter(uint64_t presented) {
    viewtest::Frame frame;
    EXPECT_TRUE(loop_.runUntil([&] { return view_->getFramesPresented() > presented; }, 120000)) << "no frame came";
    onWorker([&] { frame.pixels = ZsTestDriver::readClient(view_->getRenderWindow(), frame.width, frame.height); });
    return frame;
  }
  uint64_t presented() const { return view_->getFramesPresented(); }

  // What the recorder heard, one list per children_changed.
  std::vector<Nodes> heard;

private:
  void onWorker(std::function<void()> work) { timetest::onWorker(manager_->getTransactionManager(), std::move(work)); }

  ZpSceneManager* manager_;
  ZpWin32View* view_;
  ZpHostLoop& loop_;
  routetest::ProtoPtr relayProto_{
      nodetest::makeProtoOf("Relay", routetest::Relay::classFields(), &routetest::Relay::create)};
  ZpNode* shelf_ = nullptr;
  routetest::Relay* recorder_ = nullptr;
  ZpNode* added_ = nullptr;
};

TEST(GroupWorld, ShelfTakesAChildFromOutsideAndGivesItBack) {
  fs::path const good = fs::path(HALVORN_TEST_WORLDS_DIR) / "good/layered_groups.wrl";
  fs::path const shot = fs::path(::testing::TempDir()) / ("layered_groups_" + std::to_string(::getpid()) + ".png");
  std::string const world = good.string();
  std::string const file = shot.string();

  ZpHeadlessPlayer::Hooks hooks;
  hooks.worldLoaded = [&](ZpScene& scene) {
    ShelfDriver shelf(scene);
    ASSERT_TRUE(shelf.ready()) << "Shelf, the view and the added shape";
    Nodes const original = shelf.children();
    ASSERT_EQ(original.size(), 1u);
    viewtest::Frame const before = shelf.frame();
    ASSERT_EQ(before.width, 320);
    ASSERT_EQ(before.height, 240);

    uint64_t presented = shelf.presented();
    shelf.send("addChildren", 1.0);
    Nodes const grown{original[0], shelf.added()};
    EXPECT_EQ(shelf.children(), grown);
    ASSERT_EQ(shelf.heard.size(), 1u);
    EXPECT_EQ(shelf.heard[0], grown);
    viewtest::Frame const with = shelf.frameAfter(presented);
    int inArea = 0;
    int const changed = differing(before, with, &inArea);
    EXPECT_GT(changed, 300) << "the shape's faces";
    EXPECT_EQ(inArea, changed) << "nothing but the shape changed";
    EXPECT_EQ(before.at(kShapeX, kShapeY), 0x000000u);
    EXPECT_EQ(with.at(kShapeX, kShapeY), 0xFF0000u);

    presented = shelf.presented();
    shelf.send("removeChildren", 2.0);
    EXPECT_EQ(shelf.children(), original);
    ASSERT_EQ(shelf.heard.size(), 2u);
    EXPECT_EQ(shelf.heard[1], original);
    EXPECT_EQ(differing(before, shelf.frameAfter(presented)), 0) << "the frame is the world's own again";
  };
  PlayerRun const run = playInProcess({"--size", "320x240", "--snapshot", file.c_str(), world.c_str()}, hooks);
  EXPECT_EQ(run.status, 0) << run.log;

  // The player's own snapshot, taken after the hook, is still the world's golden picture
  // (within the golden pictures' tolerance; read only, so that rewriting goldens leaves it).
  PngImage snapshot;
  PngImage golden;
  std::string error;
  ASSERT_TRUE(PngImage::read(file, snapshot, error)) << error;
  ASSERT_TRUE(PngImage::read((fs::path(HALVORN_TEST_WORLDS_DIR) / "golden/layered_groups.png").string(), golden, error))
      << error;
  EXPECT_TRUE(GoldenFrame::alike(golden, snapshot));
  fs::remove(shot);
}

}  // namespace
