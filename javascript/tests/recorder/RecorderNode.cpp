/*
 * Logs the events a node receives, with value and time, then lets ZpGenericNode handle them as
 * usual. The library's entry point hands the registrar a factory that makes the nodes; from then
 * on the work is done as each event arrives.
 */
#include "RecorderNode.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "VbName.h"
#include "VbTime.h"
#include "ZpField.h"
#include "ZpLog.h"
#include "ZpNativeLibraryRegistrar.h"
#include "ZpNodeData.h"
#include "ZpSceneAPI.h"
#include "ZpSceneManager.h"
#include "ZpVProto.h"

RecorderNode::RecorderNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager)
    : ZpGenericNode(data, proto, sceneManager) {}

uint32_t RecorderNode::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  ZpField* const field = data != nullptr ? data->getField(static_cast<int>(index)) : nullptr;
  if (field == nullptr) return ZpGenericNode::eventInChanged(index);
  // A routed value may still sit in its source.
  field->pullValues(data, index);
  // Stays null if the stream can't be opened; the line is then logged with an empty value.
  char* text = nullptr;
  size_t size = 0;
  if (FILE* const file = open_memstream(&text, &size)) {
    field->writeValue(file, 0, 2);
    // Closing completes the text and settles its pointer; the buffer then belongs to this method,
    // which frees it after logging.
    std::fclose(file);
  }
  double time = 0;
  if (ZpSceneManager* const manager = getSceneMgr())
    if (VbTime const* const now = static_cast<ZpSceneAPI*>(manager)->getEventTime()) time = now->getValue();
  // The time goes last because the tests cut each line at its last " @" before comparing.
  ZpLog::postLog(0x40000800u, "Recorder %s %s @%.3f", data->getFieldName(static_cast<unsigned short>(index)).getString(),
                 text != nullptr ? text : "", time);
  std::free(text);
  return ZpGenericNode::eventInChanged(index);
}

namespace {

ZpNode* createRecorder(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  if (data == nullptr || proto == nullptr) return nullptr;
  auto* node = new RecorderNode(data, proto, sceneManager);
  proto->reorder(data, sceneManager, 0);
  return node;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t registerZpNativeLibrary(ZpNativeLibraryRegistrar* registrar) {
  registrar->addNodeFactory("createRecorder", &createRecorder);
  return ZpNativeLibraryRegistrar::interfaceVersion;
}
