/*
 * Gives sensor tests a scene whose navigator writes down what it is sent. RecordingNavigatorType
 * swaps the navigator's factory in the engine's table for the recorder's and puts the old one back
 * at the end. SensorScene reads the recorder and can stream a world file into the scene.
 */
#include "SensorScene.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "VbString.h"
#include "ZpHostStreamRecord.h"
#include "ZpInputManager.h"
#include "ZpNativeProcTable.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

namespace sensortest {

namespace {

constexpr const char* kNavigatorEntry = "createZpUserNavigator";

}  // namespace

RecordingNavigatorType::RecordingNavigatorType()
    : mPrevious(ZpNativeProcTable::engineTable().findNodeFactory(kNavigatorEntry))
{
  ZpNativeProcTable& table = ZpNativeProcTable::engineTable();
  table.remove(kNavigatorEntry);
  EXPECT_TRUE(table.addNodeFactory(kNavigatorEntry, &viewtest::InputRecorder::create));
}

RecordingNavigatorType::~RecordingNavigatorType()
{
  ZpNativeProcTable& table = ZpNativeProcTable::engineTable();
  table.remove(kNavigatorEntry);
  // If there was no entry before, none is left behind.
  if (mPrevious) table.addNodeFactory(kNavigatorEntry, mPrevious);
}

// mType is declared before mScene, so the factory is swapped before the scene is made and restored
// only after the scene is gone.
SensorScene::SensorScene() = default;

viewtest::InputRecorder* SensorScene::navigator()
{
  ZpNode* navigator = nullptr;
  mScene.onWorker([&] { navigator = manager()->getInputManager()->getUserNavigator(); });
  return dynamic_cast<viewtest::InputRecorder*>(navigator);
}

std::vector<std::string> SensorScene::events()
{
  // Settling first lets input still under way reach the recorder before its list is read.
  mScene.settle();
  viewtest::InputRecorder* recorder = navigator();
  return recorder ? recorder->events() : std::vector<std::string>{};
}

bool SensorScene::loadWorld(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that can't be opened reads as no bytes, so it fails here like an empty one.
  if (bytes.empty()) return false;
  ZpScene* scene = mScene.scene();
  ZpHostStreamRecord record;
  record.url = VbString(("file://" + path).c_str());
  int32_t mode = 0;
  if (zpFailed(scene->openStream(VbString(""), &record, 0, &mode))) return false;
  const int32_t written = scene->writeStream(&record, 0, static_cast<int32_t>(bytes.size()), bytes.data());
  // A short write gives status 2. The stream is ended and closed with that status before the
  // failure is returned, and the wait for the world is skipped.
  const int32_t status = written == static_cast<int32_t>(bytes.size()) ? 0 : 2;
  scene->endStream(&record, status);
  scene->closeStream(&record, status, record.request);
  if (status != 0 || manager()->waitForWorld(5000, 1) != ZP_SUCCESS) return false;
  mScene.settle();
  return true;
}

std::string eventOutsOf(ZpNode* node)
{
  ZpNodeData* data = node->getNodeData();
  std::ostringstream text;
  for (int i = 0; i < data->getNumFields(); ++i) {
    const auto index = static_cast<unsigned short>(i);
    // Only pure eventOuts are listed; fields of other classes are passed over.
    if (data->getFieldClass(index) != ZpField::EventOut) continue;
    text << data->getFieldName(index).getString() << " " << viewtest::valueText(node, static_cast<short>(i)) << "\n";
  }
  return text.str();
}

}  // namespace sensortest
