#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SField.h"
#include "VbString.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "ZpWin32ControlPanel.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"
#include "support/ViewScene.h"

class ZpCameraLocus;
class ZpNavController;
class ZpUserNavigator;

namespace navigationtest {

// A headless view scene with the player's own navigator and controller, a world streamed
// in from VRML text, and a manual clock: frames at chosen times.
class NavScene {
public:
  explicit NavScene(viewtest::ViewScene::Options const& options = {});

  viewtest::ViewScene& view() { return scene_; }
  ZpSceneManager* manager() const { return scene_.manager(); }
  ZpNavController* nav() const;
  ZpUserNavigator* navigator();
  ZpWin32ControlPanel* panel() const;

  // Streams the text in as the host would, under the URL, and waits until the world is
  // installed (false when it is not).
  bool load(std::string const& vrml, std::string const& url = "file:///nav/world.wrl");
  // Moves the clock by ms and draws one frame.
  void frameAfter(uint64_t ms);
  // One frame at the current time.
  void frame() { scene_.drawFrame(); }
  void onWorker(std::function<void()> work) { scene_.onWorker(std::move(work)); }

  // The bound CameraLocus' pose (global).
  ZptVec3f cameraPosition();
  ZptRotation cameraOrientation();
  float cameraFieldOfView();
  // A DEF'd node of the world.
  ZpNode* named(char const* name);
  // Writes value into the eventOut field of node, which sends it along its routes, in a
  // cascade of its own.
  template <typename T>
  void emit(ZpNode* node, char const* field, T const& value) {
    scene_.advance(1);
    onWorker([&] {
      manager()->stampEventTime();
      ZpNodeData* data = node->getNodeData();
      unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
      ASSERT_NE(index, 0xFFFF) << field;
      auto* out = static_cast<SField<T>*>(data->getField(static_cast<int>(index)));
      out->setValue(data, static_cast<short>(index), value);
    });
    scene_.settle();
  }
  // Whether the render window now shows the picture tests/golden/<name>.png.
  ::testing::AssertionResult matchesGolden(std::string const& name);
  // The panel's navigation commands since the last call.
  std::vector<ZpWin32ControlPanel::Command> takeCommands();

private:
  ZpCameraLocus* locus();

  viewtest::ViewScene scene_;
  size_t commandsSeen_ = 0;
};

// Whether two rotations turn every axis the same within tolerance.
::testing::AssertionResult sameRotation(ZptRotation const& a, ZptRotation const& b, float tolerance);
::testing::AssertionResult sameVector(ZptVec3f const& a, ZptVec3f const& b, float tolerance);

}  // namespace navigationtest
