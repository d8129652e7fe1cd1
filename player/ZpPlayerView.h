#pragma once

#include <memory>

#include "ZpControlPanel.h"
#include "ZpView.h"
#include "ZsWin32.h"

class ZmWin32Window;
class ZpPlayerLog;
class ZpRenderer;

// The view of the player command while nothing is drawn: its dashboard is the console
// only, and every line the application hands it goes to the command's log. Its pre-render
// pass goes through a renderer of its own without back-end, which the scene never draws
// with, so that Sound nodes still hear where the viewer is; given a window, it offers it to
// the sound device, which opens for a window.
class ZpPlayerView : public ZpView {
public:
  explicit ZpPlayerView(ZpPlayerLog& log, HWND mediaWindow = nullptr);
  ~ZpPlayerView() override;

  ZpControlPanel* getControlPanel() const override { return const_cast<Console*>(&console_); }
  ZmWindow* getMediaWindow() const override;
  // Only a view that offers the sound device a window has anyone to listen.
  bool canPreRender() const override { return mediaWindow_ != nullptr; }
  // From where the bound viewpoint puts the viewer.
  void preRenderScene(ZpNode* root, uint32_t mask) override;

private:
  class Console : public ZpControlPanel {
  public:
    explicit Console(ZpPlayerLog& log) : log_(log) {}
    void postConsoleMessage(ZpLevel level, char const* text) override;

  private:
    ZpPlayerLog& log_;
  };

  Console console_;
  std::unique_ptr<ZpRenderer> renderer_;
  std::unique_ptr<ZmWin32Window> mediaWindow_;
};
