/*
 * Runs a view scene for navigation tests: it feeds in VRML as a host stream, advances the clock,
 * draws frames, and reads back the camera, the panel's commands and the pixels. A world has to be
 * loaded before the camera and node readers have anything to find. Those readers fill a local
 * variable inside onWorker and return it, so they rely on onWorker coming back only after the
 * lambda has run.
 */
#include "NavScene.h"

#include <cmath>
#include <sstream>

#include "GoldenFrame.h"
#include "PngImage.h"
#include "SField.h"
#include "VbString.h"
#include "ZpBindingStackMgr.h"
#include "ZpCameraLocus.h"
#include "ZpHostStreamRecord.h"
#include "ZpNavController.h"
#include "ZpNode.h"
#include "ZpNodeChildren.h"
#include "ZpNodeData.h"
#include "ZpNodeOrigin.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpUserNavigator.h"
#include "ZpWin32View.h"

namespace navigationtest {

NavScene::NavScene(viewtest::ViewScene::Options const& options) : scene_(options) {}

ZpNavController* NavScene::nav() const { return manager()->getNavController(); }

ZpUserNavigator* NavScene::navigator() {
  ZpNode* node = nullptr;
  onWorker([&] { node = scene_.view()->getUserNavigator(); });
  return dynamic_cast<ZpUserNavigator*>(node);
}

ZpWin32ControlPanel* NavScene::panel() const {
  return dynamic_cast<ZpWin32ControlPanel*>(scene_.view()->getControlPanel());
}

bool NavScene::load(std::string const& vrml, std::string const& url) {
  ZpScene* scene = scene_.scene();
  // The same record is passed to each stream call, so it has to live until closeStream.
  ZpHostStreamRecord record;
  record.url = VbString(url.c_str());
  int32_t mode = 0;
  if (zpFailed(scene->openStream(VbString(""), &record, 0, &mode))) return false;
  int32_t const written = scene->writeStream(&record, 0, static_cast<int32_t>(vrml.size()), vrml.data());
  // A short write becomes status 2. The stream is still ended and closed with that status before
  // load answers false, and the wait for the world is skipped.
  int32_t const status = written == static_cast<int32_t>(vrml.size()) ? 0 : 2;
  scene->endStream(&record, status);
  scene->closeStream(&record, status, record.request);
  if (status != 0 || manager()->waitForWorld(5000, 1) != ZP_SUCCESS) return false;
  scene_.settle();
  return true;
}

void NavScene::frameAfter(uint64_t ms) {
  // The clock moves first, so that the frame is drawn at the new time.
  scene_.advance(ms);
  scene_.drawFrame();
}

// Answers null without a binding stack manager or a bound camera. The camera readers call it
// inside their worker lambdas.
ZpCameraLocus* NavScene::locus() {
  ZpBindingStackMgr* stacks = manager()->getBindingStackMgr();
  return dynamic_cast<ZpCameraLocus*>(stacks != nullptr ? stacks->getBoundCameraLocus() : nullptr);
}

ZptVec3f NavScene::cameraPosition() {
  ZptVec3f value;
  onWorker([&] {
    if (ZpCameraLocus* node = locus()) value = node->getPosition();
  });
  return value;
}

ZptRotation NavScene::cameraOrientation() {
  ZptRotation value;
  onWorker([&] {
    if (ZpCameraLocus* node = locus()) value = node->getOrientation();
  });
  return value;
}

// Answers 0 when no camera is bound.
float NavScene::cameraFieldOfView() {
  float value = 0.0f;
  onWorker([&] {
    if (ZpCameraLocus* node = locus()) value = node->getFieldOfView();
  });
  return value;
}

namespace {

// The first node below node whose description names it 'name'.
ZpNode* findNamed(ZpNode* node, std::string const& quoted, int depth) {
  // The depth limit ends the descent in very deep graphs; a node more than 32 levels below the
  // start is not found.
  if (node == nullptr || depth > 32) return nullptr;
  if (ZpNodeOrigin::describe(node).find(quoted) != std::string::npos) return node;
  ZpNode* found = nullptr;
  forEachChildNode(node->getNodeData(), [&](ZpNode* child) {
    // The walk goes on over the remaining children after a hit, so the null check keeps the first
    // match from being replaced.
    if (found == nullptr) found = findNamed(child, quoted, depth + 1);
  });
  return found;
}

}  // namespace

ZpNode* NavScene::named(char const* name) {
  ZpNode* node = nullptr;
  onWorker([&] {
    // Viewpoints answer the scene's own search; other nodes are found by their origin.
    node = manager()->findNodeByDefName(VbString(name));
    // The leading space and both quotes make the match a whole name: for VP the text is " 'VP'",
    // which a node named VP2 does not contain.
    if (node == nullptr) node = findNamed(manager()->getSceneRoot(), std::string(" '") + name + "'", 0);
  });
  return node;
}

::testing::AssertionResult NavScene::matchesGolden(std::string const& name) {
  viewtest::Frame const frame = scene_.read();
  if (frame.pixels.empty()) return ::testing::AssertionFailure() << "no frame";
  // A row takes four bytes for each pixel, hence the stride of width * 4.
  PngImage const image = PngImage::fromPixels(frame.pixels.data(), static_cast<uint32_t>(frame.width),
                                              static_cast<uint32_t>(frame.height), frame.width * 4);
  return GoldenFrame::matches(HALVORN_NAVIGATION_GOLDEN, name, image);
}

std::vector<ZpWin32ControlPanel::Command> NavScene::takeCommands() {
  std::vector<ZpWin32ControlPanel::Command> all = panel()->commands();
  std::vector<ZpWin32ControlPanel::Command> fresh;
  // The panel keeps its full list and commandsSeen_ marks how much was read before. With 5
  // commands and 3 seen, indices 3 and 4 are looked at. Commands outside the navigation range are
  // left out but still count as seen.
  for (size_t i = commandsSeen_; i < all.size(); ++i) {
    if (all[i].command >= 0 && all[i].command <= ZpControlPanel::kLastNavigationCommand)
      fresh.push_back(all[i]);
  }
  commandsSeen_ = all.size();
  return fresh;
}

::testing::AssertionResult sameRotation(ZptRotation const& a, ZptRotation const& b, float tolerance) {
  // Compares what the rotations do to the three unit axes, not their four numbers, because one
  // rotation can be written in several ways: turning both axis and angle around changes nothing,
  // and at angle zero the axis is arbitrary.
  for (ZptVec3f const axis : {ZptVec3f(1, 0, 0), ZptVec3f(0, 1, 0), ZptVec3f(0, 0, 1)}) {
    ZptVec3f const p = a.multVec(axis);
    ZptVec3f const q = b.multVec(axis);
    if (!p.equals(q, tolerance)) {
      return ::testing::AssertionFailure() << "(" << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << ") vs ("
                                           << b[0] << " " << b[1] << " " << b[2] << " " << b[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameVector(ZptVec3f const& a, ZptVec3f const& b, float tolerance) {
  if (a.equals(b, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a[0] << " " << a[1] << " " << a[2] << ") vs (" << b[0] << " " << b[1]
                                       << " " << b[2] << ")";
}

}  // namespace navigationtest
