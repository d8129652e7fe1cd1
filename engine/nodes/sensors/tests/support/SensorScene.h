#pragma once

#include <string>
#include <vector>

#include "ZpNativeLibraryRegistrar.h"
#include "support/InputRecorder.h"
#include "support/ViewScene.h"

class ZpNode;
class ZpSceneManager;

namespace sensortest {

// While it lives, the built-in UserNavigator type makes recorders (viewtest::InputRecorder),
// so a scene started meanwhile records at its navigator what the input sensors send it.
// Made before the application starts: types resolve their classes then.
class RecordingNavigatorType {
public:
  RecordingNavigatorType();
  ~RecordingNavigatorType();
  RecordingNavigatorType(const RecordingNavigatorType&) = delete;
  RecordingNavigatorType& operator=(const RecordingNavigatorType&) = delete;

private:
  ZpNodeFactory mPrevious;
};

// A headless view scene whose input manager's navigator records.
class SensorScene {
public:
  SensorScene();

  viewtest::ViewScene& view() { return mScene; }
  ZpSceneManager* manager() const { return mScene.manager(); }
  // The input manager's navigator; null when it is no recorder.
  viewtest::InputRecorder* navigator();
  // Settles the scene, then answers what the navigator heard so far.
  std::vector<std::string> events();
  // Streams the world file in as the host would and waits until it is installed.
  bool loadWorld(const std::string& path);

private:
  RecordingNavigatorType mType;
  viewtest::ViewScene mScene;
};

// Each eventOut of node written as "<field> <value>" (transaction thread).
std::string eventOutsOf(ZpNode* node);

}  // namespace sensortest
