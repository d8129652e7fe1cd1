#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ZsWin32Types.h"

class ZpView;

// The player's top-level window, the host window a view makes its windows in. Its client
// area is the view's whole area (no size inset); the host messages a view handles go to it
// first; closing the window only asks the run to end, which then shuts the scene down
// before the window goes. User-interface thread only.
class ZpPlayerWindow {
public:
  // The title names the world. isOpen() tells whether the window could be made.
  ZpPlayerWindow(std::string const& title, int32_t width, int32_t height);
  ~ZpPlayerWindow();
  ZpPlayerWindow(ZpPlayerWindow const&) = delete;
  ZpPlayerWindow& operator=(ZpPlayerWindow const&) = delete;

  bool isOpen() const { return window_ != nullptr; }
  HWND getHandle() const { return window_; }
  int32_t getWidth() const { return width_; }
  int32_t getHeight() const { return height_; }
  // The view that hears the host messages from now on (null: none).
  void setView(ZpView* view) { view_ = view; }
  // Hears the client size whenever it changes (a control filling the window).
  // The control's window, which gets the focus and keys that reach this one (null: none).
  void setChild(HWND child) { child_ = child; }
  void setResizeListener(std::function<void(int32_t, int32_t)> listener) { resized_ = std::move(listener); }
  void show();
  bool isCloseRequested() const { return closeRequested_; }

private:
  static bool registerClass();
  static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  int32_t width_;
  int32_t height_;
  ZpView* view_ = nullptr;
  HWND child_ = nullptr;
  std::function<void(int32_t, int32_t)> resized_;
  bool closeRequested_ = false;
};
