#pragma once

#include "ZpControlPanel.h"
#include "ZpView.h"

class ZpPlayerLog;

// The view of the player command while nothing is drawn: its dashboard is the console
// only, and every line the application hands it goes to the command's log.
class ZpPlayerView : public ZpView {
public:
  explicit ZpPlayerView(ZpPlayerLog& log) : console_(log) {}

  ZpControlPanel* getControlPanel() const override { return const_cast<Console*>(&console_); }

private:
  class Console : public ZpControlPanel {
  public:
    explicit Console(ZpPlayerLog& log) : log_(log) {}
    void postConsoleMessage(ZpLevel level, char const* text) override;

  private:
    ZpPlayerLog& log_;
  };

  Console console_;
};
