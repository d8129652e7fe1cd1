/*
 * Passes console lines to the sink or queues them until one is set, and records commands in order,
 * with one mutex guarding all three.
 */
#include "ZpWin32ControlPanel.h"

namespace {
constexpr size_t kWaitingLimit = 1024;
}

void ZpWin32ControlPanel::postConsoleMessage(ZpLevel level, const char* text)
{
  Sink sink;
  {
    std::lock_guard<std::mutex> guard(mMutex);
    sink = mSink;
    // Once the queue is full, later lines are dropped and the earliest kept.
    if (!sink && mWaiting.size() < kWaitingLimit) mWaiting.emplace_back(level, text ? text : "");
  }
  // Called on a copy outside the lock, so a sink may post again without deadlock.
  if (sink) sink(level, text);
}

int32_t ZpWin32ControlPanel::processMessage(int32_t command, int32_t page, int32_t value)
{
  std::lock_guard<std::mutex> guard(mMutex);
  mCommands.push_back({command, page, value});
  return 0;
}

void ZpWin32ControlPanel::setConsoleSink(Sink sink)
{
  std::vector<std::pair<ZpLevel, std::string>> waiting;
  {
    std::lock_guard<std::mutex> guard(mMutex);
    mSink = sink;
    // An empty sink leaves the queue untouched, so the loop below never calls it.
    if (mSink) waiting.swap(mWaiting);
  }
  for (const auto& [level, text] : waiting) sink(level, text.c_str());
}

std::vector<ZpWin32ControlPanel::Command> ZpWin32ControlPanel::commands() const
{
  std::lock_guard<std::mutex> guard(mMutex);
  return mCommands;
}
