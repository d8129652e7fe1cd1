// A stand-in JavaScript module for the tests: it runs nothing and records every call the
// engine makes, so that the Script node's behaviour can be checked exactly. Built under
// the module's real name into a folder of its own, which the tests put on the library path.
#include <cstdint>
#include <string>

#include "ScriptRecorder.h"
#include "ZpLanguage.h"
#include "ZpSceneAPI.h"
#include "ZpTransactionManager.h"

namespace {

ScriptRecorder recorder;

class RecordingLanguage : public ZpLanguage {
public:
  explicit RecordingLanguage(ZpSceneAPI* api) : ZpLanguage(api), id_(recorder.newInstance()) {
    recorder.born();
    note("create");
  }
  ~RecordingLanguage() override { recorder.died(); }

  void release() override;
  void initialize() override { note("initialize"); }
  void shutdown() override { note("shutdown"); }
  void processEvents(ZpNodeData*, VbArray<uint16_t>* indexes) override {
    std::string line = "processEvents";
    if (indexes != nullptr)
      for (uint16_t index : *indexes) line += " " + std::to_string(index);
    note(line);
  }
  void eventsProcessed() override { note("eventsProcessed"); }
  void addField(ZpNodeData*, unsigned short index) override { note("addField " + std::to_string(index)); }
  void addEventOut(ZpNodeData*, unsigned short index) override { note("addEventOut " + std::to_string(index)); }
  // Fails for a source that says so, as a syntax error would.
  uint32_t compile(char const* source, int32_t length) override {
    std::string const text = source != nullptr ? std::string(source, static_cast<size_t>(length)) : "(none)";
    note("compile " + std::string(getName().getString()) + "@" + std::to_string(getBaseLineNo()) + " base " +
         std::to_string(getBaseURLIndex()) + " [" + text + "]");
    return text.find("syntax error") == std::string::npos ? 1u : 0u;
  }

private:
  void note(std::string const& call) {
    ZpSceneAPI* const api = getSceneAPI();
    ZpTransactionManager* const manager = api != nullptr ? api->getTransactionManager() : nullptr;
    if (manager != nullptr && !manager->isCurrentThreadActive()) recorder.offWorker();
    recorder.add(id_, call);
  }

  int id_;
};

}  // namespace

// (scene interface, 1) makes an instance; (instance, 0) releases one.
extern "C" __attribute__((visibility("default"))) void* createJavascript(void* argument, int32_t create) {
  if (create != 0) return static_cast<ZpLanguage*>(new RecordingLanguage(static_cast<ZpSceneAPI*>(argument)));
  delete static_cast<ZpLanguage*>(argument);
  return nullptr;
}

void RecordingLanguage::release() {
  note("release");
  createJavascript(static_cast<ZpLanguage*>(this), 0);
}

extern "C" __attribute__((visibility("default"))) ScriptRecorder* testScriptRecorder() { return &recorder; }
