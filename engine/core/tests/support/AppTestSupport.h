#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ScopedEnv.h"
#include "ScopedLogEcho.h"
#include "TempConfigFolder.h"
#include "ZpControlPanel.h"
#include "ZpView.h"

// A dashboard that records the lines it is handed.
class RecordingPanel : public ZpControlPanel {
public:
  void postConsoleMessage(ZpLevel level, const char* text) override;
  std::vector<std::pair<ZpLevel, std::string>> lines() const;
  bool saw(const std::string& text) const;

private:
  mutable std::mutex mMutex;
  std::vector<std::pair<ZpLevel, std::string>> mLines;
};

// A view whose dashboard is shared with the test, so the test can read it after the
// scene has deleted the view.
class PanelView : public ZpView {
public:
  explicit PanelView(std::shared_ptr<RecordingPanel> panel) : mPanel(std::move(panel)) {}
  ZpControlPanel* getControlPanel() const override { return mPanel.get(); }

private:
  std::shared_ptr<RecordingPanel> mPanel;
};

// Threads of this process now (entries of /proc/self/task), but for those on their way out.
int processThreadCount();

// Collects what the log echoes to stderr while it lives ("[fatal 0x00000478] text").
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  // Ends the capture; call once.
  std::string text();

private:
  ScopedLogEcho mEcho;
  bool mDone = false;
};

// A private configuration folder, and whatever a test forced put back afterwards; an
// application a failed test left running is terminated.
class AppFixture : public ::testing::Test {
protected:
  void TearDown() override;

  TempConfigFolder config;
};
