#include "AppTestSupport.h"

#include <filesystem>

#include "ZpApp.h"
#include "ZpBuiltinProtos.h"
#include "ZpWin32View.h"
#include "ZptVersion.h"
#include "checkPlatform.h"

void RecordingPanel::postConsoleMessage(ZpLevel level, const char* text)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mLines.emplace_back(level, text ? text : "");
}

std::vector<std::pair<ZpLevel, std::string>> RecordingPanel::lines() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mLines;
}

bool RecordingPanel::saw(const std::string& text) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  for (const auto& line : mLines)
    if (line.second == text) return true;
  return false;
}

int processThreadCount()
{
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

LogCapture::LogCapture() { testing::internal::CaptureStderr(); }

LogCapture::~LogCapture()
{
  if (!mDone) testing::internal::GetCapturedStderr();
}

std::string LogCapture::text()
{
  mDone = true;
  return testing::internal::GetCapturedStderr();
}

void AppFixture::TearDown()
{
  if (auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp))) app->terminateApplication();
  ZptResetVersionForTesting();
  setCheckPlatformResult(0, -1);
  ZpWin32View::setRegisterFailureForTesting(false);
  ZpBuiltinProtos::registerResource();
}
