#pragma once

#include <cstdint>

#include "ZpLog.h"

// A view's dashboard, as far as the application's console forwarding and the view need
// it. The dashboard work replaces this with the full panel; until then it takes no room.
class ZpControlPanel {
public:
  // Where the dashboard's window goes: a rectangle of the parent window.
  struct Placement {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    void* parent;
  };

  // What navigation tells the dashboard, through processMessage(command, first, second):
  // modes (major, minor), switches (0 or 1), the none-viewer (on, offered mode), counts.
  enum NavigationCommand : int32_t {
    kSetNavMode = 0x4e01,
    kSetModeSwitchEnabled,
    kSetGravityEnabled,
    kSetGravityState,
    kSetNoneViewer,
    kSetCameraOnViewpoint,
    kSetNumberOfViewpoints,
    kSceneLoaded,
    kSetStraightenEnabled,
    kSetUndoEnabled,
    kSetRedoEnabled,
    kSetCursor,
    kShowConsole,
    kLastNavigationCommand = kShowConsole,
  };

  ZpControlPanel() = default;
  ZpControlPanel(const ZpControlPanel&) = delete;
  ZpControlPanel& operator=(const ZpControlPanel&) = delete;
  virtual ~ZpControlPanel() = default;

  // One log line, on the thread that logged.
  virtual void postConsoleMessage(ZpLevel level, const char* text) = 0;

  // User-interface thread. attach makes the dashboard's window (>= 0 success).
  virtual int32_t attach(Placement const&) { return 0; }
  virtual void destroyWindow() {}
  virtual int32_t panelHeight() const { return 0; }
  virtual void* getWindow() const { return nullptr; }
  virtual int32_t processMessage(int32_t, int32_t, int32_t) { return 0; }
  // Drag feedback over the render window (render-window pixels).
  virtual void beginDrag(int32_t, int32_t) {}
  virtual void dragTo(int32_t, int32_t) {}
  virtual void endDrag(int32_t, int32_t) {}
  // Transaction thread, under the view's lock, after the frame is presented.
  virtual void redrawDragFeedback() {}
  // Whether the viewpoint popup menu is open (key input is then the menu's).
  virtual bool isPopupMenuOpen() const { return false; }
};
