#include "AppTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

namespace {

// A thread already joined may still be listed for a moment while the kernel finishes its
// exit: it is marked exiting (or is a zombie) and is not one the process still has.
bool isLeaving(const std::filesystem::path& task)
{
  std::ifstream file(task / "stat");
  std::string line;
  if (!std::getline(file, line)) return true;  // gone meanwhile
  // Fields after the name, which is in parentheses and may hold spaces: state, then the
  // flags word as the seventh.
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string state;
  unsigned long flags = 0;
  std::string skipped;
  fields >> state;
  for (int i = 0; i < 5; ++i) fields >> skipped;
  fields >> flags;
  constexpr unsigned long kExiting = 0x4;
  return state == "Z" || state == "X" || (flags & kExiting) != 0;
}

}  // namespace

int processThreadCount()
{
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    if (!isLeaving(entry.path())) ++count;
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
