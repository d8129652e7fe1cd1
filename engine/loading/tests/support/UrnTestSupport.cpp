/*
 * Gives tests a running application whose surroundings are put back afterwards. Environment
 * variables and the log echo are changed by objects that restore them when destroyed, and the
 * application fixture uses one to point the configuration at a temporary folder. That folder and
 * variable must be ready before the application starts, and they go only after it has ended.
 */
#include "UrnTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "ZpApp.h"
#include "ZpBuiltinProtos.h"
#include "ZpHeadApp.h"
#include "ZpLogEcho.h"
#include "ZpNode.h"
#include "ZpScene.h"
#include "ZpVProto.h"

namespace urntest {

EnvSetting::EnvSetting(char const* name, char const* value) : name_(name) {
  if (char const* old = std::getenv(name)) {
    // The value is copied now because setenv may invalidate the pointer getenv gave. had_ tells an
    // empty variable from an unset one.
    old_ = old;
    had_ = true;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

EnvSetting::~EnvSetting() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

LogCapture::LogCapture() : oldEcho_(ZpLogEcho::set(true)) { testing::internal::CaptureStderr(); }

LogCapture::~LogCapture() {
  // A capture nobody read must still be ended, or the next one could not start.
  if (!done_) testing::internal::GetCapturedStderr();
  ZpLogEcho::set(oldEcho_);
}

std::string LogCapture::text() {
  done_ = true;
  return testing::internal::GetCapturedStderr();
}

size_t countOf(std::string const& log, std::string const& text) {
  size_t count = 0;
  // The search resumes behind each match, so overlaps are not counted: "aa" occurs twice in
  // "aaaa".
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

ZpNode* makeNode(char const* typeName, ZpNativeProc* proc) {
  auto* proto = new ZpVProto(VbName(typeName), 1);
  proto->ref();
  proto->setNativeProc(proc);
  ZpNode* node = proto->instantiate(nullptr, nullptr, nullptr);
  if (node != nullptr) node->ref();
  // A node still pending was not made by proc, so it is released and reported as null.
  if (node != nullptr && node->isPending()) {
    node->unref();
    node = nullptr;
  }
  proto->unref();
  return node;
}

void AppFixture::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hvurnXXXXXX").string();
  // mkdtemp writes the folder's real name over the X characters, so pattern holds the final path
  // afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  configFolder_ = pattern;
  config_ = std::make_unique<EnvSetting>("HALVORN_CONFIG", configFolder_.c_str());
  ASSERT_NE(ZpHeadApp::startApplication(nullptr), nullptr);
}

ZpScene* AppFixture::openScene(ZpHeadContainer* host) {
  auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp));
  EXPECT_NE(app, nullptr);
  ZpScene* const scene = app != nullptr ? app->newScene(host, 0) : nullptr;
  EXPECT_NE(scene, nullptr);
  return scene;
}

void AppFixture::closeScene(ZpScene*& scene) {
  if (scene == nullptr) return;
  scene->shutdown();
  if (auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp))) app->deleteScene(scene);
  scene = nullptr;
}

void AppFixture::TearDown() {
  if (auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp))) app->terminateApplication();
  ZpBuiltinProtos::registerResource();
  config_.reset();
  std::error_code ignored;
  // The error code overload keeps a failed cleanup from throwing out of the teardown.
  std::filesystem::remove_all(configFolder_, ignored);
}

}  // namespace urntest
